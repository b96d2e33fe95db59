/*
 * Stands in for the in-level movie module: its calls only note their names.
 */
#include "game/gamefmv.h"

#include "base/standin.h"

// No in-level movie ever plays.
int InLevelMoviePlaying = 0;

void GameFMV_CheckMovies() { StandIn_Note("GameFMV_CheckMovies"); }
void GameFMV_Update(int) { StandIn_Note("GameFMV_Update"); }
void GameFMV_Stop() { StandIn_Note("GameFMV_Stop"); }
