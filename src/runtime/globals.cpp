/*
 * Defines the single block of game-wide values and binds each global name to its field, so code
 * using the names and code using the block see the same storage.
 */
#include "runtime/globals.h"

SGlobalsState gGlobals;

// Binds to the std::atomic inside AssignableAtomic; std::atomic itself has no copy assignment,
// which the whole-block reset needs.
std::atomic<int32_t>& GPaused = gGlobals.GPaused;
std::atomic<int32_t>& GFrozen = gGlobals.GFrozen;
int32_t& GAutoTest = gGlobals.GAutoTest;
int32_t& GAutoLevel = gGlobals.GAutoLevel;
uint8_t& LiveForever = gGlobals.LiveForever;
int32_t& GNumberOfPlayers = gGlobals.GNumberOfPlayers;
int32_t& GLevel = gGlobals.GLevel;
int32_t& TimeScale = gGlobals.TimeScale;
int32_t& GClock = gGlobals.GClock;
int32_t& TimeScaleSquared = gGlobals.TimeScaleSquared;
int32_t& GStartTime = gGlobals.GStartTime;
int32_t& GGame = gGlobals.GGame;
int32_t& EndCode = gGlobals.EndCode;
uint8_t& DemoMode = gGlobals.DemoMode;
int32_t& GFrameCount = gGlobals.GFrameCount;
int32_t& GEndOfRun = gGlobals.GEndOfRun;
int32_t& GHorsePlayer = gGlobals.GHorsePlayer;
int32_t& GHorseRestart = gGlobals.GHorseRestart;
int32_t& RenderingPlayer = gGlobals.RenderingPlayer;
uint8_t& PlayingEditedPark = gGlobals.PlayingEditedPark;
int32_t& CurrentWaterLevel = gGlobals.CurrentWaterLevel;
int32_t& CurrentWaterLevel2 = gGlobals.CurrentWaterLevel2;
int32_t& CurrentWaterDamage = gGlobals.CurrentWaterDamage;
uint32_t*& ButtonIconAnim = gGlobals.ButtonIconAnim;
int32_t& ReplayPlaybackMode = gGlobals.ReplayPlaybackMode;
int32_t& GReplaySkipping = gGlobals.GReplaySkipping;
int32_t& SfxVolume = gGlobals.SfxVolume;
int32_t& InGameFrontEndOn = gGlobals.InGameFrontEndOn;
int32_t& GameDebugSwitch = gGlobals.GameDebugSwitch;
uint8_t& CheatPerfectBalance = gGlobals.CheatPerfectBalance;
CPelko* (&GSkater)[2] = gGlobals.GSkater;

// Assigns in place, so the references above stay bound. Some fields return to values other than 0,
// such as one player and a TimeScale of 256.
void Globals_ResetForTest() { gGlobals = {}; }
CORVEL_RESET("globals", 440, Globals_ResetForTest)
