/*
 * Defines the shared game state with its start values and can put those same values back for
 * tests. The two lists have to agree, so a new global needs an entry in both.
 */
#include "base/globals.h"

std::atomic<int32_t> GPaused{0};
std::atomic<int32_t> GFrozen{0};
int32_t GAutoTest = 0;
int32_t GAutoLevel = 0;
uint8_t LiveForever = 0;
int32_t GNumberOfPlayers = 1;
int32_t GLevel = 0;
int32_t RenderingPlayer = 0;
int32_t TimeScale = 256;
int32_t GClock = 0;
uint32_t* ButtonIconAnim = nullptr;
CPelko* GSkater[2] = {nullptr, nullptr};
int32_t GFrameCount = 0;
int32_t GEndOfRun = 0;
int32_t InGameFrontEndOn = 0;
int32_t GameDebugSwitch = 0;
uint8_t PlayingEditedPark = 0;
int32_t GGame = 1;
int32_t ReplayPlaybackMode = 0;
int32_t CurrentWaterLevel = 0x7FFFFFFF;
int32_t CurrentWaterLevel2 = 0x7FFFFFFF;
int32_t SfxVolume = 0;

// Player count and game type return to 1, TimeScale to 256 and both water levels to 0x7FFFFFFF.
// Pointers are only cleared; what they refer to is not freed.
void Globals_ResetForTest()
{
    GPaused.store(0);
    GFrozen.store(0);
    GAutoTest = 0;
    GAutoLevel = 0;
    LiveForever = 0;
    GNumberOfPlayers = 1;
    GLevel = 0;
    RenderingPlayer = 0;
    TimeScale = 256;
    GClock = 0;
    ButtonIconAnim = nullptr;
    GSkater[0] = GSkater[1] = nullptr;
    GFrameCount = 0;
    GEndOfRun = 0;
    InGameFrontEndOn = 0;
    GameDebugSwitch = 0;
    PlayingEditedPark = 0;
    GGame = 1;
    ReplayPlaybackMode = 0;
    CurrentWaterLevel = CurrentWaterLevel2 = 0x7FFFFFFF;
    SfxVolume = 0;
}
