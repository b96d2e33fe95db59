#include "platform/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace plat;

namespace {

constexpr uint16_t kSentinel = 0x1234;

// A small target with a depth buffer; colour starts at a sentinel value.
struct Canvas {
    int w, h;
    std::vector<uint16_t> color, depth;
    RasterTarget target;

    Canvas(int width, int height, int pitchPad = 3)
        : w(width), h(height), color(size_t((width + pitchPad) * height), kSentinel),
          depth(size_t((width + pitchPad) * height), 0)
    {
        target.color = color.data();
        target.colorPitch = (width + pitchPad) * 2;
        target.depth = depth.data();
        target.depthPitch = (width + pitchPad) * 2;
        target.width = width;
        target.height = height;
        target.viewport = Viewport{0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    }
    uint16_t& at(int x, int y) { return color[size_t(y * (target.colorPitch / 2) + x)]; }
    uint16_t& z(int x, int y) { return depth[size_t(y * (target.depthPitch / 2) + x)]; }
    void fill(uint16_t c)
    {
        for (auto& p : color)
            p = c;
    }
};

TLVertex V(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float z = 0.5f, float u = 0, float v = 0, float rhw = 1.0f)
{
    return TLVertex{x, y, z, rhw, diffuse, 0, u, v};
}

// States that draw the diffuse colour, no depth, no blending, no culling.
RasterState plainState()
{
    RasterState s;
    s.cullMode = CULL_NONE;
    s.zEnable = false;
    s.colorOp = TOP_SELECTARG2;
    s.colorArg2 = TA_DIFFUSE;
    s.alphaOp = TOP_SELECTARG2;
    s.alphaArg2 = TA_DIFFUSE;
    return s;
}

// Additive blending of a red of 8 (one step of the 5-bit red field): a pixel's
// red field then counts how often it was covered.
RasterState countingState()
{
    RasterState s = plainState();
    s.alphaBlendEnable = true;
    s.srcBlend = BLEND_ONE;
    s.destBlend = BLEND_ONE;
    return s;
}
constexpr uint32_t kCountColor = 0xFF080000;

int red5(uint16_t p) { return p >> 11; }
int green6(uint16_t p) { return (p >> 5) & 63; }
int blue5(uint16_t p) { return p & 31; }

void quad(Canvas& c, const RasterState& s, float x0, float y0, float x1, float y1, uint32_t diffuse, float z = 0.5f,
          const RasterTexture* tex = nullptr)
{
    TLVertex v[4] = {V(x0, y0, diffuse, z, 0, 0), V(x1, y0, diffuse, z, 1, 0), V(x1, y1, diffuse, z, 1, 1),
                     V(x0, y1, diffuse, z, 0, 1)};
    Raster_Draw(c.target, s, tex, PrimitiveType::TriangleFan, v, 4);
}

// Strict inside test of a convex polygon given clockwise on screen (y down):
// +1 inside, -1 outside, 0 on the boundary.
int classify(const std::vector<std::pair<double, double>>& poly, double px, double py)
{
    bool onEdge = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        auto [ax, ay] = poly[i];
        auto [bx, by] = poly[(i + 1) % poly.size()];
        double e = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (e < 0)
            return -1;
        if (e == 0)
            onEdge = true;
    }
    return onEdge ? 0 : 1;
}

} // namespace

TEST(RasterCoverage, FanOfAConvexPolygonCoversEveryInsidePixelExactlyOnce)
{
    // Vertices on the 1/16 grid so the snapped shape is the drawn shape; the
    // inner diagonals of the fan pass through many pixel centres.
    const std::vector<std::pair<double, double>> poly = {{2.5, 1.0},   {12.0, 2.5}, {18.5, 9.0},
                                                         {14.0, 17.5}, {4.0, 15.0}, {1.0, 8.5}};
    std::vector<TLVertex> v;
    for (auto [x, y] : poly)
        v.push_back(V(float(x), float(y), kCountColor));
    for (PrimitiveType type : {PrimitiveType::TriangleFan, PrimitiveType::TriangleList}) {
        Canvas c(24, 20);
        c.fill(0);
        if (type == PrimitiveType::TriangleFan) {
            Raster_Draw(c.target, countingState(), nullptr, type, v.data(), int(v.size()));
        } else {
            std::vector<TLVertex> list;
            for (size_t i = 1; i + 1 < v.size(); ++i) {
                list.push_back(v[0]);
                list.push_back(v[i]);
                list.push_back(v[i + 1]);
            }
            Raster_Draw(c.target, countingState(), nullptr, type, list.data(), int(list.size()));
        }
        int inside = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                int k = classify(poly, x + 0.5, y + 0.5);
                int covered = red5(c.at(x, y));
                if (k > 0) {
                    ++inside;
                    EXPECT_EQ(covered, 1) << "pixel " << x << "," << y;
                } else if (k < 0) {
                    EXPECT_EQ(covered, 0) << "pixel " << x << "," << y;
                } else {
                    EXPECT_LE(covered, 1) << "pixel " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 150);
    }
}

TEST(RasterCoverage, TopLeftRuleOnEdgesThroughPixelCentres)
{
    // A square from (0.5, 0.5) to (3.5, 2.5): its edges pass through pixel
    // centres. Left and top edges are in, right and bottom are out, so columns
    // 0..2 of rows 0..1 are covered.
    for (bool reversed : {false, true}) {
        Canvas c(6, 5);
        c.fill(0);
        TLVertex v[4] = {V(0.5f, 0.5f, kCountColor), V(3.5f, 0.5f, kCountColor), V(3.5f, 2.5f, kCountColor),
                         V(0.5f, 2.5f, kCountColor)};
        if (reversed)
            std::swap(v[1], v[3]);
        Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::TriangleFan, v, 4);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(red5(c.at(x, y)), (x <= 2 && y <= 1) ? 1 : 0) << x << "," << y << " rev " << reversed;
    }
}

TEST(RasterCoverage, LevelBottomEdgeOnRowCentresLeavesThatRowOutEvenRightOfTheViewport)
{
    // A narrow opaque triangle whose level bottom edge runs along row 3's
    // centres, so row 3 is out; its left edge puts rows 2 and 3 right of a
    // target six pixels wide. Only pixel (5, 1) is in: nothing lands on the
    // bottom row, past the viewport, or in the padding after each row.
    for (bool reversed : {false, true}) {
        Canvas c(6, 5, 2);
        c.fill(0);
        TLVertex v[3] = {V(8.5f, 3.5f), V(19.5f, 3.5f), V(4.6f, 1.3f)};
        if (reversed)
            std::swap(v[0], v[1]);
        Raster_Draw(c.target, plainState(), nullptr, PrimitiveType::TriangleList, v, 3);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.target.colorPitch / 2; ++x)
                EXPECT_EQ(c.at(x, y), (x == 5 && y == 1) ? 0xFFFF : 0) << x << "," << y << " rev " << reversed;
    }
}

TEST(RasterCoverage, StripCoversLikeTheSameTrianglesAndViewportClips)
{
    // Strip 0,1,2 / 1,2,3 / ... over a 8 x 4 band; viewport limits it to x 2..5, y 1..2.
    Canvas c(10, 6);
    c.fill(0);
    c.target.viewport = Viewport{2, 1, 4, 2, 0.0f, 1.0f};
    TLVertex v[6] = {V(0, 0, kCountColor), V(0, 4, kCountColor), V(4, 0, kCountColor),
                     V(4, 4, kCountColor), V(8, 0, kCountColor), V(8, 4, kCountColor)};
    Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::TriangleStrip, v, 6);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            EXPECT_EQ(red5(c.at(x, y)), (x >= 2 && x < 6 && y >= 1 && y < 3) ? 1 : 0) << x << "," << y;
}

TEST(RasterCoverage, HugeAndInvalidCoordinatesAreSafe)
{
    Canvas c(8, 8);
    c.fill(0);
    // A triangle far larger than the screen still covers all of it once.
    TLVertex big[3] = {V(-1.0e7f, -1.0e7f, kCountColor), V(3.0e7f, -1.0e7f, kCountColor),
                       V(-1.0e7f, 3.0e7f, kCountColor)};
    Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::TriangleList, big, 3);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            ASSERT_EQ(red5(c.at(x, y)), 1) << x << "," << y;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TLVertex bad[6] = {V(nan, 0, kCountColor), V(8, 0, kCountColor),   V(0, 8, kCountColor),
                       V(0, 0, kCountColor),   V(inf, 0, kCountColor), V(0, 8, kCountColor)};
    Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::TriangleList, bad, 6);
    TLVertex badLine[2] = {V(0, 0, kCountColor), V(nan, 4, kCountColor)};
    Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::LineList, badLine, 2);
    TLVertex farLine[2] = {V(-1.0e9f, 3.5f, kCountColor), V(1.0e9f, 3.5f, kCountColor)};
    Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::LineList, farLine, 2);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            EXPECT_EQ(red5(c.at(x, y)), y == 3 ? 2 : 1) << x << "," << y;
}

TEST(RasterCull, WindingAgainstCullMode)
{
    // (0,0) (8,0) (0,8) runs clockwise on a y-down screen.
    struct Case {
        CullMode mode;
        bool clockwise;
        bool drawn;
    } cases[] = {
        {CULL_NONE, true, true}, {CULL_NONE, false, true}, {CULL_CW, true, false},
        {CULL_CW, false, true},  {CULL_CCW, true, true},   {CULL_CCW, false, false},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        RasterState s = plainState();
        s.cullMode = k.mode;
        TLVertex v[3] = {V(0, 0, 0xFFFF0000), V(8, 0, 0xFFFF0000), V(0, 8, 0xFFFF0000)};
        if (!k.clockwise)
            std::swap(v[1], v[2]);
        Raster_Draw(c.target, s, nullptr, PrimitiveType::TriangleList, v, 3);
        EXPECT_EQ(c.at(1, 1), k.drawn ? 0xF800 : kSentinel) << int(k.mode) << " cw " << k.clockwise;
    }
}

TEST(RasterShading, FlatTakesEachTrianglesFirstVertex)
{
    // Quad as a fan: triangle 0 is (v0, v1, v2), triangle 1 (v0, v2, v3);
    // flat colours come from v1 and v2. As a list, from v0 and v3.
    const uint32_t c0 = 0xFFFF0000, c1 = 0xFF00FF00, c2 = 0xFF0000FF, c3 = 0xFFFFFFFF;
    RasterState s = plainState();
    s.shadeMode = SHADE_FLAT;
    {
        Canvas c(8, 8);
        TLVertex v[4] = {V(0, 0, c0), V(8, 0, c1), V(8, 8, c2), V(0, 8, c3)};
        Raster_Draw(c.target, s, nullptr, PrimitiveType::TriangleFan, v, 4);
        EXPECT_EQ(c.at(6, 1), 0x07E0); // upper-right triangle: v1 green
        EXPECT_EQ(c.at(1, 6), 0x001F); // lower-left triangle: v2 blue
    }
    {
        Canvas c(8, 8);
        TLVertex v[6] = {V(0, 0, c0), V(8, 0, c1), V(8, 8, c2), V(0, 8, c3), V(0, 0, c1), V(8, 8, c2)};
        Raster_Draw(c.target, s, nullptr, PrimitiveType::TriangleList, v, 6);
        EXPECT_EQ(c.at(6, 1), 0xF800);
        EXPECT_EQ(c.at(1, 6), 0xFFFF);
    }
}

TEST(RasterShading, GouraudInterpolatesAtPixelCentres)
{
    // Red 0 at x = 0 and 240 at x = 16: 15 x (x + 0.5) at pixel x; green 0 at
    // y = 0 and 160 at y = 16: 10 x (y + 0.5). Fields are the 8-bit values >> 3 (>> 2 green).
    Canvas c(16, 16);
    TLVertex v[4] = {V(0, 0, 0xFF000000), V(16, 0, 0xFFF00000), V(16, 16, 0xFFF0A000), V(0, 16, 0xFF00A000)};
    Raster_Draw(c.target, plainState(), nullptr, PrimitiveType::TriangleFan, v, 4);
    struct Probe {
        int x, y, r5, g6;
    } probes[] = {
        {1, 0, 2, 1},    // 22.5, 5
        {5, 2, 10, 6},   // 82.5, 25
        {10, 9, 19, 23}, // 157.5, 95
        {15, 15, 29, 38} // 232.5, 155
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(red5(c.at(p.x, p.y)), p.r5) << p.x << "," << p.y;
        EXPECT_EQ(green6(c.at(p.x, p.y)), p.g6) << p.x << "," << p.y;
        EXPECT_EQ(blue5(c.at(p.x, p.y)), 0);
    }
}

namespace {

// A 16 x 1 ARGB1555 texture whose texel i has red field i.
struct RampTexture {
    std::vector<uint16_t> px;
    RasterTexture tex;
    RampTexture()
    {
        for (int i = 0; i < 16; ++i)
            px.push_back(uint16_t(0x8000 | (i << 10)));
        tex.pixels = px.data();
        tex.pitch = 32;
        tex.width = 16;
        tex.height = 1;
        tex.format = PixelFormat::ARGB1555;
    }
};

RasterState textureState()
{
    RasterState s = plainState();
    s.colorOp = TOP_SELECTARG1;
    s.colorArg1 = TA_TEXTURE;
    s.alphaOp = TOP_SELECTARG1;
    s.alphaArg1 = TA_TEXTURE;
    return s;
}

} // namespace

TEST(RasterTexture, PerspectiveCorrectThroughRhw)
{
    // u runs 0..1 across 16 pixels, rhw 1.0 on the left and 0.25 on the right.
    // At centre xc: rhw = 1 - 0.75 xc / 16, u = (0.25 xc / 16) / rhw; the texel
    // is floor(16 u): xc 0.5 -> 0.008 -> 0; 8.5 -> 0.2208 -> 3; 12.5 -> 0.4717 -> 7;
    // 15.5 -> 0.8857 -> 14. Affine mapping would give texel x at pixel x.
    RampTexture ramp;
    Canvas c(16, 4);
    TLVertex v[4] = {V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1.0f), V(16, 0, 0xFFFFFFFF, 0.5f, 1, 0, 0.25f),
                     V(16, 4, 0xFFFFFFFF, 0.5f, 1, 1, 0.25f), V(0, 4, 0xFFFFFFFF, 0.5f, 0, 1, 1.0f)};
    Raster_Draw(c.target, textureState(), &ramp.tex, PrimitiveType::TriangleFan, v, 4);
    // Texel red field i expands to 8-bit (i << 3) | (i >> 2) and packs back to i.
    EXPECT_EQ(red5(c.at(0, 1)), 0);
    EXPECT_EQ(red5(c.at(8, 1)), 3);
    EXPECT_EQ(red5(c.at(12, 2)), 7);
    EXPECT_EQ(red5(c.at(15, 3)), 14);

    // Equal rhw everywhere: affine, texel x at pixel x.
    Canvas d(16, 4);
    quad(d, textureState(), 0, 0, 16, 4, 0xFFFFFFFF, 0.5f, &ramp.tex);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(red5(d.at(x, 2)), x);
}

TEST(RasterTexture, FilteringAndAddressing)
{
    // Texture: black texel then white texel (RGB565), mapped u 0..1 over 8 pixels.
    // Texel coordinate at pixel x: (x + 0.5) / 4 - 0.5.
    //  x = 3: 0.375 -> 96/256 of white: (255*96*256 + 32768) >> 16 = 96.
    //  x = 0: -0.375 -> taps -1 and 0, weight 160/256 toward texel 0 (black);
    //         wrapping texel -1 is white: again 96; clamping it is texel 0: 0.
    // Point sampling takes floor(2u): x = 3 -> texel 0, x = 4 -> texel 1.
    std::vector<uint16_t> px = {0x0000, 0xFFFF};
    RasterTexture tex;
    tex.pixels = px.data();
    tex.pitch = 4;
    tex.width = 2;
    tex.height = 1;
    tex.format = PixelFormat::RGB565;
    const uint16_t grey96 = uint16_t((96 >> 3) << 11 | (96 >> 2) << 5 | (96 >> 3));
    struct Case {
        TextureFilter filter;
        TextureAddress address;
        int x;
        uint16_t expected;
    } cases[] = {
        {TFILTER_LINEAR, TADDRESS_WRAP, 3, grey96},  {TFILTER_LINEAR, TADDRESS_WRAP, 0, grey96},
        {TFILTER_LINEAR, TADDRESS_CLAMP, 0, 0x0000}, {TFILTER_LINEAR, TADDRESS_CLAMP, 7, 0xFFFF},
        {TFILTER_POINT, TADDRESS_WRAP, 3, 0x0000},   {TFILTER_POINT, TADDRESS_WRAP, 4, 0xFFFF},
    };
    for (const Case& k : cases) {
        Canvas c(8, 2);
        RasterState s = textureState();
        s.magFilter = s.minFilter = k.filter;
        s.addressMode = k.address;
        quad(c, s, 0, 0, 8, 2, 0xFFFFFFFF, 0.5f, &tex);
        EXPECT_EQ(c.at(k.x, 1), k.expected)
            << "filter " << int(k.filter) << " address " << int(k.address) << " x " << k.x;
    }
}

TEST(RasterTexture, BilinearInsideTheTextureWeighsAllFourTexels)
{
    // 2 x 2 RGB565 texture over 8 x 8 pixels: black, red / green, blue. Each
    // row carries a white texel past its end and a white row follows, so a
    // read beyond the 2 x 2 texels shows. Texel coordinate at pixel x:
    // (x + 0.5) / 4 - 0.5, so pixels 2..5 sit between the four texel centres
    // with weights 32, 96, 160, 224 (/256) toward the second texel.
    // red = 255 wx (256 - wy), green = 255 (256 - wx) wy, blue = 255 wx wy,
    // each (+ 32768) >> 16:
    //   (2,2) wx 32 wy 32:    28,  28,   4 -> 0x18E0
    //   (3,4) wx 96 wy 160:   36, 100,  60 -> 0x2327
    //   (5,5) wx 224 wy 224:  28,  28, 195 -> 0x18F8
    //   (4,2) wx 160 wy 32:  139,  12,  20 -> 0x8862
    //   (2,5) wx 32 wy 224:    4, 195,  28 -> 0x0603
    //   (5,3) wx 224 wy 96:  139,  12,  84 -> 0x886A
    // Every address mode leaves texels inside the texture as they are.
    std::vector<uint16_t> px = {0x0000, 0xF800, 0xFFFF, 0x07E0, 0x001F, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    RasterTexture tex{px.data(), 6, 2, 2, PixelFormat::RGB565, false, 0};
    struct Probe {
        int x, y;
        uint16_t expected;
    } probes[] = {{2, 2, 0x18E0}, {3, 4, 0x2327}, {5, 5, 0x18F8}, {4, 2, 0x8862}, {2, 5, 0x0603}, {5, 3, 0x886A}};
    for (TextureAddress address : {TADDRESS_CLAMP, TADDRESS_WRAP, TADDRESS_MIRROR}) {
        for (PrimitiveType type : {PrimitiveType::TriangleFan, PrimitiveType::TriangleStrip}) {
            Canvas c(8, 8);
            RasterState s = textureState();
            s.magFilter = s.minFilter = TFILTER_LINEAR;
            s.addressMode = address;
            // The same quad as a fan and as a strip: the split runs the other way.
            TLVertex fan[4] = {V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(8, 0, 0xFFFFFFFF, 0.5f, 1, 0),
                               V(8, 8, 0xFFFFFFFF, 0.5f, 1, 1), V(0, 8, 0xFFFFFFFF, 0.5f, 0, 1)};
            TLVertex strip[4] = {fan[0], fan[1], fan[3], fan[2]};
            Raster_Draw(c.target, s, &tex, type, type == PrimitiveType::TriangleFan ? fan : strip, 4);
            for (const Probe& p : probes)
                EXPECT_EQ(c.at(p.x, p.y), p.expected)
                    << "address " << int(address) << " type " << int(type) << " at " << p.x << "," << p.y;
        }
    }
}

TEST(RasterTexture, BilinearOnLongRowsOfTheGamesStates)
{
    // The game's states (texture times diffuse, alpha blending) on a 1555
    // texture: 4 x 4 texels, white round black, red / green, blue in the
    // middle, over 32 x 32 pixels with u and v from 0.25 to 0.75, so every
    // tap of every pixel lies inside the texture. Texel coordinate at pixel
    // x: 0.5 + (x + 0.5) / 16; pixels 8..23 fall between the middle four
    // texel centres with weight 256 * fraction toward the second one, the
    // same sums as above:
    //   (12,12) wx 72 wy 72:    52,  52,  20 -> 0x31A2
    //   (20,8)  wx 200 wy 8:   193,   2,   6 -> 0xC000
    //   (8,20)  wx 8 wy 200:     2, 193,   6 -> 0x0600
    //   (23,23) wx 248 wy 248:   8,   8, 239 -> 0x085D
    //   (16,9)  wx 136 wy 24:  123,  11,  13 -> 0x7841
    // Opaque texels and diffuse: the blend leaves the texel colour.
    const uint16_t W = 0xFFFF, K = 0x8000, R = 0xFC00, G = 0x83E0, B = 0x801F;
    std::vector<uint16_t> px = {W, W, W, W, W, K, R, W, W, G, B, W, W, W, W, W};
    RasterTexture tex{px.data(), 8, 4, 4, PixelFormat::ARGB1555, false, 0};
    struct Probe {
        int x, y;
        uint16_t expected;
    } probes[] = {{12, 12, 0x31A2}, {20, 8, 0xC000}, {8, 20, 0x0600}, {23, 23, 0x085D}, {16, 9, 0x7841}};
    RasterState s;
    s.cullMode = CULL_NONE;
    s.zEnable = false;
    s.alphaBlendEnable = true;
    s.srcBlend = BLEND_SRCALPHA;
    s.destBlend = BLEND_INVSRCALPHA;
    s.colorOp = s.alphaOp = TOP_MODULATE;
    s.colorArg1 = s.alphaArg1 = TA_TEXTURE;
    s.colorArg2 = s.alphaArg2 = TA_DIFFUSE;
    s.magFilter = s.minFilter = TFILTER_LINEAR;
    // Every span width and build the processor has, and the scalar spans.
    for (const int mode : {0, 1, 2, 3}) {
        const bool vector = Raster_UseVectorSpans(mode > 0), wide = Raster_UseWideSpans(mode > 1),
                   avx512 = Raster_UseAvx512Spans(mode > 2);
        Canvas c(32, 32);
        TLVertex v[4] = {V(0, 0, 0xFFFFFFFF, 0.5f, 0.25f, 0.25f), V(32, 0, 0xFFFFFFFF, 0.5f, 0.75f, 0.25f),
                         V(32, 32, 0xFFFFFFFF, 0.5f, 0.75f, 0.75f), V(0, 32, 0xFFFFFFFF, 0.5f, 0.25f, 0.75f)};
        Raster_Draw(c.target, s, &tex, PrimitiveType::TriangleFan, v, 4);
        for (const Probe& p : probes)
            EXPECT_EQ(c.at(p.x, p.y), p.expected) << "mode " << mode << " at " << p.x << "," << p.y;
        Raster_UseVectorSpans(vector);
        Raster_UseWideSpans(wide);
        Raster_UseAvx512Spans(avx512);
    }
}

TEST(RasterTexture, MagnifyAndMinifyChooseTheirFilter)
{
    // Same 2-texel texture. Over 8 pixels it is magnified (linear: grey at x 3);
    // u 0..8 over 8 pixels is minified (point: texel floor(2u) & 1 = 1 at x 0,
    // u = 1/16 -> 2u = 0.125 -> texel 0).
    std::vector<uint16_t> px = {0x0000, 0xFFFF};
    RasterTexture tex{px.data(), 4, 2, 1, PixelFormat::RGB565, false, 0};
    RasterState s = textureState();
    s.magFilter = TFILTER_LINEAR;
    s.minFilter = TFILTER_POINT;
    Canvas c(8, 2);
    quad(c, s, 0, 0, 8, 2, 0xFFFFFFFF, 0.5f, &tex);
    EXPECT_NE(c.at(3, 0), 0x0000);
    EXPECT_NE(c.at(3, 0), 0xFFFF);

    Canvas d(8, 2);
    TLVertex v[4] = {V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(8, 0, 0xFFFFFFFF, 0.5f, 8, 0), V(8, 2, 0xFFFFFFFF, 0.5f, 8, 1),
                     V(0, 2, 0xFFFFFFFF, 0.5f, 0, 1)};
    Raster_Draw(d.target, s, &tex, PrimitiveType::TriangleFan, v, 4);
    // u at pixel x = 8 (x + 0.5) / 8 = x + 0.5; 2u = 2x + 1: always texel 1 (white).
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(d.at(x, 0), 0xFFFF) << x;
}

TEST(RasterCombine, OperationsAndBlendFactors)
{
    // ARGB4444 texel 0x8FC4: alpha 8 -> 136, red 15 -> 255, green 12 -> 204, blue 4 -> 68.
    // Expected 565 values worked out by hand (x / 255 products rounded, fields truncated).
    std::vector<uint16_t> px = {0x8FC4};
    RasterTexture tex{px.data(), 2, 1, 1, PixelFormat::ARGB4444, false, 0};
    struct Case {
        const char* name;
        TextureOp colorOp, alphaOp;
        bool blend;
        Blend src, dst;
        uint32_t diffuse;
        uint16_t before;
        uint16_t expected;
    } cases[] = {
        // texel colour: 255, 204, 68 -> 31, 51, 8
        {"select texture", TOP_SELECTARG1, TOP_SELECTARG1, false, BLEND_ONE, BLEND_ZERO, 0xFF000000, 0,
         uint16_t(31 << 11 | 51 << 5 | 8)},
        {"select diffuse", TOP_SELECTARG2, TOP_SELECTARG2, false, BLEND_ONE, BLEND_ZERO, 0xFF00FF00, 0, 0x07E0},
        // x 128/255: 255 -> 128, 204 -> 102, 68 -> 34 -> fields 16, 25, 4
        {"modulate", TOP_MODULATE, TOP_SELECTARG2, false, BLEND_ONE, BLEND_ZERO, 0xFF808080, 0,
         uint16_t(16 << 11 | 25 << 5 | 4)},
        // white diffuse at alpha 128 over black: 128 each -> 16, 32, 16
        {"src alpha over black", TOP_SELECTARG2, TOP_SELECTARG2, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0x80FFFFFF,
         0x0000, 0x8410},
        // 64 + (16,32,16 expanded = 132,130,132) = 196, 194, 196 -> 24, 48, 24
        {"add", TOP_SELECTARG2, TOP_SELECTARG2, true, BLEND_ONE, BLEND_ONE, 0xFF404040, 0x8410, 0xC618},
        // screen white x (1 - source (255, 0, 128)): 0, 255, 127 -> 0, 63, 15
        {"subtract by inverse source colour", TOP_SELECTARG2, TOP_SELECTARG2, true, BLEND_ZERO, BLEND_INVSRCCOLOR,
         0xFFFF0080, 0xFFFF, 0x07EF},
        // texture colour at texel alpha 136 x diffuse alpha 255 over black:
        // 255 -> 136, 204 -> 109, 68 -> 36 -> 17, 27, 4
        {"texture alpha modulated", TOP_SELECTARG1, TOP_MODULATE, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0xFFFFFFFF,
         0x0000, uint16_t(17 << 11 | 27 << 5 | 4)},
        // diffuse alpha 128 halves that again: 136 x 128 / 255 = 68: 255 -> 68, 204 -> 54, 68 -> 18
        {"texture alpha x diffuse alpha", TOP_SELECTARG1, TOP_MODULATE, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA,
         0x80FFFFFF, 0x0000, uint16_t(8 << 11 | 13 << 5 | 2)},
        {"blending off ignores alpha", TOP_SELECTARG1, TOP_MODULATE, false, BLEND_SRCALPHA, BLEND_INVSRCALPHA,
         0x80FFFFFF, 0x0000, uint16_t(31 << 11 | 51 << 5 | 8)},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4);
        c.fill(k.before);
        RasterState s = plainState();
        s.colorOp = k.colorOp;
        s.colorArg1 = TA_TEXTURE;
        s.colorArg2 = TA_DIFFUSE;
        s.alphaOp = k.alphaOp;
        s.alphaArg1 = TA_TEXTURE;
        s.alphaArg2 = TA_DIFFUSE;
        s.alphaBlendEnable = k.blend;
        s.srcBlend = k.src;
        s.destBlend = k.dst;
        quad(c, s, 0, 0, 4, 4, k.diffuse, 0.5f, &tex);
        EXPECT_EQ(c.at(2, 2), k.expected) << k.name;
    }
}

TEST(RasterCombine, MissingTextureReadsAsOpaqueWhite)
{
    Canvas c(4, 4);
    RasterState s = plainState();
    s.colorOp = TOP_MODULATE;
    s.colorArg1 = TA_TEXTURE;
    s.colorArg2 = TA_DIFFUSE;
    quad(c, s, 0, 0, 4, 4, 0xFF00FF00);
    EXPECT_EQ(c.at(1, 1), 0x07E0);
}

TEST(RasterColorKey, TransparentAndKeyedTexelsAreDiscardedOnlyWhenEnabled)
{
    // Left texel transparent (ARGB1555 alpha 0, colour red), right texel opaque blue.
    std::vector<uint16_t> px1555 = {0x7C00, 0x801F};
    // RGB565 with a key colour: left texel is the key (green), right white.
    std::vector<uint16_t> px565 = {0x07E0, 0xFFFF};
    RasterTexture tex1555{px1555.data(), 4, 2, 1, PixelFormat::ARGB1555, false, 0};
    RasterTexture tex565{px565.data(), 4, 2, 1, PixelFormat::RGB565, true, 0x07E0};
    struct Case {
        RasterTexture* tex;
        bool keyEnable;
        uint16_t left, right;
    } cases[] = {
        {&tex1555, true, kSentinel, 0x001F},
        {&tex1555, false, 0xF800, 0x001F},
        {&tex565, true, kSentinel, 0xFFFF},
        {&tex565, false, 0x07E0, 0xFFFF},
    };
    for (const Case& k : cases) {
        Canvas c(4, 2);
        RasterState s = textureState();
        s.zEnable = true;
        s.zFunc = CMP_GREATEREQUAL;
        s.colorKeyEnable = k.keyEnable;
        quad(c, s, 0, 0, 4, 2, 0xFFFFFFFF, 0.75f, k.tex);
        EXPECT_EQ(c.at(0, 0), k.left) << "key " << k.keyEnable;
        EXPECT_EQ(c.at(3, 0), k.right) << "key " << k.keyEnable;
        // Discarded texels leave the depth alone too.
        EXPECT_EQ(c.z(0, 0), k.left == kSentinel ? 0 : Raster_DepthFromZ(0.75f));
    }
}

TEST(RasterDepth, GreaterEqualKeepsTheNearestAndWritesOnlyWhenAsked)
{
    // Depth grows toward the viewer; cleared to 0.0.
    RasterState s = plainState();
    s.zEnable = true;
    s.zFunc = CMP_GREATEREQUAL;
    {
        Canvas c(4, 4);
        quad(c, s, 0, 0, 4, 4, 0xFFFF0000, 0.8f); // near, red
        quad(c, s, 0, 0, 4, 4, 0xFF00FF00, 0.4f); // far, green: hidden
        EXPECT_EQ(c.at(1, 1), 0xF800);
        quad(c, s, 0, 0, 4, 4, 0xFF0000FF, 0.8f); // same depth passes
        EXPECT_EQ(c.at(1, 1), 0x001F);
        EXPECT_EQ(c.z(1, 1), Raster_DepthFromZ(0.8f));
    }
    {
        Canvas c(4, 4);
        RasterState noWrite = s;
        noWrite.zWriteEnable = false;
        quad(c, noWrite, 0, 0, 4, 4, 0xFFFF0000, 0.8f);
        EXPECT_EQ(c.z(1, 1), 0);
        quad(c, s, 0, 0, 4, 4, 0xFF00FF00, 0.4f); // nothing stored, so it passes
        EXPECT_EQ(c.at(1, 1), 0x07E0);
    }
    {
        // Depth test off: drawn regardless, depth untouched.
        Canvas c(4, 4);
        quad(c, s, 0, 0, 4, 4, 0xFFFF0000, 0.8f);
        RasterState off = s;
        off.zEnable = false;
        quad(c, off, 0, 0, 4, 4, 0xFF00FF00, 0.1f);
        EXPECT_EQ(c.at(1, 1), 0x07E0);
        EXPECT_EQ(c.z(1, 1), Raster_DepthFromZ(0.8f));
    }
    {
        // No depth buffer: no test.
        Canvas c(4, 4);
        c.target.depth = nullptr;
        quad(c, s, 0, 0, 4, 4, 0xFFFF0000, 0.8f);
        quad(c, s, 0, 0, 4, 4, 0xFF00FF00, 0.4f);
        EXPECT_EQ(c.at(1, 1), 0x07E0);
    }
}

TEST(RasterDepth, EveryCompareFunction)
{
    struct Case {
        CmpFunc f;
        bool less, equal, greater; // incoming compared with stored
    } cases[] = {
        {CMP_NEVER, false, false, false},      {CMP_LESS, true, false, false},    {CMP_EQUAL, false, true, false},
        {CMP_LESSEQUAL, true, true, false},    {CMP_GREATER, false, false, true}, {CMP_NOTEQUAL, true, false, true},
        {CMP_GREATEREQUAL, false, true, true}, {CMP_ALWAYS, true, true, true},
    };
    for (const Case& k : cases) {
        const float incoming[3] = {0.25f, 0.5f, 0.75f};
        const bool expect[3] = {k.less, k.equal, k.greater};
        for (int i = 0; i < 3; ++i) {
            Canvas c(2, 2);
            for (auto& d : c.depth)
                d = Raster_DepthFromZ(0.5f);
            RasterState s = plainState();
            s.zEnable = true;
            s.zFunc = k.f;
            quad(c, s, 0, 0, 2, 2, 0xFFFFFFFF, incoming[i]);
            EXPECT_EQ(c.at(0, 0), expect[i] ? 0xFFFF : kSentinel) << "func " << int(k.f) << " case " << i;
        }
    }
}

TEST(RasterDepth, ValuesOfZ)
{
    EXPECT_EQ(Raster_DepthFromZ(0.0f), 0);
    EXPECT_EQ(Raster_DepthFromZ(-1.0f), 0);
    EXPECT_EQ(Raster_DepthFromZ(0.5f), 32768); // 32767.5 rounded up
    EXPECT_EQ(Raster_DepthFromZ(1.0f), 65535);
    EXPECT_EQ(Raster_DepthFromZ(7.0f), 65535);
    EXPECT_EQ(Raster_DepthFromZ(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(RasterLines, PixelsAlongTheMajorAxisWithoutTheLastOne)
{
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {"horizontal", 1.5f, 2.5f, 6.5f, 2.5f, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"horizontal reversed", 6.5f, 2.5f, 1.5f, 2.5f, {{6, 2}, {5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"vertical", 3.5f, 0.5f, 3.5f, 4.5f, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        // slope 1/2: y at centre x + 0.5 is 1 + (x + 0.5 - 0) / 2
        {"shallow", 0.0f, 1.0f, 8.0f, 5.0f, {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}}},
        {"steep", 1.0f, 0.0f, 3.0f, 4.0f, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {"zero length", 2.0f, 2.0f, 2.0f, 2.0f, {}},
    };
    for (const Case& k : cases) {
        Canvas c(10, 7);
        c.fill(0);
        TLVertex v[2] = {V(k.x0, k.y0, kCountColor), V(k.x1, k.y1, kCountColor)};
        Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::LineList, v, 2);
        std::vector<std::vector<int>> want(7, std::vector<int>(10, 0));
        for (auto [x, y] : k.pixels)
            want[size_t(y)][size_t(x)] = 1;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(red5(c.at(x, y)), want[size_t(y)][size_t(x)]) << k.name << " " << x << "," << y;
    }
}

TEST(RasterLines, ClosedStripTouchesEachPixelOnceAndGouraudRuns)
{
    Canvas c(10, 10);
    c.fill(0);
    TLVertex v[5] = {V(1.5f, 1.5f, kCountColor), V(6.5f, 1.5f, kCountColor), V(6.5f, 6.5f, kCountColor),
                     V(1.5f, 6.5f, kCountColor), V(1.5f, 1.5f, kCountColor)};
    Raster_Draw(c.target, countingState(), nullptr, PrimitiveType::LineStrip, v, 5);
    int touched = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_LE(red5(c.at(x, y)), 1) << x << "," << y;
            touched += red5(c.at(x, y));
        }
    EXPECT_EQ(touched, 20); // four sides of 5 pixels each

    // Gouraud line: red 0 at x 0 to 240 at x 16: 15 (x + 0.5) at pixel x.
    Canvas g(16, 2);
    TLVertex line[2] = {V(0, 0.5f, 0xFF000000), V(16, 0.5f, 0xFFF00000)};
    Raster_Draw(g.target, plainState(), nullptr, PrimitiveType::LineList, line, 2);
    EXPECT_EQ(red5(g.at(1, 0)), 2);
    EXPECT_EQ(red5(g.at(5, 0)), 10);
    EXPECT_EQ(red5(g.at(15, 0)), 29);
    // Flat line: the first vertex's colour throughout.
    RasterState flat = plainState();
    flat.shadeMode = SHADE_FLAT;
    Raster_Draw(g.target, flat, nullptr, PrimitiveType::LineList, line, 2);
    EXPECT_EQ(g.at(15, 0), 0x0000);
}

TEST(RasterClear, RectanglesAreLimitedToTheViewport)
{
    Canvas c(8, 6);
    for (auto& d : c.depth)
        d = 7;
    c.target.viewport = Viewport{1, 1, 5, 4, 0.0f, 1.0f};
    RasterRect r{3, 0, 20, 3};
    Raster_Clear(c.target, &r, 1, RASTER_CLEAR_TARGET | RASTER_CLEAR_ZBUFFER, 0xFF00FF00, 0.0f);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool in = x >= 3 && x < 6 && y >= 1 && y < 3;
            EXPECT_EQ(c.at(x, y), in ? 0x07E0 : kSentinel) << x << "," << y;
            EXPECT_EQ(c.z(x, y), in ? 0 : 7) << x << "," << y;
        }
    Raster_Clear(c.target, nullptr, 0, RASTER_CLEAR_TARGET, 0xFF102030, 1.0f);
    EXPECT_EQ(c.at(1, 1), Raster_PackRGB565(0xFF102030));
    EXPECT_EQ(c.at(0, 0), kSentinel);
    EXPECT_EQ(c.z(1, 1), 7);
    // 0x10, 0x20, 0x30 -> fields 2, 8, 6
    EXPECT_EQ(Raster_PackRGB565(0xFF102030), uint16_t(2 << 11 | 8 << 5 | 6));
}

TEST(RasterState, BuiltFromTheDeviceStateArrays)
{
    uint32_t rs[uint32_t(RenderState::Count)] = {};
    uint32_t ts[uint32_t(TextureStageState::Count)] = {};
    rs[uint32_t(RenderState::CullMode)] = CULL_NONE;
    rs[uint32_t(RenderState::ShadeMode)] = SHADE_FLAT;
    rs[uint32_t(RenderState::ZEnable)] = 1;
    rs[uint32_t(RenderState::ZWriteEnable)] = 0;
    rs[uint32_t(RenderState::ZFunc)] = CMP_GREATEREQUAL;
    rs[uint32_t(RenderState::AlphaBlendEnable)] = 1;
    rs[uint32_t(RenderState::SrcBlend)] = BLEND_SRCALPHA;
    rs[uint32_t(RenderState::DestBlend)] = BLEND_INVSRCALPHA;
    rs[uint32_t(RenderState::ColorKeyEnable)] = 1;
    ts[uint32_t(TextureStageState::ColorOp)] = TOP_MODULATE;
    ts[uint32_t(TextureStageState::ColorArg1)] = TA_TEXTURE;
    ts[uint32_t(TextureStageState::ColorArg2)] = TA_DIFFUSE;
    ts[uint32_t(TextureStageState::AlphaOp)] = TOP_SELECTARG2;
    ts[uint32_t(TextureStageState::AlphaArg1)] = TA_TEXTURE;
    ts[uint32_t(TextureStageState::AlphaArg2)] = TA_DIFFUSE;
    ts[uint32_t(TextureStageState::AddressMode)] = TADDRESS_WRAP;
    ts[uint32_t(TextureStageState::MagFilter)] = TFILTER_LINEAR;
    ts[uint32_t(TextureStageState::MinFilter)] = TFILTER_POINT;
    RasterState s = Raster_StateFrom(rs, ts);
    EXPECT_EQ(s.cullMode, CULL_NONE);
    EXPECT_EQ(s.shadeMode, SHADE_FLAT);
    EXPECT_TRUE(s.zEnable);
    EXPECT_FALSE(s.zWriteEnable);
    EXPECT_EQ(s.zFunc, CMP_GREATEREQUAL);
    EXPECT_TRUE(s.alphaBlendEnable);
    EXPECT_EQ(s.srcBlend, BLEND_SRCALPHA);
    EXPECT_EQ(s.destBlend, BLEND_INVSRCALPHA);
    EXPECT_TRUE(s.colorKeyEnable);
    EXPECT_EQ(s.colorOp, TOP_MODULATE);
    EXPECT_EQ(s.colorArg2, TA_DIFFUSE);
    EXPECT_EQ(s.alphaOp, TOP_SELECTARG2);
    EXPECT_EQ(s.magFilter, TFILTER_LINEAR);
    EXPECT_EQ(s.minFilter, TFILTER_POINT);
}
