// The trick catalogue and the players' run-time key tables.
#pragma once

// Builds both players' run-time key tables inside the trick file and points
// their skaters' directory entries at them.
void Trick_BuildTables();
