#include "game/replay.h"

#include "base/standin.h"

// The replay recorder arrives with its own module; until then nothing records.
void Replay_Start(CPelko*, int, int, int) {}

// No replay is recorded or played yet.
void Replay_Init() { StandIn_Note("Replay_Init"); }

void Replay_Free() { StandIn_Note("Replay_Free"); }

void Replay_LevelInit() { StandIn_Note("Replay_LevelInit"); }

void Replay_UpdatePause() { StandIn_Note("Replay_UpdatePause"); }
