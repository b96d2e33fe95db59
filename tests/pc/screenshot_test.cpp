// Screenshots and the 24-bit BMP writer, read back pixel for pixel.
#include <gtest/gtest.h>

#include "support/headless_display.h"
#include "support/reset.h"
#include "support/surface_pixels.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pchost.h"
#include "platform/window.h"
#include "support/bmpfile.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

// Each test gets its own folder, log and headless 320 by 240 display. TearDown runs before the
// members are destroyed, so the display is stopped while dir_ and reset_ still exist.
class Screenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        PCinit();
        // The display has to be up before D3DTEX_Init, and the tests use its lpBackBuffer and
        // lpDirectDraw7 directly.
        StartHeadlessDisplay(320, 240, false);
        D3DTEX_Init();
    }
    void TearDown() override { StopHeadlessDisplay(); }
    static void put(plat::Surface* s, int x, int y, uint16_t v) { SetSurfacePixel(s, x, y, v); }
    TempDir dir_;
    ResetScope reset_;
};

// An RGB565 pixel as the file shows it: each channel's bits at the top of its byte.
uint32_t rgb565AsFile(uint16_t p)
{
    // The low bits stay zero and are not filled by repeating the high ones. Green 63 becomes 252,
    // so 0x07E0 gives 0x00FC00 and white gives 0xF8FCF8.
    uint32_t r = uint32_t(p >> 11) << 3, g = uint32_t((p >> 5) & 63) << 2, b = uint32_t(p & 31) << 3;
    return r << 16 | g << 8 | b;
}

// Neighbouring pixels get different values, so a shifted, mirrored or swapped row shows up as
// mismatches. For example (1, 0) gives 212 and (0, 1) gives 7920; larger sums wrap to 16 bits.
uint16_t pattern(int x, int y) { return uint16_t(x * 211 + y * 7919 + (x ^ y)); }

TEST_F(Screenshot, AFlippedFrameIsSavedPixelForPixel)
{
    plat::Surface* back = lpBackBuffer;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            put(back, x, y, pattern(x, y));
    // Pure red, green and blue side by side reveal a wrong channel order, and their place in the
    // top row, with white in the last corner, reveals an image stored upside down.
    put(back, 0, 0, 0xF800);
    put(back, 1, 0, 0x07E0);
    put(back, 2, 0, 0x001F);
    put(back, 319, 239, 0xFFFF);
    // Nothing is drawn between the two calls, so the pixels written above must survive the start
    // of the scene and reach the screen with the flip.
    D3D_BeginScene();
    D3D_EndSceneAndFlip();

    D3D_ScreenShot();
    const std::string name = std::string(CurrentPath) + "/SCR00000.bmp";
    EXPECT_NE(TestLog().find("SCREENSHOT " + name + "\n"), std::string::npos) << TestLog();
    const fixture::Bytes file = dir_.read("SCR00000.bmp");
    fixture::Bmp24Read bmp = fixture::ReadBmp24(file);
    ASSERT_TRUE(bmp.ok);
    // 320 pixels of three bytes make 960 per row, which needs no padding. The 54 bytes in front
    // are the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(file.size(), 54u + 240u * 960u);
    EXPECT_EQ(bmp.fileSize, file.size());
    EXPECT_EQ(bmp.reserved, 0u);
    EXPECT_EQ(bmp.dataOffset, 54u);
    EXPECT_EQ(bmp.infoSize, 40u);
    EXPECT_EQ(bmp.width, 320);
    EXPECT_EQ(bmp.height, 240);
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bits, 24);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.imageSize, 240u * 960u);
    for (uint32_t w : bmp.trailing)
        EXPECT_EQ(w, 0u);

    EXPECT_EQ(bmp.at(0, 0), 0xF80000u);
    EXPECT_EQ(bmp.at(1, 0), 0x00FC00u);
    EXPECT_EQ(bmp.at(2, 0), 0x0000F8u);
    EXPECT_EQ(bmp.at(319, 239), 0xF8FCF8u);
    int wrong = 0;
    // Rows 0 and 239 are left out because they hold the four pixels set by hand. Mismatches are
    // counted so that a broken writer gives one failure, not thousands.
    for (int y = 1; y < 239; ++y)
        for (int x = 0; x < 320; ++x)
            wrong += bmp.at(x, y) != rgb565AsFile(pattern(x, y));
    EXPECT_EQ(wrong, 0);

    // The next shot takes the next free number.
    D3D_ScreenShot();
    EXPECT_TRUE(fixture::ReadBmp24(dir_.read("SCR00001.bmp")).ok);
}

TEST_F(Screenshot, TheFirstFreeNumberIsTaken)
{
    // Numbers 0, 1 and 5 are taken, so the shot must fill the gap at 2 and not go on from the
    // highest. The one-letter contents would show an overwritten file.
    dir_.write("SCR00000.bmp", "x");
    dir_.write("SCR00001.bmp", "x");
    dir_.write("SCR00005.bmp", "x");
    D3D_ScreenShot();
    EXPECT_TRUE(fixture::ReadBmp24(dir_.read("SCR00002.bmp")).ok);
    EXPECT_EQ(dir_.read("SCR00005.bmp"), "x");

    // Names are matched whatever their case on disk.
    dir_.write("scr00003.BMP", "x");
    // By now 0 to 3 are taken, the last under a name in other case, so the shot moves on to 4.
    D3D_ScreenShot();
    EXPECT_EQ(dir_.read("scr00003.BMP"), "x");
    EXPECT_TRUE(fixture::ReadBmp24(dir_.read("SCR00004.bmp")).ok);
}

// Odd widths pad their rows with zero bytes; a texture surface converts from
// its own masks; a size beyond the surface is cut to it.
TEST_F(Screenshot, TheWriterPadsRowsAndReadsTheSurfacesOwnFormat)
{
    // Five pixels take 15 bytes, so each row needs one padding byte to reach 16.
    plat::SurfaceDesc desc;
    desc.kind = plat::SurfaceKind::Texture;
    desc.width = 5;
    desc.height = 2;
    desc.format = plat::PixelFormat::ARGB1555;
    plat::Surface* s = nullptr;
    ASSERT_EQ(lpDirectDraw7->CreateSurface(desc, &s), plat::OK);
    // The top bit is alpha and must not reach the file: 0x8000 comes out black, and 0x7FFF is as
    // white as 0xFFFF. 0x0421 holds 1 in each channel, which becomes 8.
    const uint16_t px[2][5] = {{0xFC00, 0x7FFF, 0x83E0, 0x801F, 0x0000}, {0x0421, 0x8000, 0xFFFF, 0x7C00, 0x03E0}};
    const uint32_t want[2][5] = {{0xF80000, 0xF8F8F8, 0x00F800, 0x0000F8, 0x000000},
                                 {0x080808, 0x000000, 0xF8F8F8, 0xF80000, 0x00F800}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            put(s, x, y, px[y][x]);

    D3DTEX_SaveSurfaceAsBMP("odd.bmp", s, 5, 2);
    fixture::Bytes file = dir_.read("odd.bmp");
    fixture::Bmp24Read bmp = fixture::ReadBmp24(file);
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(file.size(), 54u + 2u * 16u);
    EXPECT_EQ(bmp.fileSize, 54u + 2u * 16u);
    EXPECT_EQ(bmp.imageSize, 32u);
    EXPECT_TRUE(bmp.paddingZero);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bmp.at(x, y), want[y][x]) << x << "," << y;

    // Asks for far more than the 5 by 2 surface holds. The header must carry the cut size, and the
    // last real pixel must still be in its place.
    D3DTEX_SaveSurfaceAsBMP("big.bmp", s, 640, 480);
    bmp = fixture::ReadBmp24(dir_.read("big.bmp"));
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.width, 5);
    EXPECT_EQ(bmp.height, 2);
    EXPECT_EQ(bmp.at(4, 1), 0x00F800u);

    // A file that cannot be made is logged and skipped.
    StartTestLog();
    // The log was restarted just above, so the comparison can demand this one message and nothing
    // else.
    D3DTEX_SaveSurfaceAsBMP("nofolder\\x.bmp", s, 5, 2);
    EXPECT_EQ(TestLog(), "SaveSurfaceAsBMP(): Problems creating: nofolder\\x.bmp...\r\n");
    // The test created this surface and has to release it itself, while the display is still up.
    s->Release();
}

} // namespace
