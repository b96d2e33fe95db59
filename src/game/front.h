// The in-game menus: the pause menu and the screens shown over a stopped level.
#pragma once

#include "base/redbook.h"
#include "render/font.h"

// The menus' state as at program start. Other modules read it under the
// names below, which are its fields.
struct SFrontState {
    // The music position the pause menu keeps; every song start also writes it.
    SongPosition SavedSongPosition = {};
    // The screen the front-end shell opens next (1 level select, 4 after a demo).
    int FrontNextScreen = 0;
    // The in-game menus' state, 0 while the game runs.
    int FrontState = 0;
    // In HORSE: the second pad is cleared while the first player has the turn.
    int GHorseClearInput2 = 0;
    // The in-game menus' own font (a copy of a managed font's record); the
    // start of a demo fills it for the demo caption.
    Font FrontFont;
    // HORSE: the letters each player has earned.
    int GHorseLetters[2] = {0, 0};
};
extern SFrontState gFront;

extern SongPosition& SavedSongPosition;
extern int& FrontNextScreen;
extern int& FrontState;
extern int& GHorseClearInput2;
extern Font& FrontFont;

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

// HORSE: both players' words drawn with as many letters shown as each has earned.
extern int (&GHorseLetters)[2];
void Horse_DisplayWords(int* letters);

// Tests: the menus' state as at program start.
void Front_ResetForTest();
