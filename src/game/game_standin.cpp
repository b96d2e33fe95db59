#include "game/game.h"

#include "base/standin.h"

// Nothing is loaded yet: the level loop runs on an empty world.
void Game_LoadLevel() { StandIn_Note("Game_LoadLevel"); }
