/*
 * Both functions have empty bodies, so calling them changes nothing.
 */
#include "game/stubs_loadscreen.h"

void LoadScreen_UpdateBar() {}
void GameFMV_Stop() {}
