// Trick input and the trick file. So far only the skater animation list the
// skater loader trims a player's skater model to.
#pragma once

#include <cstdint>

// The fixed animations every skater needs, ended by -1, then the extra part
// (the animations of the selected skaters' trick scripts), ended by -1.
constexpr int kSkaterAnimListSize = 364;
extern int16_t SkaterAnimList[kSkaterAnimListSize];

// Rebuilds the animation list before a player's skater model is loaded.
void Trick_PrepareSkaterTricks();

// Frees the run-time trick tables.
void GTricks_Unload();
