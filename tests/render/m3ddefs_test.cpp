/*
 * Pins the data the render definitions start out with, and the member order that positional
 * viewport initialisers rely on.
 */
#include "render/m3ddefs.h"

#include <gtest/gtest.h>

TEST(M3dDefs, DefaultLight)
{
    const int16_t light[3][3] = {{0, 4096, 0}, {0, -4096, 0}, {0, 0, 4096}};
    const int16_t colour[3][3] = {{4096, 2304, 2048}, {2048, 3328, 2048}, {512, 4096, 2048}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(M3d_DefaultLight.LightMatrix[r][c], light[r][c]) << r << "," << c;
            EXPECT_EQ(M3d_DefaultLight.ColourMatrix[r][c], colour[r][c]) << r << "," << c;
        }
    EXPECT_EQ(M3d_DefaultLight.BackR, 512);
    EXPECT_EQ(M3d_DefaultLight.BackG, 512);
    EXPECT_EQ(M3d_DefaultLight.BackB, 512);
    // Both pointers are globals, so these checks hold only if nothing run earlier in the same
    // process has left one set.
    EXPECT_EQ(pCurrentCamera, nullptr);
    EXPECT_EQ(pCurrentViewport, nullptr);
}

// Swapping two fields in the header would still compile, so distinct values are used to expose it.
TEST(M3dDefs, ViewportInitialisesInFieldOrder)
{
    // The level loop's full-screen viewport is written as {512, 240, 0, 0, 10, 30000}.
    SViewport vp = {512, 240, 0, 0, 10, 30000, 3413, 0, 0, 0};
    EXPECT_EQ(vp.Right, 512);
    EXPECT_EQ(vp.Bottom, 240);
    EXPECT_EQ(vp.Left, 0);
    EXPECT_EQ(vp.Top, 0);
    EXPECT_EQ(vp.Near, 10);
    EXPECT_EQ(vp.Far, 30000);
    EXPECT_EQ(vp.Projection, 3413);
}
