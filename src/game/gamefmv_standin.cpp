#include "game/gamefmv.h"

// No in-level movie ever plays.
int InLevelMoviePlaying = 0;
