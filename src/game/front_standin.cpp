#include "game/front.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// HORSE's turn state is kept here until the HORSE screens exist.
SHorseState gHorse;
int& GHorseClearInput2 = gHorse.GHorseClearInput2;
int (&GHorseLetters)[2] = gHorse.GHorseLetters;
int& GHorseMode = gHorse.GHorseMode;
int& GHorseScore = gHorse.GHorseScore;
int& GHorseCursorPos = gHorse.GHorseCursorPos;

// No contest or HORSE screens yet: their entries open nothing and
// their states do nothing and draw nothing.
void Front_PrintHorseLetters() { StandIn_Note("Front_PrintHorseLetters"); }
void Front_SwitchOnEndLevelMenu() { StandIn_Note("Front_SwitchOnEndLevelMenu"); }
void Front_SwitchOnEndHeat() { StandIn_Note("Front_SwitchOnEndHeat"); }
void Front_StartHorseResult() { StandIn_Note("Front_StartHorseResult"); }
void Front_UpdateContestScreens() { StandIn_Note("Front_UpdateContestScreens"); }
void Front_DrawContestScreens() {}
void Front_UpdateHorseScreens() { StandIn_Note("Front_UpdateHorseScreens"); }
void Front_DrawHorseScreens() {}
void Horse_DisplayWords(int*) { StandIn_Note("Horse_DisplayWords"); }

namespace {
void ResetHorse() { gHorse = {}; }
} // namespace
CORVEL_RESET("horse", 636, ResetHorse)
