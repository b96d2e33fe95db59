#include "game/init.h"

#include <cstdlib>

#include "base/debug.h"
#include "base/mem.h"
#include "base/pad.h"
#include "base/redbook.h"
#include "base/utils.h"
#include "game/competition.h"
#include "game/front.h"
#include "game/gamefmv.h"
#include "game/main.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/zkmain.h"
#include "objects/camera.h"
#include "objects/ob.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/screenelement.h"
#include "world/spool.h"
#include "world/dynlogo.h"

char* GameMemoryBlock;

bool Init_TakeGameBlock()
{
    if (!GameMemoryBlock)
        GameMemoryBlock = static_cast<char*>(std::calloc(1, kGameBlockSize));
    return GameMemoryBlock != nullptr;
}

void Init_SetupHeaps(int smallHeapSize)
{
    const bool fits = GameMemoryBlock && smallHeapSize >= 0 && unsigned(smallHeapSize) < kGameBlockSize;
    ASSERT_HERE(fits, "Bad values for HEAPBOT and HEAPTOP");
    if (!fits)
        return;
    HeapDefs[SMALLHEAP] = {GameMemoryBlock, GameMemoryBlock + smallHeapSize};
    HeapDefs[BIGHEAP] = {GameMemoryBlock + smallHeapSize, GameMemoryBlock + kGameBlockSize};
    Mem_Init();
    // The object lists' counters start again with the heaps.
    NumSuspended = 0;
    NumAICalls = 0;
}

void Init_ReleaseGameBlock()
{
    for (int h = 0; h < kMemHeapCount; h++) {
        HeapDefs[h] = {};
        FirstFreeBlock[h] = nullptr;
        Used[h] = 0;
    }
    LowMemory = false;
    std::free(GameMemoryBlock);
    GameMemoryBlock = nullptr;
}

unsigned Init_GameBlockBytes() { return GameMemoryBlock ? kGameBlockSize : 0; }

void Init_InstallLayerHooks()
{
    WINMAIN_SetGameEntry({ZKMain, Init_ReleaseGameBlock, Init_GameBlockBytes});
    Pad_SetScreenGrabHook(ScreenGrab_Grab640x480);
    Utils_SetLightAddedHook(Ob_SignalExplosion);
    Utils_SetDisplayServiceHook(Db_ServiceBuffers);
    Redbook_SetGameHooks({&InLevelMoviePlaying, &SavedSongPosition, Spool_IsBusy});
    DynamicLogo_SetGameHooks({Player_GetSkater, SkaterLogoLists, kNumSkaters, Main_DownloadTextureFile});
    Camera_SetGameHooks({Replay_Start, Competition_DrawGetReady, Competition_StartHeatIntro, Competition_IntroView});
    // The file channel's and the display buffers' hooks stay empty: nothing
    // updates a loading bar, stops a movie or sizes a level's buffers yet.
}

void Init_ResetForTest() { Init_ReleaseGameBlock(); }
