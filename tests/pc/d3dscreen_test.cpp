/*
 * Runs whole frames, from begin through clear to flip, on a 320 by 240 headless display and checks
 * the pixels, flip count or exit code they leave. Each frame test runs twice, as the bool
 * parameter passed to the display start picks hardware or software mode. The tests work through
 * global surface pointers, so the fixture starts and stops the display around each one. The mask
 * test needs no display.
 */
#include "pc/d3dscreen.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/surface_pixels.h"

#include <cstring>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "platform/window.h"
#include "support/tempdir.h"

namespace {

class FrameCalls : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { StartHeadlessDisplay(320, 240, GetParam()); }
    void TearDown() override { StopHeadlessDisplay(); }
    static uint16_t pixel(plat::Surface* s, int x, int y) { return SurfacePixel(s, x, y); }
    TempDir dir_;
    ResetScope reset_;
};

TEST_P(FrameCalls, AClearedFrameReachesTheScreen)
{
    uint32_t flips = plat::FlipCount();
    D3D_BeginScene();
    // Software mode: the renderer's frame start has locked the back buffer
    // (D3D_LockScreen) for the rasteriser, and the clear writes through that lock.
    EXPECT_EQ(lpBackBuffer->Locked(), SoftwareRenderer != 0);
    D3D_ClearScene(255, 0xFF, 0, 0);
    D3D_EndSceneAndFlip();
    EXPECT_FALSE(lpBackBuffer->Locked());
    EXPECT_EQ(plat::FlipCount(), flips + 1);
    EXPECT_EQ(pixel(lpPrimaryBuffer, 0, 0), 0xF800);
    EXPECT_EQ(pixel(lpPrimaryBuffer, 319, 239), 0xF800);
}

TEST_P(FrameCalls, LostSurfacesAreRestoredBlackAndTheFrameGoesOn)
{
    D3D_BeginScene();
    D3D_ClearScene(255, 0xFF, 0xFF, 0xFF);
    // Lost between the clear and the flip, so the white just drawn must not survive: both surfaces
    // read 0 afterwards.
    plat::LoseAllSurfaces();
    D3D_EndSceneAndFlip();
    EXPECT_FALSE(lpPrimaryBuffer->IsLost());
    EXPECT_EQ(pixel(lpPrimaryBuffer, 5, 5), 0);
    EXPECT_EQ(pixel(lpBackBuffer, 5, 5), 0);
    D3D_BeginScene();
    D3D_EndSceneAndFlip();
}

TEST_P(FrameCalls, AnyOtherFailureShutsDownAndExitsWithTheCode)
{
    plat::FailDisplayCall(plat::DisplayCall::Flip, plat::DDERR_NOFLIPHW);
    // Stays -1 if no exit is raised, so the code check below fails in that case too.
    int code = -1;
    try {
        D3D_BeginScene();
        D3D_EndSceneAndFlip();
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    EXPECT_EQ(code, int(plat::DDERR_NOFLIPHW));
    EXPECT_EQ(lpDirectDraw7, nullptr);
    EXPECT_NE(ReadTestLog().find("DDERR_NOFLIPHW (887600d4)\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, FrameCalls, ::testing::Bool());

TEST(BitCounts, MasksOfTheTextureFormats)
{
    struct Case {
        unsigned mask;
        int bits, shift;
    };
    // 0x07E0 has bits 5 to 10 set, giving 6 bits and shift 5; the shift counts zeros below the
    // lowest set bit, and an empty mask gives 0 for both.
    for (Case c : {Case{0xF800, 5, 11}, Case{0x07E0, 6, 5}, Case{0x001F, 5, 0}, Case{0x8000, 1, 15}, Case{0, 0, 0}}) {
        EXPECT_EQ(D3D_CountBits(c.mask), c.bits) << c.mask;
        EXPECT_EQ(D3D_CountLeadingZeroBits(c.mask), c.shift) << c.mask;
    }
}

} // namespace
