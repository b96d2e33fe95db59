#include "game/zkmain.h"

#include <chrono>
#include <thread>

#include "base/debug.h"
#include "base/pad.h"
#include "base/redbook.h"
#include "base/reloc.h"
#include "game/init.h"
#include "game/padtrace.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/pcinput.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/font.h"
#include "world/m3d.h"
#include "world/spool.h"

namespace {

// The pads are read once a pass, after the frame's time step, as every frame
// loop of the game does.
void ReadPads(PadTraceMode mode)
{
    Pad_Update();
    PadTrace_Pass(mode);
}

// A press of pad 0's Start since it was last taken; taking it clears pad 0's
// press latches, as a front-end screen does after acting on a press.
bool TakeStartPress()
{
    if (!Pad[0].Start.Triggered)
        return false;
    Pad_ClearTriggers(&Pad[0]);
    return true;
}

// Stands in for the game flow until the front-end shell and the level loop
// exist: pad 0's Start in the front end runs a level-style loop in play mode
// (no 30 Hz wait) until Start is pressed again. False when the program is to
// end.
bool RunStandInLevel()
{
    PCINPUT_SetEscapeMode(0);
    bool leave = false;
    while (!leave) {
        if (WinYield() != kWinYieldContinue)
            return false;
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        ReadPads(PadTraceMode::Play);
        leave = TakeStartPress();
        Db_BeginFrame();
        D3D_BeginScene();
        Db_EndFrame();
        D3D_EndSceneAndFlip();
    }
    PCINPUT_SetEscapeMode(1);
    return true;
}

} // namespace

int ZKMain()
{
    DEBUG_printf("xxx main\n");
    D3D_ClearBuffers();
    Reloc_Init();
    if (Init_TakeGameBlock())
        Init_SetupHeaps(16);
    M3d_Init();
    Spool_Init();
    Pad_InitAtStart();
    Redbook_Init();
    FontManager::Init();
    Db_Init(0, 0);
    for (;;) {
        if (WinYield() != kWinYieldContinue)
            break;
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        ReadPads(PadTraceMode::Front);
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
        if (TakeStartPress() && !RunStandInLevel())
            break;
    }
    Db_FreeBuffers();
    Init_ReleaseGameBlock();
    return 0;
}
