#include "game/front.h"

#include "runtime/standin.h"

// Kept here until the pause menu exists.
SongPosition SavedSongPosition = {};

// The menus do not exist yet: no state, no screens, no pictures.
int FrontNextScreen = 0;
int FrontState = 0;
int GHorseClearInput2 = 0;

void Front_ShowPicture(const char*) { StandIn_Note("Front_ShowPicture"); }
void Front_InitMenus() { StandIn_Note("Front_InitMenus"); }
void Front_FreeMenus() { StandIn_Note("Front_FreeMenus"); }
void Front_Update() { StandIn_Note("Front_Update"); }
void Front_Draw() { StandIn_Note("Front_Draw"); }
void Front_PrintDemoMode() { StandIn_Note("Front_PrintDemoMode"); }
void Front_ResetHorseState() { StandIn_Note("Front_ResetHorseState"); }
void Front_PrintHorseLetters() { StandIn_Note("Front_PrintHorseLetters"); }
void Front_SwitchOnEndLevelMenu() { StandIn_Note("Front_SwitchOnEndLevelMenu"); }
void Front_SwitchOnEndRun() { StandIn_Note("Front_SwitchOnEndRun"); }
void Front_SwitchOnEndHeat() { StandIn_Note("Front_SwitchOnEndHeat"); }

Font FrontFont;

// No HORSE words yet.
int GHorseLetters[2] = {0, 0};
void Horse_DisplayWords(int*) { StandIn_Note("Horse_DisplayWords"); }
