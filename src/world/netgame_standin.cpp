#include "pc/netgame.h"

#include "runtime/globals.h"
#include "world/skater/pelko.h"

// A local game: the first skater's clock, never a remote skater, nothing to report.
int NETGAME_GetLevelTime() { return GSkater[0] ? GSkater[0]->mEndTime - GClock : 0; }
bool NETGAME_IsRemoteSkater(CPelko*) { return false; }
void NETGAME_UpdateRemoteSkater() {}
void NETGAME_ReportSparks(CPelko*) {}
void NETGAME_ReportObjectHit(CPelko*) {}
void NETGAME_ReportBlood(CPelko*, int) {}
