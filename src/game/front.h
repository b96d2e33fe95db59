// The in-game menus: the pause menu and the screens shown over a stopped level.
#pragma once

#include "base/redbook.h"
#include "render/font.h"

// The music position the pause menu keeps; every song start also writes it.
extern SongPosition SavedSongPosition;

// The screen the front-end shell opens next (1 level select, 4 after a demo).
extern int FrontNextScreen;
// The in-game menus' state, 0 while the game runs.
extern int FrontState;
// In HORSE: the second pad is cleared while the first player has the turn.
extern int GHorseClearInput2;

// The in-game menus' own font; the start of a demo fills it for the demo caption.
extern Font FrontFont;

// Shows a full-screen picture from the data folder.
void Front_ShowPicture(const char* fileName);
void Front_InitMenus();
void Front_FreeMenus();
void Front_Update();
void Front_Draw();
void Front_PrintDemoMode();
void Front_ResetHorseState();
void Front_PrintHorseLetters();
void Front_SwitchOnEndLevelMenu();
void Front_SwitchOnEndRun();
void Front_SwitchOnEndHeat();

// HORSE: the letters each player has earned, and both players' words drawn
// with that many letters shown.
extern int GHorseLetters[2];
void Horse_DisplayWords(int* letters);
