// The in-game menus: the pause menu and the screens shown over a stopped level.
#pragma once

#include "base/redbook.h"

// The music position the pause menu keeps; every song start also writes it.
extern SongPosition SavedSongPosition;
