// Level load: the loading screen, the level's files, the skaters and the panel.
#pragma once

void Game_LoadLevel();
