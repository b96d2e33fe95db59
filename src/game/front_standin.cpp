#include "game/front.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// Kept here until the pause menu exists.
SFrontState gFront;
SongPosition& SavedSongPosition = gFront.SavedSongPosition;

// The menus do not exist yet: no state, no screens, no pictures.
int& FrontNextScreen = gFront.FrontNextScreen;
int& FrontState = gFront.FrontState;
int& GHorseClearInput2 = gFront.GHorseClearInput2;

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

Font& FrontFont = gFront.FrontFont;

// No HORSE words yet.
int (&GHorseLetters)[2] = gFront.GHorseLetters;
void Horse_DisplayWords(int*) { StandIn_Note("Horse_DisplayWords"); }

// The font's glyphs belong to the font manager; the copy only forgets them.
void Front_ResetForTest() { gFront = {}; }
CORVEL_RESET("front", 635, Front_ResetForTest)
