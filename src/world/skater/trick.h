// Trick input and the trick file. So far only the skater animation list the
// skater loader trims a player's skater model to.
#pragma once

#include <cstdint>

constexpr int kSkaterAnimListSize = 364;

// The tricks' state as at program start. Other modules read it under the
// names below, which are its fields.
struct STrickState {
    // The fixed animations every skater needs, ended by -1, then the extra part
    // (the animations of the selected skaters' trick scripts), ended by -1.
    int16_t SkaterAnimList[kSkaterAnimListSize] = {};
    // The loaded trick file ("tricks.bin"), null until loaded, and its bail list:
    // one offset into the file per bail type.
    char* GTricks = nullptr;
    int16_t* GBailsList = nullptr;
};
extern STrickState gTrick;

extern int16_t (&SkaterAnimList)[kSkaterAnimListSize];

// Rebuilds the animation list before a player's skater model is loaded.
void Trick_PrepareSkaterTricks();

// Loads the trick file once: 1 when it was loaded now, 0 when already loaded.
int GTricks_Load();
// Frees the run-time trick tables.
void GTricks_Unload();
// Builds both players' run-time trick tables.
void Trick_BuildTables();

extern char*& GTricks;
extern int16_t*& GBailsList;

// Tests: the tricks' state as at program start (no trick file).
void Trick_ResetForTest();
