/*
 * Checks the renderer's set-up arithmetic and the building of an object's matrix, by calling the
 * M3d functions and reading back the globals or the transform they leave; nothing is drawn. The
 * set-up tests share global state: screen size, pixel aspect, fog range and wibble tables. Only
 * the screen size is put back afterwards, so a test sets what it depends on before it reads a
 * result.
 */
#include "world/m3d.h"

#include <gtest/gtest.h>

#include "runtime/matrix.h"
#include "pc/d3dinit.h"
#include "world/skater/pelko.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

struct ScreenSize {
    // These initialisers run before the constructor body, so they hold the old size by the time
    // the body overwrites the globals; the destructor then restores it, even when an assertion
    // leaves the test early.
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
    // 4096 is 1.0, reached at 4:3. A wider screen raises x: 1280x720 gives 4096 x (1280 x 3) /
    // (720 x 4) = 5461. A narrower one raises y instead: 480x640 gives 4096 x 16 / 9 = 7281.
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
    // The shift scales the range to 4096: 8192 needs one halving, hence -1, and 1024 below needs
    // two doublings, hence 2. The far end is start plus range, 100 + 8192 = 8292.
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
    // Entry k holds the sine at k x 64, so the 64 entries span one turn of 4096; entry 16 is a
    // quarter turn, and entry 48 three quarters, where the sine is negative.
    EXPECT_EQ(WibbleTables[15][16], (15 * rsin(1024)) >> 4);
    EXPECT_EQ(WibbleTables[3][48], (3 * rsin(3072)) >> 4);
    EXPECT_LT(WibbleTables[3][48], 0);
}

TEST(M3dTransform, TheSkaterTakesItsOwnMatrixWithTheSecondColumnNegated)
{
    TempDir dir;
    GameHeapScope heap{dir};
    CPelko* skater = new CPelko;
    skater->mExtraFlags = EXTRAFLAGS_USEMATRIX;
    // Its angles would give another matrix: they are not read.
    skater->mAngles = CSVector(100, 200, 300);
    const int16_t own[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            skater->mMatrix.m[r][c] = own[r][c];
    skater->mMatrix.t[0] = 999; // the skater's own translation is not the object's
    // Positions carry 12 fraction bits: the extra 5 is dropped and x comes out as 10.
    skater->mPos = CVector(10 * 4096 + 5, -20 * 4096, 30 * 4096);

    struct Case {
        const char* name;
        bool scaled;
        int16_t expect[3][3];
    } cases[] = {
        {"plain", false, {{1, -2, 3}, {4, -5, 6}, {7, -8, 9}}},
        // Columns by x 2, y 1/2, z 1 (4096 = 1.0), after the negation.
        {"scaled", true, {{2, -1, 3}, {8, -3, 6}, {14, -4, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skater->mFlags = uint16_t(c.scaled ? skater->mFlags | ITEMFLAGS_SCALED : skater->mFlags & ~ITEMFLAGS_SCALED);
        skater->mScale = CSVector(8192, 2048, 4096);
        // Both cases build from the same mMatrix, so a build that negated it in place would fail
        // the second.
        M3d_BuildTransform(skater);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(skater->mTransform.m[r][k], c.expect[r][k]) << r << "," << k;
        EXPECT_EQ(skater->mTransform.t[0], 10);
        EXPECT_EQ(skater->mTransform.t[1], -20);
        EXPECT_EQ(skater->mTransform.t[2], 30);
    }

    // Without the flag the skater, like any object, turns by its angles; an
    // object that is no skater has no matrix of its own to take.
    MATRIX byAngles{};
    SVECTOR a{100, 200, 300, 0};
    RotMatrix(&a, &byAngles);
    CSuper* other = new CSuper;
    other->mExtraFlags = EXTRAFLAGS_USEMATRIX;
    other->mAngles = skater->mAngles;
    skater->mExtraFlags = 0;
    // The last case left the scaled flag set, and the reference matrix has no scale.
    skater->mFlags &= uint16_t(~ITEMFLAGS_SCALED);
    for (CSuper* s : {static_cast<CSuper*>(skater), other}) {
        M3d_BuildTransform(s);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(s->mTransform.m[r][k], byAngles.m[r][k]) << r << "," << k;
    }
    delete other;
    delete skater;
}
