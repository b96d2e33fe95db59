// Network play's skater half: which skater is local and which one mirrors
// the other machine, the state and score messages filled from the local
// skater and applied to the remote one, the remote skater's step, the time
// left in the run, and the reports of what the local skater did.
#pragma once

#include <cstdint>

class CPelko;
class CBody;
struct NetStateMsg;

// Where a skater can be and how fast it can go, per component. The collision
// code measures distances in 16-bit whole units, so no level reaches past
// 32768 units from its origin; no skater covers 512 units in a frame. A
// peer's position or speed outside these is refused, and the remote skater
// never rolls past them, so that nothing that works with its position (the
// shadow probe's height difference, the roll's speed times the frame scale)
// can overflow.
constexpr int32_t kNetMaxCoordinate = 32768 * 4096;
constexpr int32_t kNetMaxSpeed = 512 * 4096;

void NETGAME_SetupPlayer(CPelko* skater);
bool NETGAME_IsRemoteSkater(CPelko* skater);
void NETGAME_UpdateRemoteSkater();
int NETGAME_GetLevelTime();
void NETGAME_ReportSparks(CPelko* skater);
void NETGAME_ReportObjectHit(CPelko* skater);
void NETGAME_ReportBlood(CPelko* skater, int kind);
void NETGAME_CollectCars();

// What the network layer asks of the skaters (the PC services' entries).
bool NetSkater_FillState(NetStateMsg* out);
int NetSkater_ApplyState(const NetStateMsg& state, const char** why);
bool NetSkater_LocalScore(int32_t* score, int32_t* tags);
void NetSkater_ApplyScore(int32_t score, int32_t tags);

// The skaters paired by NETGAME_SetupPlayer (null until then).
CPelko* NetSkater_Local();
CPelko* NetSkater_Remote();
// A deleted skater is no longer paired.
void NetSkater_Forget(CPelko* skater);
// The mirrored cars (at most four).
int NetSkater_CarCount();

void NETSKATER_ResetForTest();
