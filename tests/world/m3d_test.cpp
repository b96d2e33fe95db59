#include "world/m3d.h"

#include <gtest/gtest.h>

#include "base/matrix.h"
#include "pc/d3dinit.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

struct ScreenSize {
    int32_t w = ScreenWidth, h = ScreenHeight;
    ScreenSize(int width, int height)
    {
        ScreenWidth = width;
        ScreenHeight = height;
    }
    ~ScreenSize()
    {
        ScreenWidth = w;
        ScreenHeight = h;
    }
};

} // namespace

TEST(M3dSetup, PixelAspectFollowsTheDisplay)
{
    struct Case {
        int w, h, ax, ay;
    } cases[] = {{1280, 720, 5461, 4096}, {640, 480, 4096, 4096}, {512, 240, 6553, 4096}, {480, 640, 4096, 7281}};
    for (const Case& c : cases) {
        ScreenSize size(c.w, c.h);
        M3d_SetPixelAspect(1, 1);
        EXPECT_EQ(Xres, c.w);
        EXPECT_EQ(Yres, c.h);
        EXPECT_EQ(PixelAspectX, c.ax) << c.w << "x" << c.h;
        EXPECT_EQ(PixelAspectY, c.ay) << c.w << "x" << c.h;
    }
}

TEST(M3dSetup, FogRangeSetsTheShift)
{
    TempDir dir;
    StartTestLog();
    M3d_SetFog(0, 100, 8192);
    EXPECT_EQ(DpqShift, -1);
    EXPECT_EQ(DpqMin, 100);
    EXPECT_EQ(DpqMax, 8292);
    M3d_SetFog(0, 10, 1024);
    EXPECT_EQ(DpqShift, 2);
    EXPECT_EQ(LevelDpqShift, 2);
    EXPECT_EQ(LevelDpqMax, 1034);
    // A range of 0 or below would never reach 4096: refused, nothing changes.
    M3d_SetFog(0, 55, 0);
    M3d_SetFog(0, 55, -4096);
    EXPECT_EQ(DpqMin, 10);
    EXPECT_EQ(DpqShift, 2);
    EXPECT_NE(TestLog().find("M3d_SetFog: range 0 refused"), std::string::npos);
    M3d_SetFog(0, 0, 3000);
    EXPECT_NE(TestLog().find("Fogging range must be a power of two"), std::string::npos);
}

TEST(M3dSetup, InitSetsTheDefaults)
{
    ScreenSize size(640, 480);
    M3d_Init();
    EXPECT_EQ(DpqMin, 6000);
    EXPECT_EQ(DpqMax, 8048);
    EXPECT_EQ(DpqShift, 1);
    EXPECT_EQ(PixelAspectX, 4096);
    for (int k = 0; k < 64; k++)
        EXPECT_EQ(WibbleTables[0][k], 0);
    EXPECT_EQ(WibbleTables[15][16], (15 * rsin(1024)) >> 4);
    EXPECT_EQ(WibbleTables[3][48], (3 * rsin(3072)) >> 4);
    EXPECT_LT(WibbleTables[3][48], 0);
}
