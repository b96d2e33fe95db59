// Stand-ins for the game-flow services the file channel calls, until the
// loading screen and the in-level movie exist. Neither does anything visible.
#pragma once

void LoadScreen_UpdateBar();
void GameFMV_Stop();
