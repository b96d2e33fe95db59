#include "game/zkmain.h"

#include <chrono>
#include <thread>

#include "base/debug.h"
#include "game/init.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/winmain.h"
#include "render/db.h"

int ZKMain()
{
    DEBUG_printf("xxx main\n");
    D3D_ClearBuffers();
    if (Init_TakeGameBlock())
        Init_SetupHeaps(16);
    Db_Init(0, 0);
    for (;;) {
        if (WinYield() != kWinYieldContinue)
            break;
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        uint32_t noted = Vblanks.load();
        Db_FlipClear();

        // At most 30 passes a second.
        while (Vblanks.load() - noted < 2) {
            SimVblank();
            if (D3DTIMER_IsRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        D3D_BeginScene();
        Db_DisplayDraw();
        D3D_EndSceneAndFlip();
    }
    Db_FreeBuffers();
    Init_ReleaseGameBlock();
    return 0;
}
