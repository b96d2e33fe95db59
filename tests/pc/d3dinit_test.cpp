/*
 * Brings the display up under different configurations and checks which 3D device, Z-buffer format
 * and texture limits the start-up settles on, and how it ends when a call fails. A test sets the
 * globals and the display configuration first, since the choices are made inside startUp, and then
 * reads the device pointers, the limits and the log. A fatal failure leaves through the exit hook
 * as an exception, which startUp turns into a return value. The shutdown after each test must
 * leave no surface or display object alive.
 */
#include "pc/d3dinit.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"

#include <string>
#include <vector>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dscreen.h"
#include "platform/window.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class DisplayDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook throws ExitCalled, so a fatal exit unwinds back to startUp and the test program
        // goes on. The hook it replaces is kept for TearDown to put back.
        previous_ = Sys_SetExitHook(ThrowExitCalled);
        window_ = plat::CreateMainWindow("Corvel");
    }
    void TearDown() override
    {
        // Runs after failed start-ups too, and a second time where a test has already shut the
        // display down, so it must cope with both. The counts are read after it, when nothing may
        // be left.
        D3D_ShutDown(true);
        EXPECT_EQ(plat::LiveSurfaceCount(), 0);
        EXPECT_EQ(plat::LiveDisplayObjectCount(), 0);
        Sys_SetExitHook(previous_);
    }
    // Brings the display up; returns the exit code of a fatal failure, or -1.
    int startUp()
    {
        // Both calls sit in one try block, so a failure in the first skips the second and its code
        // is returned just the same.
        try {
            InitDirectDraw7(window_);
            Direct3D_Init(true);
        } catch (const ExitCalled& e) {
            return e.code;
        }
        return -1;
    }
    static std::string log() { return ReadTestLog(); }

    TempDir dir_;
    ResetScope reset_;
    SysExitHook previous_;
    plat::Window* window_ = nullptr;
};

plat::PixelFormatDesc depth(uint32_t bits)
{
    plat::PixelFormatDesc d;
    d.flags = plat::PF_ZBUFFER;
    d.bitCount = bits;
    // Shifting a 32-bit value by 32 is undefined, so the full mask is written out. Other depths
    // are computed: 16 gives 0xFFFF and 24 gives 0xFFFFFF.
    d.zMask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return d;
}

TEST_F(DisplayDevices, HardwareDeviceWithA16BitZBufferByDefault)
{
    ASSERT_EQ(startUp(), -1);
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenHeight, 480);
    ASSERT_NE(lpDirect3DDevice7, nullptr);
    EXPECT_EQ(lpDirect3DDevice7->Kind(), plat::DeviceKind::Hal);
    ASSERT_NE(lpZBuffer, nullptr);
    EXPECT_EQ(lpZBuffer->Format(), plat::PixelFormat::Depth16);
    // The buffer must be attached to the device as well as created.
    EXPECT_EQ(lpDirect3DDevice7->DepthBuffer(), lpZBuffer);
    EXPECT_EQ(lpDirect3DDevice7->RenderTarget(), lpBackBuffer);
    EXPECT_EQ(TexFormatPowerOf2, 1);
    EXPECT_EQ(TexFormatSquare, 0);
    EXPECT_EQ(TexFormatMaxWidth, 1024);
    EXPECT_EQ(TexFormatMaxHeight, 1024);

    // The states the start-up sets; the operations keep the device's defaults.
    using plat::RenderState;
    using plat::TextureStageState;
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::CullMode), plat::CULL_NONE);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ZEnable), 0u);
    EXPECT_EQ(lpDirect3DDevice7->TextureStageValue(0, TextureStageState::ColorArg2), plat::TA_DIFFUSE);
    EXPECT_EQ(lpDirect3DDevice7->TextureStageValue(0, TextureStageState::MinFilter), plat::TFILTER_LINEAR);
    EXPECT_EQ(lpDirect3DDevice7->TextureStageValue(0, TextureStageState::ColorOp), plat::TOP_MODULATE);
    plat::Viewport vp{};
    lpDirect3DDevice7->GetViewport(&vp);
    EXPECT_EQ(vp.width, 640u);
    EXPECT_EQ(vp.height, 480u);

    std::string l = log();
    // One search string holds both lines, so they must follow each other directly in the log.
    EXPECT_NE(l.find("Got DD Device: Primary display driver\nDD Device: Primary display driver\n"), std::string::npos);
    EXPECT_NE(l.find("D3D Device: Hardware device\n"), std::string::npos);
    EXPECT_NE(l.find("ZBuffer: 16\n"), std::string::npos);
}

TEST_F(DisplayDevices, SoftwareRendererTakesTheRgbDeviceWithoutZBuffer)
{
    // These globals are the start-up's input and must be set before startUp; the back buffer's
    // width below shows that the size was used.
    SoftwareRenderer = 1;
    ScreenWidth = 800;
    ScreenHeight = 600;
    ASSERT_EQ(startUp(), -1);
    EXPECT_EQ(lpDirect3DDevice7->Kind(), plat::DeviceKind::Rgb);
    EXPECT_EQ(lpZBuffer, nullptr);
    EXPECT_EQ(lpDirect3DDevice7->DepthBuffer(), nullptr);
    EXPECT_EQ(TexFormatPowerOf2, 1);
    EXPECT_EQ(TexFormatSquare, 0);
    EXPECT_EQ(TexFormatMaxWidth, 256);
    EXPECT_EQ(TexFormatMaxHeight, 256);
    EXPECT_EQ(lpBackBuffer->Width(), 800);
    EXPECT_EQ(log().find("Got ZBuffer"), std::string::npos);
}

TEST_F(DisplayDevices, ZBufferChoice)
{
    plat::PixelFormatDesc stencil16 = depth(16);
    stencil16.flags |= plat::PF_STENCILBUFFER;
    struct Case {
        std::vector<plat::PixelFormatDesc> offered;
        plat::PixelFormat taken;
        bool fallbackLine;
    };
    // A plain 16-bit format wins wherever it stands in the list. Without one the last usable
    // format offered is taken, not the deepest: 24 then 32 gives 32, and 32 then 24 gives 24. The
    // last case has a 16-bit format, but its stencil flag rules it out, so 24 is taken and the
    // fallback line is logged.
    const Case cases[] = {
        {{depth(16), depth(24), depth(32)}, plat::PixelFormat::Depth16, false},
        {{depth(32), depth(24), depth(16)}, plat::PixelFormat::Depth16, false},
        {{depth(24), depth(32)}, plat::PixelFormat::Depth32, true},
        {{depth(32), depth(24)}, plat::PixelFormat::Depth24, true},
        // A format with a stencil part is never taken.
        {{stencil16, depth(24)}, plat::PixelFormat::Depth24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.taken));
        DEBUG_ResetForTest();
        plat::DisplayConfig cfg = plat::DefaultDisplayConfig();
        cfg.zBufferFormats = c.offered;
        plat::SetDisplayConfig(cfg);
        // Drops the size left by the round before, so that each round starts without a chosen one.
        ScreenWidth = ScreenHeight = 0;
        ASSERT_EQ(startUp(), -1);
        ASSERT_NE(lpZBuffer, nullptr);
        EXPECT_EQ(lpZBuffer->Format(), c.taken);
        int bits = plat::DescribeFormat(c.taken).bitCount;
        std::string fallback = "No 16-bit ZBuffer found. Using " + std::to_string(bits) + "-bit ZBuffer\r\n";
        // Compares presence with expectation, so the line must also be missing when a 16-bit
        // format was found.
        EXPECT_EQ(log().find(fallback) != std::string::npos, c.fallbackLine) << log();
        EXPECT_NE(log().find("ZBuffer: " + std::to_string(bits) + "\n"), std::string::npos);
        // The next round starts the display again, so this one has to be taken down inside the
        // loop.
        D3D_ShutDown(true);
    }
}

TEST_F(DisplayDevices, TransformAndLightingDeviceIsReplacedByTheHardwareOne)
{
    plat::DisplayConfig cfg = plat::DefaultDisplayConfig();
    // Copied before the hardware entry is changed, so the copy keeps the old maximum width. Both
    // entries become square-only, which leaves the 512 below as the proof that the limits were
    // read from the hardware entry.
    plat::Device3DDesc tnl = cfg.devices3D[1];
    tnl.kind = plat::DeviceKind::TnLHal;
    tnl.description = "T&L device";
    tnl.textureCaps |= plat::TEXCAPS_SQUAREONLY;
    cfg.devices3D[1].textureCaps |= plat::TEXCAPS_SQUAREONLY;
    cfg.devices3D[1].maxTextureWidth = 512;
    cfg.devices3D.push_back(tnl);
    plat::SetDisplayConfig(cfg);
    ASSERT_EQ(startUp(), -1);
    EXPECT_EQ(lpDirect3DDevice7->Kind(), plat::DeviceKind::Hal);
    EXPECT_EQ(TexFormatSquare, 1);
    EXPECT_EQ(TexFormatMaxWidth, 512);
}

TEST_F(DisplayDevices, AFailingCallIsReportedAndEndsWithItsCode)
{
    struct Case {
        plat::DisplayCall call;
        plat::Result code;
        const char* name;
    };
    const Case cases[] = {
        {plat::DisplayCall::SetDisplayMode, plat::DDERR_UNSUPPORTEDMODE, "DDERR_UNSUPPORTEDMODE"},
        {plat::DisplayCall::CreatePrimarySurface, plat::DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
        {plat::DisplayCall::CreateDevice, plat::D3DERR_INITFAILED, "D3DERR_INITFAILED"},
        {plat::DisplayCall::EnumZBufferFormats, plat::DDERR_GENERIC, "DDERR_GENERIC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEBUG_ResetForTest();
        // Removes the failure set by the round before, so that only this case's call fails.
        plat::ClearDisplayFailures();
        plat::FailDisplayCall(c.call, c.code);
        ScreenWidth = ScreenHeight = 0;
        EXPECT_EQ(startUp(), int(c.code));
        std::string l = log();
        size_t at = l.find("D3D Error: [");
        ASSERT_NE(at, std::string::npos) << l;
        // The search starts at the error line, so the same name earlier in the log would not
        // count.
        EXPECT_NE(l.find(std::string(c.name) + " (", at), std::string::npos) << l;
        // The display was shut down before the exit.
        EXPECT_EQ(lpDirectDraw7, nullptr);
        // Counted here because TearDown shuts the display down itself and would hide anything the
        // failing path had left behind.
        EXPECT_EQ(plat::LiveSurfaceCount(), 0);
        EXPECT_EQ(plat::LiveDisplayObjectCount(), 0);
    }
}

TEST_F(DisplayDevices, SizesTheDisplayDoesNotOfferAreRefused)
{
    ScreenWidth = 700;
    ScreenHeight = 500;
    EXPECT_EQ(startUp(), int(plat::DDERR_INVALIDMODE));
    // The requested mode is logged even though it is then refused, so the log shows which size was
    // asked for.
    EXPECT_NE(log().find("Video Mode 700x500x16bpp\r\n"), std::string::npos);
}

TEST_F(DisplayDevices, NoZBufferFormatEndsTheStartUp)
{
    plat::DisplayConfig cfg = plat::DefaultDisplayConfig();
    // With the hardware device an empty list is fatal, unlike the software renderer, which starts
    // with no Z-buffer at all.
    cfg.zBufferFormats.clear();
    plat::SetDisplayConfig(cfg);
    EXPECT_EQ(startUp(), int(plat::DDERR_NOZBUFFERHW));
}

} // namespace
