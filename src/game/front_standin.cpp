#include "game/front.h"

// Kept here until the pause menu exists.
SongPosition SavedSongPosition = {};
