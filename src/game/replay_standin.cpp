#include "game/replay.h"

#include "base/standin.h"

// No replay is recorded or played yet.
void Replay_Init() { StandIn_Note("Replay_Init"); }

void Replay_Free() { StandIn_Note("Replay_Free"); }

void Replay_LevelInit() { StandIn_Note("Replay_LevelInit"); }

void Replay_UpdatePause() { StandIn_Note("Replay_UpdatePause"); }
