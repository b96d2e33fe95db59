/*
 * Pairs display start-up with its teardown, holding the earlier exit hook in a file-wide variable
 * between the two calls. Each start must therefore be matched by a stop before the next start.
 */
#include "support/headless_display.h"

#include <gtest/gtest.h>

#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "platform/display.h"
#include "platform/window.h"
#include "support/exit_trap.h"

namespace {
SysExitHook gPreviousHook;
}

void StartHeadlessDisplay(int width, int height, bool software)
{
    plat::Display_ResetForTest();
    SoftwareRenderer = software ? 1 : 0;
    ScreenWidth = width;
    ScreenHeight = height;
    // Installed before the display calls, so that a fatal exit in them throws instead of ending
    // the program.
    gPreviousHook = Sys_SetExitHook(ThrowExitCalled);
    InitDirectDraw7(plat::CreateMainWindow("Corvel"));
    Direct3D_Init(true);
}

void StopHeadlessDisplay()
{
    D3D_ShutDown(true);
    EXPECT_EQ(plat::LiveSurfaceCount(), 0);
    EXPECT_EQ(plat::LiveDisplayObjectCount(), 0);
    Sys_SetExitHook(std::move(gPreviousHook));
    plat::Display_ResetForTest();
    SoftwareRenderer = 0;
    ScreenWidth = ScreenHeight = 0;
}
