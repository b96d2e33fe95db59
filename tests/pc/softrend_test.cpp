// The software rasteriser on a plain memory surface: clipping, the span
// buffer's visibility rules, lines, and the span fills with their tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pc/d3dtex.h"
#include "pc/softrend.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kArgbRed = 0xFFFF0000u;
constexpr uint32_t kArgbGreen = 0xFF00FF00u;

struct Channels {
    int r, g, b;
    bool operator==(const Channels&) const = default;
};
Channels channels(uint16_t p) { return {p >> 11, (p >> 5) & 63, p & 31}; }

// A 16-bit surface with a pitch wider than its rows, so a write past a row's
// end shows in the guard words.
class SoftRend : public ::testing::Test {
protected:
    // The number of guard words after each row, not the whole pitch: a row of 64 pixels takes 80
    // words, which BeginScene is given as 160 bytes.
    static constexpr int kPitchPixels = 16;

    void SetUp() override { SOFTREND_Startup(); }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body before it reaches end(), so the scene is closed
        // here and the next test does not start inside it.
        if (open_)
            SOFTREND_EndScene();
    }

    void begin(int width, int height)
    {
        width_ = width;
        height_ = height;
        pixels_.assign(size_t(width + kPitchPixels) * size_t(height), 0x1234);
        SOFTREND_BeginScene(pixels_.data(), width, height, (width + kPitchPixels) * 2);
        open_ = true;
    }
    // Spans must be looked at before this call and pixels after it, since the row lists are empty
    // once the scene has ended. The ASSERT below leaves only this function, so a damaged guard
    // word fails the test but its remaining checks still run.
    void end()
    {
        SOFTREND_EndScene();
        open_ = false;
        for (int y = 0; y < height_; ++y)
            for (int x = width_; x < width_ + kPitchPixels; ++x)
                ASSERT_EQ(at(x, y), 0x1234) << "guard word " << x << ", " << y;
    }
    uint16_t at(int x, int y) const { return pixels_[size_t(y) * size_t(width_ + kPitchPixels) + size_t(x)]; }

    struct Piece {
        int first, end;
        bool operator==(const Piece&) const = default;
    };
    // Follows a row's list from its head and keeps the order, which the comparisons rely on:
    // opaque spans run from left to right, transparent ones from the newest to the oldest.
    static std::vector<Piece> row(int y, bool transparent = false)
    {
        std::vector<Piece> out;
        for (const SoftSpan* s = SOFTREND_RowSpans(y, transparent); s; s = s->next)
            out.push_back({s->firstX, s->endX});
        return out;
    }
    int spanCount() const
    {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            n += int(row(y).size() + row(y, true).size());
        return n;
    }

    // Corners go round from the top left, and column x1 is not drawn: x0 = 100 and x1 = 200 give
    // the piece {100, 200}.
    static void quad(float x0, float y0, float x1, float y1, uint32_t colour, long flags = 0)
    {
        VERTEX v[4] = {{x0, y0, 1, 1, colour}, {x1, y0, 1, 1, colour}, {x1, y1, 1, 1, colour}, {x0, y1, 1, 1, colour}};
        SOFTREND_DrawFlatPoly(v, 4, 1.0f, flags);
    }

    std::vector<uint16_t> pixels_;
    int width_ = 0, height_ = 0;
    bool open_ = false;
};

TEST_F(SoftRend, TriangleLeftOfTheScreenIsDropped)
{
    begin(64, 48);
    VERTEX v[3] = {{-30, 5, 1, 1, kWhite}, {-1, 10, 1, 1, kWhite}, {-20, 40, 1, 1, kWhite}};
    SOFTREND_DrawFlatPoly(v, 3, 1.0f, 0);
    EXPECT_EQ(spanCount(), 0);
    end();
    EXPECT_EQ(at(0, 10), 0);
}

// Two edges cross x = 0, at y = 10 and at y = 30, so the cut polygon has an upright left side over
// rows 10 to 29. Row 29 is the last whose span starts between the two new vertices.
TEST_F(SoftRend, TriangleCrossingTheLeftEdgeGetsAnInterpolatedVertexAtZero)
{
    begin(64, 64);
    // Red runs from 0 at x = -20 to 1 at x = 20: both crossings carry 0.5.
    VERTEX v[3] = {{-20, 10, 1, 1, 0xFF000000u}, {20, 10, 1, 1, kWhite}, {20, 50, 1, 1, kWhite}};
    SOFTREND_DrawGouraudPoly(v, 3, 1.0f, 0);
    for (int y : {10, 20, 29}) {
        SCOPED_TRACE(y);
        const SoftSpan* s = SOFTREND_RowSpans(y, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->firstX, 0);
        EXPECT_EQ(s->left.x, 0.0f);
        EXPECT_FLOAT_EQ(s->left.red, 0.5f);
        EXPECT_EQ(s->endX, 20);
        EXPECT_EQ(s->flags & SOFT_GOURAUD, SOFT_GOURAUD);
    }
    end();
    // Half intensity at the left edge, full at the right.
    EXPECT_EQ(channels(at(0, 10)).r, 15);
    // The left pixel has 0.5 * 255 = 127.5, whose top five bits are 15. At x = 19 red is 0.975,
    // about 248.6, which already gives 31.
    EXPECT_EQ(channels(at(19, 10)).r, 31);
}

TEST_F(SoftRend, OverlappingOpaqueQuadsKeepTheFirstAndFillTheRestInTwoPieces)
{
    begin(320, 240);
    quad(100, 100, 200, 150, kArgbRed);
    quad(50, 120, 250, 170, kArgbGreen);
    EXPECT_EQ(row(110), (std::vector<Piece>{{100, 200}}));
    EXPECT_EQ(row(130), (std::vector<Piece>{{50, 100}, {100, 200}, {200, 250}}));
    EXPECT_EQ(row(160), (std::vector<Piece>{{50, 250}}));
    end();
    EXPECT_EQ(at(150, 130), 0xF800);
    EXPECT_EQ(at(99, 130), 0x07E0);
    EXPECT_EQ(at(200, 130), 0x07E0);
    EXPECT_EQ(at(150, 160), 0x07E0);
    EXPECT_EQ(at(49, 130), 0);
    EXPECT_EQ(at(250, 130), 0);
}

// The green span from 120 to 180 lies across the seam at 150 where two red spans touch. Neither
// red span covers it alone, so the search for a gap has to go on from one neighbour to the next.
TEST_F(SoftRend, SpanInsideAGaplessRunDrawsNothing)
{
    begin(320, 240);
    quad(100, 10, 150, 20, kArgbRed);
    quad(150, 10, 200, 20, kArgbRed);
    quad(120, 10, 180, 20, kArgbGreen);
    EXPECT_EQ(row(15), (std::vector<Piece>{{100, 150}, {150, 200}}));
    end();
    for (int x = 100; x < 200; ++x)
        ASSERT_EQ(at(x, 15), 0xF800) << x;
}

TEST_F(SoftRend, SemiTransparentSpanOverAnOpaqueOneKeepsOnlyTheUncoveredPixels)
{
    begin(320, 240);
    quad(100, 100, 200, 110, kArgbRed);
    quad(50, 100, 250, 110, kWhite, SOFT_SEMITRANS); // mode 0
    EXPECT_EQ(row(105), (std::vector<Piece>{{100, 200}}));
    // Both pieces on the transparent list, the last made first.
    EXPECT_EQ(row(105, true), (std::vector<Piece>{{200, 250}, {50, 100}}));
    end();
    EXPECT_EQ(at(150, 105), 0xF800);
    EXPECT_EQ(channels(at(60, 105)), (Channels{16, 32, 16})); // white half over black
    EXPECT_EQ(channels(at(240, 105)), (Channels{16, 32, 16}));
}

TEST_F(SoftRend, TransparentTexelsKeepTheirPolygonOffTheOpaqueList)
{
    begin(64, 64);
    D3DTextureListEntry tex = testTexture;
    tex.isOpaque = 0;
    VERTEXUV v[4] = {{0, 0, 1, 1, kWhite, 0, 0},
                     {32, 0, 1, 1, kWhite, 1, 0},
                     {32, 32, 1, 1, kWhite, 1, 1},
                     {0, 32, 1, 1, kWhite, 0, 1}};
    SOFTREND_DrawTexturedFlatPoly(v, 4, 1.0f, 0, &tex);
    EXPECT_EQ(row(5), std::vector<Piece>{});
    ASSERT_EQ(row(5, true), (std::vector<Piece>{{0, 32}}));
    // No semi-transparency was asked for, so the holes alone send the span to the transparent
    // list. On the opaque list it would claim its whole width and hide what shows through the
    // clear texels.
    EXPECT_EQ(SOFTREND_RowSpans(5, 1)->flags, SOFT_TEXTURED | SOFT_HOLES);
    end();
}

TEST_F(SoftRend, LinesGiveOneSpanPerRow)
{
    begin(64, 48);
    VERTEX a{20.5f, 5, 1, 1, kWhite}, b{20.5f, 14, 1, 1, kWhite};
    SOFTREND_DrawLine(&a, &b, 1.0f, 0);
    for (int y = 0; y < 48; ++y) {
        if (y >= 5 && y <= 14)
            EXPECT_EQ(row(y), (std::vector<Piece>{{20, 21}})) << y;
        else
            EXPECT_TRUE(row(y).empty()) << y;
    }
    VERTEX c{10, 30, 1, 1, kArgbRed}, d{60, 30, 1, 1, kArgbRed};
    SOFTREND_DrawLine(&c, &d, 1.0f, 0);
    EXPECT_EQ(row(30), (std::vector<Piece>{{10, 60}}));
    end();
    EXPECT_EQ(at(20, 9), 0xFFFF);
    EXPECT_EQ(at(10, 30), 0xF800);
    EXPECT_EQ(at(60, 30), 0);
}

TEST_F(SoftRend, LinesAreClippedToTheScreen)
{
    begin(64, 48);
    VERTEX a{-32, 24, 1, 1, kWhite}, b{96, 24, 1, 1, kWhite};
    SOFTREND_DrawLine(&a, &b, 1.0f, 0);
    EXPECT_EQ(row(24), (std::vector<Piece>{{0, 64}}));
    VERTEX c{-10, -10, 1, 1, kWhite}, d{-1, 100, 1, 1, kWhite};
    SOFTREND_DrawLine(&c, &d, 1.0f, 0);
    EXPECT_EQ(spanCount(), 1);
    end();
}

// A hexagon poking past all four edges gains four vertices: ten in all.
TEST_F(SoftRend, HexagonClippedOnEveryEdgeKeepsAllTenVertices)
{
    begin(100, 100);
    // Each screen edge cuts off one corner and puts two vertices in its place, hence 6 + 4 = 10.
    // The top corner leaves a flat side from x = 30 to 60 at y = 0, the bottom one from 40 to 70
    // at y = 100.
    VERTEX v[6] = {{-10, 50, 1, 1, kWhite}, {20, 5, 1, 1, kWhite},  {50, -10, 1, 1, kWhite},
                   {110, 50, 1, 1, kWhite}, {80, 95, 1, 1, kWhite}, {50, 110, 1, 1, kWhite}};
    SOFTREND_DrawFlatPoly(v, 6, 1.0f, 0);
    EXPECT_EQ(row(50), (std::vector<Piece>{{0, 100}}));
    EXPECT_FALSE(row(0).empty());
    EXPECT_FALSE(row(99).empty());
    end();
    EXPECT_EQ(at(50, 0), 0xFFFF);
    EXPECT_EQ(at(50, 99), 0xFFFF);
}

TEST_F(SoftRend, BadInputIsDroppedNotDrawn)
{
    begin(64, 48);
    // Ordered comparisons with NaN are false, so a clipper that only asks whether a point is
    // outside an edge would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VERTEX tooMany[MAXDXPOLYVERTS + 1] = {};
    for (int i = 0; i <= MAXDXPOLYVERTS; ++i)
        tooMany[i] = VERTEX{float(10 + i), float(5 + 3 * i), 1, 1, kWhite};
    SOFTREND_DrawFlatPoly(tooMany, MAXDXPOLYVERTS + 1, 1.0f, 0);
    VERTEX two[2] = {{0, 0, 1, 1, kWhite}, {10, 10, 1, 1, kWhite}};
    SOFTREND_DrawFlatPoly(two, 2, 1.0f, 0);
    VERTEX withNaN[3] = {{nan, nan, 1, 1, kWhite}, {30, 10, 1, 1, kWhite}, {20, 40, 1, 1, kWhite}};
    SOFTREND_DrawFlatPoly(withNaN, 3, 1.0f, 0);
    VERTEX nanX[3] = {{10, 5, 1, 1, kWhite}, {nan, 20, 1, 1, kWhite}, {30, 30, 1, 1, kWhite}};
    SOFTREND_DrawGouraudPoly(nanX, 3, 1.0f, 0);
    VERTEX lineA{5, 5, 1, 1, kWhite}, lineB{nan, 40, 1, 1, kWhite};
    SOFTREND_DrawLine(&lineA, &lineB, 1.0f, 0);
    SOFTREND_DrawLine(&lineB, &lineA, 1.0f, 1);
    // A texture without texels, or none, is not drawn.
    D3DTextureListEntry empty{};
    VERTEXUV tv[3] = {{0, 0, 1, 1, kWhite, 0, 0}, {30, 0, 1, 1, kWhite, 1, 0}, {0, 30, 1, 1, kWhite, 0, 1}};
    SOFTREND_DrawTexturedFlatPoly(tv, 3, 1.0f, 0, &empty);
    SOFTREND_DrawTexturedGouraudPoly(tv, 3, 1.0f, 0, nullptr);
    EXPECT_EQ(spanCount(), 0);
    end();
}

TEST_F(SoftRend, HugePolygonStaysInsideTheRows)
{
    begin(64, 48);
    // These coordinates are far beyond the range of int, where a conversion from float is
    // undefined, so they must be clipped while still floating point.
    VERTEX huge[3] = {{-1e30f, 1, 1, 1, kWhite}, {1e30f, 2, 1, 1, kWhite}, {5, 1e30f, 1, 1, kWhite}};
    SOFTREND_DrawGouraudPoly(huge, 3, 1.0f, 0);
    EXPECT_GT(spanCount(), 0);
    for (int y = 0; y < 48; ++y)
        for (const SoftSpan* s = SOFTREND_RowSpans(y, 0); s; s = s->next)
            ASSERT_TRUE(s->firstX >= 0 && s->endX <= 64 && s->width == s->endX - s->firstX && s->width > 0) << y;
    end(); // and the guard words past each row are untouched
}

TEST_F(SoftRend, ExhaustedSpanPoolDropsFurtherSpans)
{
    begin(32, 10);
    // Transparent spans are never given back: 10 a polygon.
    constexpr int kPool = 384000;
    // Each quad takes one span on each of ten rows, so 38400 quads use up exactly 384000 spans.
    // Opaque quads would not do, as the second would be hidden and take none.
    for (int i = 0; i < kPool / 10; ++i)
        quad(0, 0, 32, 10, kWhite, SOFT_SEMITRANS | 0x10);
    EXPECT_EQ(spanCount(), kPool);
    quad(0, 0, 32, 10, kArgbRed);
    EXPECT_EQ(spanCount(), kPool);
    end();
    EXPECT_EQ(at(0, 0), 0xFFFF); // mode 1 saturates
}

TEST_F(SoftRend, NewFrameStartsEmptyAndCleared)
{
    begin(64, 48);
    quad(0, 0, 64, 48, kArgbRed);
    // A second start abandons the open frame.
    SOFTREND_BeginScene(pixels_.data(), 64, 48, (64 + kPitchPixels) * 2);
    EXPECT_EQ(spanCount(), 0);
    EXPECT_EQ(at(63, 47), 0);
    end();
    EXPECT_EQ(SOFTREND_RowSpans(0, 0), nullptr);
}

// ---- Tables and fills ----

TEST(SoftTables, ModulateTable)
{
    SOFTREND_Startup();
    const SoftTableEntry full = modulateTable[31][255];
    EXPECT_EQ(full.red, 0xF800);
    EXPECT_EQ(full.green, 0x07E0);
    EXPECT_EQ(full.blue, 0x001F);
    // Entries are rounded, not cut: 31 * 128 / 255 is about 15.6 and gives 16, 63 * 128 / 255 is
    // about 31.6 and gives 32. The fields already sit at their places in a 5-6-5 pixel, so they
    // can be joined without shifting.
    const SoftTableEntry half = modulateTable[31][128];
    EXPECT_EQ(half.red, 16 << 11);
    EXPECT_EQ(half.green, 32 << 5);
    EXPECT_EQ(half.blue, 16);
    for (int i = 0; i < 256; ++i) {
        const SoftTableEntry a = modulateTable[0][i], b = modulateTable[i % 32][0];
        ASSERT_EQ(a.red | a.green | a.blue | b.red | b.green | b.blue, 0) << i;
    }
}

TEST(SoftTables, BlendModes)
{
    SOFTREND_Startup();
    struct Case {
        int mode, back, front;
        Channels expected;
    };
    // Mode 0 averages, so 31 with 0 is 15.5 and rounds to 16. Mode 1 adds and stops at 31; mode 2
    // subtracts the front and stops at 0; mode 3 over a black back gives a quarter of the front,
    // 7.75 rounded to 8. Green is worked out in six bits: 20 of 31 is 40.6 of 63, so 41.
    const Case cases[] = {
        {0, 31, 0, {16, 32, 16}}, // black over white: middle grey
        {1, 31, 17, {31, 63, 31}}, {1, 31, 0, {31, 63, 31}}, {2, 10, 20, {0, 0, 0}},
        {2, 31, 0, {31, 63, 31}},  {3, 0, 31, {8, 16, 8}},   {1, 10, 10, {20, 41, 20}},
    };
    for (const Case& c : cases) {
        const SoftTableEntry e = blendTable[c.mode][c.back][c.front];
        EXPECT_EQ((Channels{e.red >> 11, e.green >> 5, e.blue}), c.expected)
            << "mode " << c.mode << " back " << c.back << " front " << c.front;
    }
}

TEST(SoftTables, TestTextureIsAGrid)
{
    SOFTREND_Startup();
    EXPECT_EQ(testTexture.width, 64);
    EXPECT_EQ(testTexture.height, 64);
    EXPECT_EQ(testTexture.isOpaque, 1);
    const auto* t = static_cast<const uint16_t*>(testTexture.texData);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[1 * 64 + 1], 0x801F);
    EXPECT_EQ(t[63 * 64 + 63], 0x801F);
    EXPECT_EQ(t[0 * 64 + 5], 0xFFFF);
    EXPECT_EQ(t[4 * 64 + 4], 0xFFFF);
    EXPECT_EQ(t[5 * 64 + 8], 0xFFFF);
}

// A span from x = 0 with u, v and colours at zero. The equal rhw at both ends makes the
// perspective fill step evenly, so it can be checked against the same columns as the plain one.
SoftSpan makeSpan(long flags, int width)
{
    SoftSpan s{};
    s.flags = flags;
    s.width = width;
    s.endX = width;
    s.left.rhw = s.right.rhw = 1.0f;
    return s;
}

// Full intensity is 255 in 16-bit fixed point, 255 * 65536 = 16711680, and spread over 256 pixels
// that is 65280 a step. The last pixel is one step short of full but still comes out as 31 and 63.
TEST(SoftFills, GouraudBlackToWhiteSteps65280)
{
    SOFTREND_Startup();
    SoftSpan s = makeSpan(SOFT_GOURAUD, 256);
    s.right.red = s.right.green = s.right.blue = 1.0f;
    std::vector<uint16_t> px(258, 0xABCD);
    fillSpanGouraud(&s, px.data() + 1);
    EXPECT_EQ(px[1], 0x0000);
    EXPECT_EQ(px[256], 0xFFFF);
    EXPECT_EQ(px[0], 0xABCD);
    EXPECT_EQ(px[257], 0xABCD);
    for (int i = 0; i < 256; ++i) {
        const int acc = i * 65280;
        // Bits 19 and up are the five-bit level, bits 18 and up the six-bit one. At pixel 8 the
        // sum is 522240, so green is already 1 while red and blue are still 0.
        ASSERT_EQ(px[size_t(i) + 1], uint16_t((acc >> 19) << 11 | (acc >> 18) << 5 | (acc >> 19))) << i;
    }
}

TEST(SoftFills, FlatOpaqueAndBlended)
{
    SOFTREND_Startup();
    SoftSpan s = makeSpan(0, 5);
    // For an untextured span the colour is the finished 5-6-5 pixel; the textured fills take an
    // ARGB value in the same field.
    s.colour = 0x07E0;
    std::vector<uint16_t> px(7, 0xFFFF);
    fillSpanFlat(&s, px.data() + 1); // odd start, odd width
    EXPECT_EQ(px, (std::vector<uint16_t>{0xFFFF, 0x07E0, 0x07E0, 0x07E0, 0x07E0, 0x07E0, 0xFFFF}));
    s.flags = SOFT_SEMITRANS; // mode 0
    s.colour = 0;
    std::fill(px.begin(), px.end(), 0xFFFF);
    fillSpanFlat(&s, px.data());
    EXPECT_EQ(channels(px[0]), (Channels{16, 32, 16}));
    EXPECT_EQ(px[5], 0xFFFF);
}

// Texels: 0x8000 | column, split into red (high bits) and blue (low bits).
std::vector<uint16_t> columnTexels(int width, int height)
{
    // Column 37 becomes 0x8405: red 1, blue 5. columnOf turns the drawn pixel back into 37,
    // provided the span colour is white and leaves the levels alone.
    std::vector<uint16_t> t(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t[size_t(y) * size_t(width) + size_t(x)] = uint16_t(0x8000 | ((x >> 5) << 10) | (x & 31));
    return t;
}
int columnOf(uint16_t p) { return (p >> 11) * 32 + (p & 31); }

TEST(SoftFills, AffineSpanFetchesEveryColumnInOrder)
{
    SOFTREND_Startup();
    std::vector<uint16_t> texels = columnTexels(64, 4);
    D3DTextureListEntry tex{};
    tex.width = 64, tex.height = 4, tex.isOpaque = 1, tex.texData = texels.data();
    for (long persp : {0L, SOFT_PERSPECTIVE}) {
        SCOPED_TRACE(persp);
        SoftSpan s = makeSpan(SOFT_TEXTURED | persp, 64);
        s.texture = &tex;
        s.colour = int(kWhite);
        s.right.u = 1.0f;
        std::vector<uint16_t> px(64, 0);
        fillSpanTextured(&s, px.data());
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(columnOf(px[size_t(i)]), i) << i;
    }
}

TEST(SoftFills, ClearTexelBitLeavesThePixelInEveryTexturedFill)
{
    SOFTREND_Startup();
    std::vector<uint16_t> texels(16, 0x7FFF);
    D3DTextureListEntry tex{};
    tex.width = tex.height = 4, tex.isOpaque = 0, tex.texData = texels.data();
    for (SoftSpanFill fill : {fillSpanTextured, fillSpanTexturedGouraud}) {
        for (long flags : {0L, SOFT_SEMITRANS, SOFT_PERSPECTIVE, SOFT_SEMITRANS | SOFT_PERSPECTIVE | 0x20}) {
            SoftSpan s = makeSpan(SOFT_TEXTURED | SOFT_HOLES | flags, 8);
            s.texture = &tex;
            s.colour = int(kWhite);
            s.right.u = s.right.v = 1.0f;
            // One textured fill takes its colour from `colour` and the other from the channel
            // values, so both are set and the loop can run either.
            s.left.red = s.left.green = s.left.blue = 1.0f;
            std::vector<uint16_t> px(8, 0x1234);
            fill(&s, px.data());
            EXPECT_EQ(px, std::vector<uint16_t>(8, 0x1234)) << "flags " << flags;
        }
    }
}

TEST(SoftFills, TexelIsModulatedByTheSpanColour)
{
    SOFTREND_Startup();
    uint16_t texel = 0xFFFF; // white, drawn
    D3DTextureListEntry tex{};
    tex.width = tex.height = 1, tex.isOpaque = 1, tex.texData = &texel;
    SoftSpan s = makeSpan(SOFT_TEXTURED, 2);
    s.texture = &tex;
    s.colour = int(0xFF80FF00u); // red 128, green 255, blue 0
    uint16_t px[2] = {};
    fillSpanTextured(&s, px);
    EXPECT_EQ(channels(px[0]), (Channels{16, 63, 0}));
}

// A size the masks cannot wrap (the texture manager keeps over-large images
// at their own size) still reads only inside the texels.
TEST(SoftFills, TextureOfOddSizeWrapsInsideItsTexels)
{
    // Wrapping with a mask of size - 1 works only for powers of two: for 40 the mask is 39, and
    // column 8 would come out as 8 & 39 = 0.
    SOFTREND_Startup();
    std::vector<uint16_t> texels = columnTexels(40, 3);
    D3DTextureListEntry tex{};
    tex.width = 40, tex.height = 3, tex.isOpaque = 1, tex.texData = texels.data();
    for (long persp : {0L, SOFT_PERSPECTIVE}) {
        SoftSpan s = makeSpan(SOFT_TEXTURED | persp, 80);
        s.texture = &tex;
        s.colour = int(kWhite);
        s.right.u = 2.0f;
        // v = 2.5 lies past the last of the three rows, so the row has to wrap too. The rows are
        // alike, and the check looks at the column alone.
        s.left.v = s.right.v = 2.5f;
        std::vector<uint16_t> px(80, 0);
        fillSpanTextured(&s, px.data());
        for (int i = 0; i < 80; ++i)
            ASSERT_EQ(columnOf(px[size_t(i)]), i % 40) << i << " persp " << persp;
    }
}

} // namespace
