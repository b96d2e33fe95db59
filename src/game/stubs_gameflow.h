// Stand-ins for the game-flow services the display buffers use, until the
// game's main module lands: the player count and level, the level table's
// primitive-buffer sizes, the buffer limit and the host poll.
#pragma once

#include <cstdint>

extern int32_t GNumberOfPlayers; // 1 or 2
extern int32_t GLevel;           // index into LevelTable

// The columns of a level record that the display buffers read.
struct SLevelTableEntry {
    int32_t PolyBufferSize1;     // extra primitive-buffer bytes with one player
    int32_t PolyBufferSize2;     // ... with two players
};
extern SLevelTableEntry LevelTable[];
extern const int LevelTableCount;

// Sets PolyBufferEnd to the end of the primitive buffer of the display buffer
// being built.
void CalcPolyBufferEnd();
// Empty on this platform.
void PollHost();
