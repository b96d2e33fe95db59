// Applying the video settings table to a display that is up.
#include <gtest/gtest.h>

#include "support/exit_trap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/reset.h"

#include "support/surface_pixels.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "platform/window.h"
#include "support/tempdir.h"

namespace {

// Row 1 choices as the table offers them.
enum { k1024 = 0, k800 = 1, k640 = 2, k512 = 3, k320 = 4 };

// The display up in hardware mode at 640x480 with a z-buffer; the table is
// restored afterwards.
class VideoConfig : public ::testing::Test {
protected:
    // The table is copied before anything can write to it, since VideoSettings is a global that
    // apply() changes. TexHighRes is cleared as well, so each test starts with replacement
    // textures off.
    void SetUp() override
    {
        std::copy(std::begin(VideoSettings), std::end(VideoSettings), std::begin(saved_));
        DEBUG_ResetForTest();
        TexHighRes = 0;
        StartHeadlessDisplay(0, 0, false);
    }
    void TearDown() override
    {
        StopHeadlessDisplay();
        TexHighRes = 0;
        std::copy(std::begin(saved_), std::end(saved_), std::begin(VideoSettings));
    }

    // Sets rows 0 to 2 and applies the table; the exit code of a fatal
    // failure, or -1.
    static int apply(int driver, int resolution, int replacement = 1)
    {
        VideoSettings[0].value = driver;
        VideoSettings[1].value = resolution;
        VideoSettings[2].value = replacement;
        // A fatal display failure reaches the test as an ExitCalled exception instead of ending
        // the process, so the test can go on and look at what was left.
        try {
            WINMAIN_SetVideoConfig();
        } catch (const ExitCalled& e) {
            return e.code;
        }
        return -1;
    }
    static std::string log() { return ReadTestLog(); }
    int count(const std::string& what) const { return Occurrences(log(), what); }
    static uint16_t pixel(plat::Surface* s, int x, int y) { return SurfacePixel(s, x, y); }
    static void setPixel(plat::Surface* s, int x, int y, uint16_t v) { SetSurfacePixel(s, x, y, v); }

    // Members are destroyed in reverse order, after TearDown: reset_ goes first, while the
    // temporary folder is still there, and dir_ goes last.
    TempDir dir_;
    VideoSetting saved_[kVideoSettingCount];
    ResetScope reset_;
};

TEST_F(VideoConfig, TheSameResolutionWithHardwareChangesNothingOnTheDisplay)
{
    // The pointers and two marked pixels are kept from before the change. Equal pointers alone
    // would not show that a surface was blacked; the pixels catch that.
    plat::Surface* primary = lpPrimaryBuffer;
    plat::Surface* back = lpBackBuffer;
    plat::Surface* zbuffer = lpZBuffer;
    plat::Device3D* device = lpDirect3DDevice7;
    setPixel(primary, 3, 4, 0x1234);
    setPixel(back, 5, 6, 0x4321);
    const int surfaces = plat::LiveSurfaceCount();

    ASSERT_EQ(apply(0, k640), -1);

    EXPECT_EQ(lpPrimaryBuffer, primary);
    EXPECT_EQ(lpBackBuffer, back);
    EXPECT_EQ(lpZBuffer, zbuffer);
    EXPECT_EQ(lpDirect3DDevice7, device);
    EXPECT_EQ(SoftwareRenderer, 0);
    EXPECT_EQ(plat::LiveSurfaceCount(), surfaces);
    // Nothing was blacked out or rebuilt.
    EXPECT_EQ(pixel(primary, 3, 4), 0x1234);
    EXPECT_EQ(pixel(back, 5, 6), 0x4321);
    // One line each, both from the start-up in SetUp; a second would mean that the mode or the
    // device was set again. The leading newline ties the device text to the start of a line.
    EXPECT_EQ(count("Video Mode "), 1);
    EXPECT_EQ(count("\nD3D Device: "), 1);
}

// Switching to software at an unchanged size replaces the device but keeps the primary and back
// buffers, so the test looks for a new kind of device on the old back buffer.
TEST_F(VideoConfig, SoftwareAtTheCurrentResolutionRebuildsOnTheRgbDeviceWithoutAZBuffer)
{
    plat::Surface* primary = lpPrimaryBuffer;
    plat::Surface* back = lpBackBuffer;
    const int surfaces = plat::LiveSurfaceCount();
    setPixel(back, 5, 6, 0x4321);

    ASSERT_EQ(apply(1, k640), -1);

    EXPECT_EQ(SoftwareRenderer, 1);
    ASSERT_NE(lpDirect3DDevice7, nullptr);
    EXPECT_EQ(lpDirect3DDevice7->Kind(), plat::DeviceKind::Rgb);
    EXPECT_EQ(lpDirect3DDevice7->RenderTarget(), back);
    // The surfaces stay (blacked by the shut-down) and no z-buffer is made.
    EXPECT_EQ(lpPrimaryBuffer, primary);
    EXPECT_EQ(lpBackBuffer, back);
    EXPECT_EQ(pixel(back, 5, 6), 0);
    EXPECT_EQ(plat::LiveSurfaceCount(), surfaces);
    EXPECT_EQ(count("Got ZBuffer: "), 3); // the start-up's three formats only
    EXPECT_EQ(count("ZBuffer: 16\n"), 2); // its "Got" line and its choice
    EXPECT_EQ(count("Video Mode "), 1);
    EXPECT_NE(log().find("D3D Device: RGB software device\n"), std::string::npos);
    EXPECT_EQ(TexFormatMaxWidth, 256);
    EXPECT_EQ(TexFormatMaxHeight, 256);
    plat::Viewport vp{};
    lpDirect3DDevice7->GetViewport(&vp);
    EXPECT_EQ(vp.width, 640u);
    EXPECT_EQ(vp.height, 480u);

    // "Hardware" does not switch back: the software device stays as it is.
    plat::Device3D* software = lpDirect3DDevice7;
    ASSERT_EQ(apply(0, k640), -1);
    EXPECT_EQ(SoftwareRenderer, 1);
    EXPECT_EQ(lpDirect3DDevice7, software);
}

TEST_F(VideoConfig, ANewResolutionSetsTheModeAndRebuildsSurfacesAndDirect3D)
{
    struct Case {
        int choice;
        int width, height;
        const char* line;
    };
    // The cases form a chain, each starting from the mode the last one left: 640, 800, 1024, 512,
    // 320 and back to 640. Every step must be a real change, because asking for the current size
    // logs no mode line and leaves the marked pixels alone. Keep to this when adding or reordering
    // rows.
    const Case cases[] = {
        {k800, 800, 600, "Video Mode 800x600x16bpp\r\n"}, {k1024, 1024, 768, "Video Mode 1024x768x16bpp\r\n"},
        {k512, 512, 384, "Video Mode 512x384x16bpp\r\n"}, {k320, 320, 240, "Video Mode 320x240x16bpp\r\n"},
        {k640, 640, 480, "Video Mode 640x480x16bpp\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        setPixel(lpPrimaryBuffer, 1, 1, 0x1234);
        setPixel(lpBackBuffer, 1, 1, 0x4321);
        const int surfaces = plat::LiveSurfaceCount();
        // Counted beforehand because the start-up has already logged 640x480: in the last case the
        // count goes from 1 to 2, in the others from 0 to 1.
        const int lines = count(c.line);

        ASSERT_EQ(apply(0, c.choice), -1);

        EXPECT_EQ(ScreenWidth, c.width);
        EXPECT_EQ(ScreenHeight, c.height);
        EXPECT_EQ(lpDirectDraw7->ModeWidth(), c.width);
        EXPECT_EQ(lpDirectDraw7->ModeHeight(), c.height);
        EXPECT_EQ(count(c.line), lines + 1);
        ASSERT_NE(lpPrimaryBuffer, nullptr);
        ASSERT_EQ(lpBackBuffer, lpPrimaryBuffer->AttachedBackBuffer());
        EXPECT_EQ(lpBackBuffer->Width(), c.width);
        EXPECT_EQ(lpBackBuffer->Height(), c.height);
        EXPECT_EQ(pixel(lpPrimaryBuffer, 1, 1), 0);
        EXPECT_EQ(pixel(lpBackBuffer, 1, 1), 0);
        // A new z-buffer of the new size is attached to the new back buffer.
        ASSERT_NE(lpZBuffer, nullptr);
        EXPECT_EQ(lpBackBuffer->AttachedZBuffer(), lpZBuffer);
        EXPECT_EQ(lpZBuffer->Width(), c.width);
        EXPECT_EQ(lpZBuffer->Height(), c.height);
        EXPECT_EQ(lpZBuffer->Format(), plat::PixelFormat::Depth16);
        ASSERT_NE(lpDirect3DDevice7, nullptr);
        EXPECT_EQ(lpDirect3DDevice7->Kind(), plat::DeviceKind::Hal);
        EXPECT_EQ(lpDirect3DDevice7->RenderTarget(), lpBackBuffer);
        EXPECT_EQ(lpDirect3DDevice7->DepthBuffer(), lpZBuffer);
        plat::Viewport vp{};
        lpDirect3DDevice7->GetViewport(&vp);
        EXPECT_EQ(vp.width, uint32_t(c.width));
        EXPECT_EQ(vp.height, uint32_t(c.height));
        // The old primary, back buffer and z-buffer are gone.
        EXPECT_EQ(plat::LiveSurfaceCount(), surfaces);
    }
}

// Unlike the switch at the same size, this one rebuilds the surfaces, so the z-buffer pointer
// itself must be null and nothing may be attached to the new back buffer.
TEST_F(VideoConfig, SoftwareWithANewResolutionMakesNoZBuffer)
{
    ASSERT_EQ(apply(1, k320), -1);
    EXPECT_EQ(SoftwareRenderer, 1);
    EXPECT_EQ(lpDirect3DDevice7->Kind(), plat::DeviceKind::Rgb);
    EXPECT_EQ(lpBackBuffer->Width(), 320);
    EXPECT_EQ(lpZBuffer, nullptr);
    EXPECT_EQ(lpBackBuffer->AttachedZBuffer(), nullptr);
    EXPECT_EQ(lpDirect3DDevice7->DepthBuffer(), nullptr);
    EXPECT_EQ(count("Video Mode 320x240x16bpp\r\n"), 1);
}

TEST_F(VideoConfig, ReplacementTexturesFollowRowTwo)
{
    // Row 2 works the other way round from TexHighRes: 0 turns it on, and the other values tried
    // turn it off, 9 as well as 1. The before column covers both starting states, so a row that
    // had no effect would show up in {0, 0, 1} and {1, 1, 0}.
    const struct {
        int value;
        int before;
        int after;
    } cases[] = {{0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {9, 1, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TexHighRes = c.before;
        // Hardware at 640x480 is what is already up, so the display is left alone and only row 2
        // has an effect.
        ASSERT_EQ(apply(0, k640, c.value), -1);
        EXPECT_EQ(TexHighRes, c.after);
    }
}

TEST_F(VideoConfig, AResolutionOutsideTheListKeepsTheMode)
{
    plat::Surface* primary = lpPrimaryBuffer;
    // -1 and 5 lie just outside the valid choices 0 to 4, and 1000 far outside. Each must be
    // turned down with a log line that names it.
    for (int choice : {-1, 5, 1000}) {
        SCOPED_TRACE(choice);
        DEBUG_ResetForTest();
        ASSERT_EQ(apply(0, choice), -1);
        EXPECT_EQ(ScreenWidth, 640);
        EXPECT_EQ(ScreenHeight, 480);
        EXPECT_EQ(lpPrimaryBuffer, primary);
        EXPECT_NE(log().find("Unknown screen resolution choice " + std::to_string(choice)), std::string::npos);
    }
}

TEST_F(VideoConfig, AModeTheDisplayRefusesEndsTheProgram)
{
    plat::FailDisplayCall(plat::DisplayCall::SetDisplayMode, plat::DDERR_UNSUPPORTEDMODE);
    // The display's own error code becomes the exit code. By then the display has been shut down
    // completely, which the null display object and the surface count of 0 confirm.
    EXPECT_EQ(apply(0, k800), int(plat::DDERR_UNSUPPORTEDMODE));
    EXPECT_NE(log().find("DDERR_UNSUPPORTEDMODE"), std::string::npos);
    EXPECT_EQ(lpDirectDraw7, nullptr);
    EXPECT_EQ(plat::LiveSurfaceCount(), 0);
}

// The texture manager's surfaces belong to the display object, which the
// change keeps: a texture bound on the old device is drawn with on the new.
TEST_F(VideoConfig, TexturesOutliveTheDeviceChange)
{
    D3DTEX_Init();
    uint16_t clut[16] = {0x0000, 0x801F};
    // Four bits a pixel: 0x11 holds palette index 1 twice, so one byte fills a row of two pixels
    // and the second byte is padding. Index 1 is 0x801F in clut, the value read back at (0, 0)
    // below.
    char glyph[] = {char(0x11), char(0x00), char(0x11), char(0x00)}; // rows of 2 bytes
    auto* e = static_cast<D3DTextureListEntry*>(
        D3DTEX_AddToTextureList2(glyph, 2, 2, reinterpret_cast<char*>(clut), 16, nullptr));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->lpddsTexture, nullptr);
    ASSERT_EQ(lpDirect3DDevice7->SetTexture(0, e->lpddsTexture), plat::OK);

    ASSERT_EQ(apply(0, k800), -1);

    ASSERT_NE(e->lpddsTexture, nullptr);
    EXPECT_FALSE(e->lpddsTexture->IsLost());
    EXPECT_EQ(e->lpddsTexture->RefCount(), 1u); // the old device let go of it
    EXPECT_EQ(pixel(e->lpddsTexture, 0, 0), 0x801F);
    EXPECT_EQ(lpDirect3DDevice7->SetTexture(0, e->lpddsTexture), plat::OK);
    D3D_BeginScene();
    D3D_ClearScene(255, 0, 0, 0xFF);
    D3D_EndSceneAndFlip();
    // The last pixel of an 800x600 screen shows that the clear covered the new size and the flip
    // reached the new primary. A full channel of 255 becomes 31 in five bits, 0x1F.
    EXPECT_EQ(pixel(lpPrimaryBuffer, 799, 599), 0x001F);
    // The teardown's full shut-down releases the texture with the rest.
}

TEST_F(VideoConfig, LoadResetsTheFirstSixRowsAndSaveStoresNothing)
{
    // Row i gets i + 1, so none starts at 0 and a reset can be told from a row left alone. Row 6
    // holds 7, the value expected after both calls.
    for (int i = 0; i < kVideoSettingCount; ++i)
        VideoSettings[i].value = i + 1;
    WINMAIN_LoadVideoConfig();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(VideoSettings[i].value, 0) << i;
    EXPECT_EQ(VideoSettings[6].value, 7);

    WINMAIN_SaveVideoConfig();
    EXPECT_EQ(VideoSettings[6].value, 7);

    // The rows the display reads, as the settings screen shows them.
    EXPECT_STREQ(VideoSettings[0].caption, "RENDERING DRIVER ");
    ASSERT_EQ(VideoSettings[0].choiceCount, 2);
    EXPECT_STREQ(VideoSettings[0].choices[0], "Hardware");
    EXPECT_STREQ(VideoSettings[0].choices[1], "Software");
    EXPECT_STREQ(VideoSettings[1].caption, "SCREEN RESOLUTION ");
    // The order matters: a row's value is the index into this list, so 2 must stay 640x480 to
    // agree with the constants at the top.
    const char* const resolutions[] = {"1024x768", "800x600", "640x480", "512x384", "320x240"};
    ASSERT_EQ(VideoSettings[1].choiceCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(VideoSettings[1].choices[i], resolutions[i]) << i;
}

} // namespace
