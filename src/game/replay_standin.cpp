#include "game/replay.h"

// The replay recorder arrives with its own module; until then nothing records.
void Replay_Start(CPelko*, int, int, int) {}
