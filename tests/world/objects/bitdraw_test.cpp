// The effect bits' draw pass: what each list writes into the viewport's table
// (anchors), that the pass takes nothing but primitive-buffer bytes and stops
// when they run out, the ribbons' own drawing, and a few whole frames drawn
// through the headless display. The camera sits at the origin looking along
// +z with a projection distance of 256 and the screen centre at (256, 120).
//
// CORVEL_BITS_FRAMES=DIR writes each whole frame as DIR/NAME.ppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "base/utils.h"
#include "world/objects/beam.h"
#include "world/objects/bit.h"
#include "world/objects/bitdraw.h"
#include "world/objects/dust.h"
#include "world/objects/exp.h"
#include "world/objects/ob.h"
#include "world/objects/ribbon.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/psxfile.h"
#include "pc/d3dtex.h"
#include "world/zkstub.h"
#include "support/twod_env.h"
#include "render/m3ddefs.h"
#include "render/texture.h"

namespace {

constexpr uint32_t kRibbonTexture = 0xCCE0187Cu;
constexpr uint32_t kSpriteTexture = 0x5B1E0001u;

class BitDraw : public TwoDTest {
public:
    void SetUp() override
    {
        TwoDTest::SetUp();
        Spool_InitTextureHash();
        Bit_Init();
        Utils_SeedRandom(312921176);
        GFrameCount = 40;
        for (int i = 0; i < 3; ++i)
            cam_.ProjViewMatrix.m[i][i] = 4096;
        vp_ = SViewport{512, 240, 0, 0, 10, 20000, 3413, 256, 256, 120};
        pCurrentCamera = &cam_;
        pCurrentViewport = &vp_;
        gte_SetGeomScreen(256);
        gte_SetGeomOffset(256, 120);
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        ribbonTex_ = makeTexture(kRibbonTexture, 64, 64, [](int x, int y) { return (x / 8 + y / 8) % 4 + 1; });
        spriteTex_ = makeTexture(kSpriteTexture, 16, 16, [](int x, int y) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            return dx * dx + dy * dy < 200 ? 5 + (x + y) % 3 : 0;
        });
        frames_[0] = 1;
        auto* f = reinterpret_cast<SBitFrame*>(&frames_[1]);
        f[0] = SBitFrame{-8, -8, 16, 16, Texture_Ref(spriteTex_)};
    }
    void TearDown() override
    {
        Bit_KillAll();
        pCurrentCamera = nullptr;
        pCurrentViewport = nullptr;
        D3DTEX_ClearTextureList();
        for (Texture* t : nodes_)
            Spool_DeleteTextureNode(t);
        Spool_InitTextureHash();
        GTE_ResetRegisters();
        TwoDTest::TearDown();
    }

    template <class Index>
    Texture* makeTexture(uint32_t checksum, int w, int h, Index index)
    {
        Texture* t = Spool_NewTextureNode(checksum);
        t->u0 = 0, t->v0 = 0;
        t->u1 = uint8_t(w - 1), t->v1 = 0;
        t->u2 = 0, t->v2 = uint8_t(h - 1);
        t->u3 = uint8_t(w - 1), t->v3 = uint8_t(h - 1);
        const int row = ((w + 3) & ~3) / 2;
        std::vector<char> pixels(size_t(row * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y * row + x / 2)] |= char((index(x, y) & 15) << (x % 2 ? 4 : 0));
        // Opaque colours in the texture format; index 0 is see-through.
        uint16_t clut[16] = {0x0000, 0xFFFF, 0xC210, 0xE739, 0x9CE7, 0xFFE0, 0xFE00, 0xFC00};
        EXPECT_NE(D3DTEX_AddToTextureList2(pixels.data(), w, h, reinterpret_cast<char*>(clut), 16, t), nullptr);
        nodes_.push_back(t);
        return t;
    }

    // A screen sprite with the 16 x 16 frame.
    CFlatBit* sprite(int x, int y, int z)
    {
        auto* b = new CFlatBit();
        b->mPos = CVector(x << 12, y << 12, z << 12);
        b->mpFrames = b->mpFrame = reinterpret_cast<SBitFrame*>(&frames_[1]);
        b->mNumFrames = 1;
        return b;
    }

    CTexturedRibbon* texturedRibbon(int n, int z)
    {
        auto* r = new CTexturedRibbon(n, 0);
        r->SetTexture(kRibbonTexture);
        for (int i = 0; i < n; ++i) {
            SRibbonPoint& p = r->mpPoints[i];
            p = SRibbonPoint{};
            p.mPos = CVector((i * 40 - 180) << 12, 0, z << 12);
            p.mRGB[0] = 200, p.mRGB[1] = 120, p.mRGB[2] = 40;
            p.mEdgeRGB[0] = 90, p.mEdgeRGB[1] = 60, p.mEdgeRGB[2] = 20;
            p.mWidth = 10;
            p.mEdgeWidth = 20;
        }
        return r;
    }

    static CVector at(int x, int y, int z) { return CVector(x << 12, y << 12, z << 12); }
    static std::vector<P_TAG*> entry(int e) { return recordsAt(&pDoubleBuffer->ViewOT[e]); }
    static size_t taken(const char* from) { return size_t(PolyBufferNext - from); }
    static std::vector<P_TAG*> allRecords()
    {
        std::vector<P_TAG*> all;
        for (int e = 0; e < 4096; ++e)
            for (P_TAG* p : entry(e))
                all.push_back(p);
        return all;
    }

    // Draws the pass into a fresh frame and shows it; returns its hash.
    uint32_t drawFrame(const char* name)
    {
        Db_FlipClear();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        Bit_DisplayAll();
        showFrame();
        if (const char* dir = std::getenv("CORVEL_BITS_FRAMES")) {
            std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
            out << "P6\n640 480\n255\n";
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const uint16_t p = shown(x, y);
                    const char rgb[3] = {char((p >> 11) << 3), char(((p >> 5) & 63) << 2), char((p & 31) << 3)};
                    out.write(rgb, 3);
                }
        }
        return frameHash();
    }

    SCamera cam_{};
    SViewport vp_{};
    Texture* ribbonTex_ = nullptr;
    Texture* spriteTex_ = nullptr;
    uint32_t frames_[3]{};
    std::vector<Texture*> nodes_;
};

// ---- Anchors ----

TEST_F(BitDraw, TexturedRibbonTakesItsSegmentsBytesAndNothingWhenHidden)
{
    CTexturedRibbon* r = texturedRibbon(10, 400);
    const char* start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 2592u); // 9 segments of four bands and three packets
    EXPECT_EQ(entry(100).size(), 9u * 7u);

    Db_FlipClear();
    pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
    r->mHidden = 1;
    start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 0u);
    EXPECT_TRUE(allRecords().empty());
}

TEST_F(BitDraw, TexturedRibbonBandsAndTheirTextureRows)
{
    CTexturedRibbon* r = texturedRibbon(3, 400);
    r->mVScroll = 0;
    r->mVStep = 8;
    Bit_DisplayAll();
    const auto recs = entry(100);
    ASSERT_EQ(recs.size(), 14u);
    // Newest segment first: mode, window, outer minus, inner minus, outer plus, inner plus, window off.
    const uint8_t codes[7] = {0xE1, 0xE2, 0x3E, 0x3E, 0x3E, 0x3E, 0xE2};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(getcode(recs[size_t(i)]), codes[i % 7]) << i;
    EXPECT_EQ(Prim_CommandWord(recs[0]), BitAdditiveMode);
    EXPECT_EQ(Prim_CommandWord(recs[1]), 0xE2000318u); // a 64 x 64 window at (0, 0)
    EXPECT_EQ(Prim_CommandWord(recs[6]), 0xE2000000u);

    // Segment 1 (points 0 to 1): v 0 at point 1, 8 at point 0; segment 2: 56 and 64.
    auto* innerPlus1 = reinterpret_cast<POLY_GT4*>(recs[12]);
    auto* innerPlus2 = reinterpret_cast<POLY_GT4*>(recs[5]);
    EXPECT_EQ(innerPlus1->v0, 0);
    EXPECT_EQ(innerPlus1->v1, 8);
    EXPECT_EQ(innerPlus2->v0, 56);
    EXPECT_EQ(innerPlus2->v1, 64);
    // Across: outer plus edge u 0, inner plus edge 16, centre 32, inner minus 48, outer minus 64.
    auto* outerPlus = reinterpret_cast<POLY_GT4*>(recs[11]);
    auto* innerMinus = reinterpret_cast<POLY_GT4*>(recs[10]);
    auto* outerMinus = reinterpret_cast<POLY_GT4*>(recs[9]);
    EXPECT_EQ(outerPlus->u0, 0);
    EXPECT_EQ(outerPlus->u2, 16);
    EXPECT_EQ(innerPlus1->u0, 16);
    EXPECT_EQ(innerPlus1->u2, 32);
    EXPECT_EQ(innerMinus->u0, 48);
    EXPECT_EQ(outerMinus->u0, 64);
    // Colours: black outside, the edge colour at the inner band edges, the centre colour inside.
    EXPECT_EQ(outerPlus->tag.r0, 0);
    EXPECT_EQ(outerPlus->r2, 90);
    EXPECT_EQ(innerPlus1->tag.r0, 90);
    EXPECT_EQ(innerPlus1->r2, 200);
    EXPECT_EQ(Prim_GetTexture(innerPlus1), ribbonTex_);
    // Point 1's inner half-width is 10 * 400 / 400 = 10 pixels along the
    // perpendicular (0, -64): the plus edge 10 pixels up, the outer one 20.
    EXPECT_EQ(innerPlus1->x2, 166); // vertex 2: the centre at point 1, 256 + (-140 * 2621 >> 12)
    EXPECT_EQ(innerPlus1->y2, 120);
    EXPECT_EQ(innerPlus1->y0, 110);
    EXPECT_EQ(outerPlus->y0, 100);
    EXPECT_FLOAT_EQ(innerPlus1->depth, 10.0f / 400.0f);
}

TEST_F(BitDraw, TexturedRibbonBorrowsPerpendicularsAndSkipsItsClippedStart)
{
    struct Case {
        const char* what;
        int x[4], z[4];
        size_t segments;
    };
    const Case cases[] = {
        {"short middle segment", {-60, -20, -18, 20}, {400, 400, 400, 400}, 3},
        {"first point behind the camera", {-60, -20, 20, 60}, {-50, 400, 400, 400}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bit_KillAll();
        Db_FlipClear();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        CTexturedRibbon* r = texturedRibbon(4, 400);
        for (int i = 0; i < 4; ++i)
            r->mpPoints[i].mPos = at(c.x[i], 0, c.z[i]);
        const char* start = PolyBufferNext;
        Bit_DisplayAll();
        EXPECT_EQ(taken(start), c.segments * 288u);
        EXPECT_EQ(entry(100).size(), c.segments * 7u);
    }
}

TEST_F(BitDraw, TexturedRibbonWobblesItsNewerHalf)
{
    GFrameCount = 40;
    const int j = rsin(40 * 250), k = rsin(40 * 200 + 130);
    CTexturedRibbon* r = texturedRibbon(4, 400);
    r->mWobble = 1;
    Bit_DisplayAll();
    const auto recs = entry(100);
    ASSERT_EQ(recs.size(), 21u);
    // The newest segment (points 2 to 3): both ends in the wobbling half.
    auto* innerPlus = reinterpret_cast<POLY_GT4*>(recs[5]);
    auto* outerPlus = reinterpret_cast<POLY_GT4*>(recs[4]);
    EXPECT_EQ(innerPlus->y2, 120 + 3 * j / 4096);      // the moved centre
    EXPECT_EQ(innerPlus->y0, 120 - 10 + 2 * k / 4096); // inner plus edge
    EXPECT_EQ(outerPlus->y0, 100);                     // outer edges stay
    auto* oldest = reinterpret_cast<POLY_GT4*>(recs[recs.size() - 2]);
    EXPECT_EQ(oldest->y3, 120); // point 0 is in the older half
}

TEST_F(BitDraw, RibbonPerpendicular)
{
    struct Case {
        int dx, dy, clipped, px, py;
    };
    const Case cases[] = {
        {100, 0, 0, 0, -64},  // dx' 62, L 62
        {0, 100, 0, 102, 0},  // 64 stretched back by 512 / 320
        {-100, 0, 0, 0, 64},  // the other way round
        {3, 0, 0, 0, 0},      // dx' 1: shorter than 4
        {100, 0, 1, 0, 0},    // a clipped end
        {64, 48, 0, 72, -37}, // dx' 40, L 48 + 20 = 68: (45, -37), x stretched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        SRibbonScreen a{}, b{};
        a.ScreenXY = uint32_t(uint16_t(10)) | uint32_t(uint16_t(20)) << 16;
        b.ScreenXY = uint32_t(uint16_t(10 + c.dx)) | uint32_t(uint16_t(20 + c.dy)) << 16;
        b.Clipped = c.clipped;
        int px = -1, py = -1;
        Ribbon_Perpendicular(&a, &b, 4, &px, &py);
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
    }
}

TEST_F(BitDraw, SpriteSizeAndNearLimit)
{
    sprite(0, 0, 400);
    Bit_DisplayAll();
    auto recs = entry(100);
    ASSERT_EQ(recs.size(), 1u);
    auto* q = reinterpret_cast<POLY_FT4*>(recs[0]);
    // s = 400 * 128 / 400 = 128: one pixel a texel, the hot spot 8 up and left.
    EXPECT_EQ(q->x0, 248);
    EXPECT_EQ(q->y0, 112);
    EXPECT_EQ(q->x3 - q->x0, 16);
    EXPECT_EQ(q->y3 - q->y0, 16);
    EXPECT_EQ(q->u1, 15); // below 256 and unrotated: the far texels stay
    EXPECT_EQ(q->tpage & 0x60, 0x20);
    Bit_KillAll();

    // Depth 99 (with the near limit moved in to 80): s = 517 passes 512 and
    // the sprite is dropped unless told otherwise.
    vp_.ProjDistance = 160;
    gte_SetGeomScreen(160);
    Db_FlipClear();
    pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
    CFlatBit* big = sprite(0, 0, 99);
    const char* start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 0u);
    EXPECT_TRUE(allRecords().empty());
    big->SetFlags(BITFLAG_ANYSIZE);
    Bit_DisplayAll();
    ASSERT_EQ(entry(24).size(), 1u);
    q = reinterpret_cast<POLY_FT4*>(entry(24)[0]);
    EXPECT_EQ(q->x3 - q->x0, (517 * 16) >> 7);
    EXPECT_EQ(q->u1, 14); // at 256 and over the far column and row move in
    EXPECT_EQ(q->v3, 14);
}

TEST_F(BitDraw, SpriteCoversItsPixels)
{
    // The whole 16 x 16 frame opaque: exactly 256 pixels lit on a black screen.
    Texture* solid = makeTexture(0x5B1E0002u, 16, 16, [](int, int) { return 1; });
    reinterpret_cast<SBitFrame*>(&frames_[1])->TexRef = Texture_Ref(solid);
    sprite(0, 0, 400);
    drawFrame("sprite16");
    int lit = 0, minX = 640, maxX = -1, minY = 480, maxY = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (shown(x, y) != 0) {
                ++lit;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(lit, 256);
    EXPECT_EQ(maxX - minX + 1, 16);
    EXPECT_EQ(maxY - minY + 1, 16);
}

TEST_F(BitDraw, SpriteNearerThanHalfTheProjectionIsSkippedWhereASparkIsDrawn)
{
    sprite(0, 0, 100); // half the projection distance is 128
    Spark_SetSize(1);
    new CSpark(at(0, 0, 100), 0, 0, 10);
    Bit_DisplayAll();
    auto recs = entry(25);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(getcode(recs[0]) & ~PRIM_CODE_ABE, 0x68); // the spark's one-pixel tile
    auto* t = reinterpret_cast<TILE*>(recs[0]);
    EXPECT_EQ(t->x0, 256);
    EXPECT_EQ(t->w, 640 >> 9);
    EXPECT_EQ(t->h, 480 / 240);
    EXPECT_EQ(allRecords().size(), 1u);
}

TEST_F(BitDraw, GlowFadesNearAndIsSkippedFarOrOffScreen)
{
    auto* g = new CGlow(at(0, 0, 350), 20, 10, 200, 100, 50, 100, 60, 40);
    Bit_DisplayAll();
    auto recs = entry(87);
    ASSERT_EQ(recs.size(), 17u); // the mode packet, 8 centre triangles, 8 fringe quads
    EXPECT_EQ(Prim_CommandWord(recs[0]), BitAdditiveMode);
    // Depth 350: f = 350 * 255 / 700 + 1 = 128, every colour byte halved.
    int triangles = 0;
    for (P_TAG* p : recs)
        if ((getcode(p) & ~PRIM_CODE_ABE) == 0x30) {
            auto* t = reinterpret_cast<POLY_G3*>(p);
            EXPECT_EQ(t->tag.r0, 100);
            EXPECT_EQ(t->tag.g0, 50);
            EXPECT_EQ(t->tag.b0, 25);
            EXPECT_EQ(t->r1, 50);
            EXPECT_EQ(t->g1, 30);
            EXPECT_EQ(t->b1, 20);
            EXPECT_EQ(t->x0, 256);
            ++triangles;
        }
    EXPECT_EQ(triangles, 8);
    delete g;

    struct Case {
        const char* what;
        CVector pos;
    };
    const Case cases[] = {{"beyond 20000", at(0, 0, 20001)}, {"clamped to the screen edge", at(5000, 0, 400)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db_FlipClear();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        auto* skipped = new CGlow(c.pos, 20, 10, 200, 100, 50, 100, 60, 40);
        const char* start = PolyBufferNext;
        Bit_DisplayAll();
        EXPECT_EQ(taken(start), 16u); // the mode packet stays taken
        EXPECT_TRUE(allRecords().empty());
        delete skipped;
    }
}

TEST_F(BitDraw, GouraudPolylineAddsOnlyBehindSemiTransparentStarts)
{
    auto* l = new CGPolyLine(2);
    l->mStart = at(-50, 0, 400);
    l->mpPoints[0] = SPolyLinePoint{at(0, 0, 400), 0x52FF0000u};  // semi-transparent
    l->mpPoints[1] = SPolyLinePoint{at(50, 0, 400), 0x5000FF00u}; // opaque
    const char* start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 80u); // both segments take their packet
    auto recs = entry(100);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(getcode(recs[0]), 0xE1); // ahead of the segment from the semi-transparent point
    EXPECT_EQ(Prim_CommandWord(recs[1]), 0x52FF0000u);
    auto* second = reinterpret_cast<LINE_G2*>(recs[1]);
    EXPECT_EQ(second->x0, 256);
    EXPECT_EQ(second->g1, 0xFF);
    EXPECT_EQ(Prim_CommandWord(recs[2]), 0x50FFFFFFu); // from the opaque start colour, alone

    // SetSemiTrans marks the start colour too: now the first segment gets one.
    Db_FlipClear();
    pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
    l->SetSemiTrans();
    Bit_DisplayAll();
    recs = entry(100);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(getcode(recs[2]), 0xE1);

    // A flat polyline tests each segment's own colour; a fixed entry overrides the depth.
    Db_FlipClear();
    pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
    delete l;
    auto* f = new CPolyLine(2);
    f->mStart = at(-50, 0, 400);
    f->mpPoints[0] = SPolyLinePoint{at(0, 0, 400), 0x400000FFu};
    f->mpPoints[1] = SPolyLinePoint{at(50, 0, 400), 0x4200FF00u};
    f->mOTEntry = 7;
    start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 72u);
    recs = entry(7);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(getcode(recs[0]), 0xE1);
    EXPECT_EQ(Prim_CommandWord(recs[1]), 0x4200FF00u);
    EXPECT_EQ(Prim_CommandWord(recs[2]), 0x400000FFu);
    EXPECT_FLOAT_EQ(reinterpret_cast<LINE_F2*>(recs[2])->depth, 10.0f / 28.0f);
}

TEST_F(BitDraw, LinesAreCulledByEitherEnd)
{
    struct Case {
        int za, zb;
        bool drawn;
    };
    const Case cases[] = {{400, 800, true}, {5, 400, false}, {400, 20001, false}, {-100, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.za << " " << c.zb);
        Db_FlipClear();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        auto* l = new CGLine();
        l->mPointA = at(0, 0, c.za);
        l->mPointB = at(40, 0, c.zb);
        Bit_DisplayAll();
        const auto recs = entry(BitDraw_Entry(std::min(c.za, c.zb)));
        EXPECT_EQ(allRecords().size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            ASSERT_EQ(recs.size(), 1u);
            EXPECT_EQ(Prim_CommandWord(recs[0]), 0x50808080u);
        }
        delete l;
    }
}

TEST_F(BitDraw, ChunkSeenFromBehindDrawsOnlyItsFacesTowardsTheCamera)
{
    auto* c = new CChunkBit(CSVector(0, 0, 0), CSVector(0, 0, 0), CSVector(0, 0, 0));
    c->mpTexture = spriteTex_;
    // A flat triangle with its tip towards the camera, then mirrored.
    c->mWorld[0] = CVector(-20, -20, 400);
    c->mWorld[1] = CVector(20, -20, 400);
    c->mWorld[2] = CVector(0, 20, 400);
    c->mWorld[3] = CVector(0, 0, 380);
    c->mTexWindow = 0xE2001234u;
    Bit_DisplayAll();
    auto recs = entry(100);
    int faces = 0;
    for (P_TAG* p : recs)
        faces += getcode(p) == 0x24;
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(Prim_CommandWord(recs.front()), 0xE2001234u); // the window comes first
    EXPECT_EQ(Prim_CommandWord(recs.back()), 0xE2000000u);
    const int front = faces;
    EXPECT_GT(front, 0);
    EXPECT_LT(front, 4);

    Db_FlipClear();
    pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
    for (CVector& w : c->mWorld) // the same chunk seen from the other side
        w.vx = -w.vx;
    Bit_DisplayAll();
    faces = 0;
    for (P_TAG* p : entry(100))
        faces += getcode(p) == 0x24;
    EXPECT_EQ(faces + front, 4); // each face drawn from exactly one side
}

TEST_F(BitDraw, StretchedSpritesJoinIntoAStrip)
{
    // Three segments in a row: the second and third take their near edge from
    // the one before; a degenerate segment breaks the strip.
    CLinked2EndedBit* seg[4];
    for (int i = 3; i >= 0; --i) {
        seg[i] = new CLinked2EndedBit();
        seg[i]->mpFrames = seg[i]->mpFrame = reinterpret_cast<SBitFrame*>(&frames_[1]);
        seg[i]->mNumFrames = 1;
        seg[i]->mEnd0 = at(-60 + 40 * i, 0, 400);
        seg[i]->mEnd1 = at(-20 + 40 * i, 0, 400);
    }
    seg[0]->SetFlags(BITFLAG_STRIPSTART);
    seg[2]->mEnd1 = seg[2]->mEnd0; // no length on screen
    Bit_DisplayAll();
    auto recs = entry(100);
    ASSERT_EQ(recs.size(), 3u); // newest linked first: segments 3, 1, 0
    auto* q3 = reinterpret_cast<POLY_FT4*>(recs[0]);
    auto* q1 = reinterpret_cast<POLY_FT4*>(recs[1]);
    auto* q0 = reinterpret_cast<POLY_FT4*>(recs[2]);
    // Half-width (400 * 16 / 400) >> 1 = 8 pixels about the line y = 120.
    EXPECT_EQ(q0->y0, 112);
    EXPECT_EQ(q0->y2, 128);
    EXPECT_EQ(q1->x0, q0->x1); // joined: segment 1 starts on segment 0's far edge
    EXPECT_EQ(q1->x2, q0->x3);
    // Segment 3 starts afresh at world x 60: screen x 256 + (60 * 2621 >> 12) = 294.
    EXPECT_EQ(q3->x0, 294);
    EXPECT_EQ(q3->y0, 112);
    EXPECT_EQ(q0->u1, 14); // the far column and row one texel in
}

// ---- The pass allocates nothing and stops on a full buffer ----

TEST_F(BitDraw, PassTakesOnlyPrimitiveBufferBytes)
{
    texturedRibbon(10, 400);
    sprite(30, 10, 300);
    new CGlow(at(0, -40, 500), 30, 20, 200, 100, 50, 100, 60, 40);
    auto* l = new CGPolyLine(3);
    l->mStart = at(-50, 30, 400);
    for (int i = 0; i < 3; ++i)
        l->mpPoints[i] = SPolyLinePoint{at(i * 30, 30, 400), 0x52FFFFFFu};
    new CGLine();
    for (int i = 0; i < 20; ++i)
        new CSpark(at(i * 5, 20, 300), 10, 0, 10);
    const int used0 = Used[0], used1 = Used[1];
    const int free0 = Mem_GetFree(0), free1 = Mem_GetFree(1);
    const int bits = BitCount;
    const char* start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_GT(taken(start), 2592u);
    EXPECT_EQ(Used[0], used0);
    EXPECT_EQ(Used[1], used1);
    EXPECT_EQ(Mem_GetFree(0), free0);
    EXPECT_EQ(Mem_GetFree(1), free1);
    EXPECT_EQ(BitCount, bits);
}

TEST_F(BitDraw, FullBufferEndsThePassWithWhatWasLinked)
{
    // Lines are drawn before pixels, pixels before stretched sprites.
    for (int i = 0; i < 3; ++i) {
        auto* l = new CGLine();
        l->mPointA = at(i * 10, 0, 400);
        l->mPointB = at(i * 10 + 5, 0, 400);
    }
    for (int i = 0; i < 3; ++i)
        new CSpark(at(i * 10, 10, 400), 0, 0, 10);
    auto* seg = new CLinked2EndedBit();
    seg->mpFrames = seg->mpFrame = reinterpret_cast<SBitFrame*>(&frames_[1]);
    seg->mNumFrames = 1;
    seg->mEnd0 = at(-40, 0, 400);
    seg->mEnd1 = at(40, 0, 400);
    const char* start = PolyBufferNext;
    PolyBufferEnd = PolyBufferNext + 3 * 24 + 20 + 10; // three lines, one tile and a little
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 92u);
    const auto recs = allRecords();
    ASSERT_EQ(recs.size(), 4u);
    int lines = 0, tiles = 0;
    for (P_TAG* p : recs) {
        lines += getcode(p) == 0x50;
        tiles += (getcode(p) & ~PRIM_CODE_ABE) == 0x68;
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(tiles, 1);
    CalcPolyBufferEnd();
}

TEST_F(BitDraw, RibbonThatRunsOutEndsOnlyItselfAndLaterBitsStillFit)
{
    texturedRibbon(10, 400);
    auto* l = new CGLine();
    l->mPointA = at(0, 40, 400);
    l->mPointB = at(20, 40, 400);
    const char* start = PolyBufferNext;
    PolyBufferEnd = PolyBufferNext + 2 * 288 + 100;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 2u * 288u + 24u);
    EXPECT_EQ(entry(100).size(), 2u * 7u + 1u);
    CalcPolyBufferEnd();
}

// ---- Mends ----

TEST_F(BitDraw, RibbonsOutsideTheScreenRecordsDrawNothing)
{
    auto* tooLong = texturedRibbon(37, 400);
    EXPECT_NE(log().find("NumPoints too big for buffer."), std::string::npos);
    auto* tooShort = new CRibbon(1, 0);
    EXPECT_NE(log().find("NumPoints must be at least 2"), std::string::npos);
    tooShort->mpPoints[0] = SRibbonPoint{};
    const char* start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 0u);
    EXPECT_TRUE(allRecords().empty());
    delete tooLong;
    delete tooShort;
}

TEST_F(BitDraw, PolylineWithABadCountHoldsNoPointsAndDrawsNothing)
{
    auto* p = new CPolyLine(100);
    auto* g = new CGPolyLine(0);
    EXPECT_NE(log().find("Bad numsegs sent to polyline constructor"), std::string::npos);
    EXPECT_NE(log().find("Bad numsegs sent to gpolyline constructor"), std::string::npos);
    EXPECT_EQ(p->mNumSegments, 0);
    EXPECT_EQ(p->mpPoints, nullptr);
    EXPECT_EQ(g->mNumSegments, 0);
    p->SetSemiTrans();
    g->SetLine(at(0, 0, 100), at(0, 0, 200));
    const char* start = PolyBufferNext;
    Bit_DisplayAll();
    EXPECT_EQ(taken(start), 0u);
    delete p;
    delete g;
}

// ---- Plain ribbon ----

TEST_F(BitDraw, PlainRibbonLeavesAMotionTrail)
{
    auto* r = new CRibbon(3, 1);
    for (int i = 0; i < 3; ++i) {
        r->mpPoints[i] = SRibbonPoint{};
        r->mpPoints[i].mPos = at(i * 40 - 40, 0, 400);
        r->mpPoints[i].mRGB[0] = 100;
        r->mpPoints[i].mWidth = 8;
    }
    // Displays 1 and 2: two bands and a packet per segment; from the third a trail quad too.
    const size_t bytes[4] = {2 * 96, 2 * 96, 2 * 136, 2 * 136};
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        Db_FlipClear();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        const char* start = PolyBufferNext;
        Bit_DisplayAll();
        EXPECT_EQ(taken(start), bytes[d]);
        EXPECT_EQ(r->mLeaveTrail, d + 2);
        for (int i = 0; i < 3; ++i)
            r->mpPoints[i].mPos.vy += 10 << 12; // the ribbon moves down
    }
    // The trail quad of the last display runs from where the centre line was two displays before.
    const auto recs = entry(100);
    ASSERT_EQ(recs.size(), 8u);
    auto* trail = reinterpret_cast<POLY_G4*>(recs[7]);
    EXPECT_EQ(trail->y2 - trail->y0, (30 * 256 / 400) - (10 * 256 / 400));
    EXPECT_EQ(getcode(trail), 0x3A);
}

// ---- The level loop's calls ----

TEST_F(BitDraw, LevelLoopDrawsOnlyWhatOutlivedItsUpdate)
{
    // Sparks of lives 0 to 4: each frame updates, deletes the dead, then draws.
    Spark_SetDirection(CSVector(0, 0, 0));
    Spark_SetSpread(CSVector(0, 0, 0));
    for (int life = 0; life < 5; ++life) {
        auto* s = new CSpark(at(life * 10, 0, 400), 0, 0, 1);
        s->mLife = uint16_t(life);
    }
    new CSmokeTrail(at(0, 40, 400), 2, 1, 100, 100, 100, 1, 1, 200, 1);
    const int tiles[5] = {3, 2, 1, 0, 0}; // a spark dies in the update its age reaches its life (0 and 1 at once)
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        ++GFrameCount;
        Bit_UpdateAll();
        Bit_DeleteDead();
        Db_FlipClear();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
        Bit_DisplayAll();
        int drawn = 0;
        for (P_TAG* p : allRecords())
            drawn += (getcode(p) & ~PRIM_CODE_ABE) == 0x68;
        EXPECT_EQ(drawn, tiles[frame]);
        EXPECT_EQ(NonRenderedBitList != nullptr, frame == 0); // the trail's two updates
    }
    Bit_KillAll();
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(log().find("Still some bits left"), std::string::npos);
}

// ---- Whole frames ----

TEST_F(BitDraw, GoldenFrames)
{
    struct Frame {
        const char* name;
        void (*build)(BitDraw&);
        uint32_t hash;
    };
    const Frame frames[] = {
        {"glow_sparks_lines",
         [](BitDraw& t) {
             auto* g = new CGlow(at(0, -10, 300), 30, 25, 255, 220, 120, 160, 80, 20);
             g->SetFringeRGB(0, 60, 20, 0);
             Spark_SetSize(2);
             Spark_SetStartRGB(255, 200, 80);
             for (int i = 0; i < 40; ++i)
                 new CSpark(at(Utils_Random(200) - 100, Utils_Random(120) - 40, 250 + Utils_Random(100)), 0, 0, 9);
             for (int i = 0; i < 6; ++i) {
                 auto* l = new CGLine();
                 l->mPointA = at(-120 + 40 * i, 60, 350);
                 l->mPointB = at(-100 + 40 * i, 20, 350);
                 l->mColourA = 0x5000FFFFu;
             }
             auto* poly = new CGPolyLine(8);
             poly->mStart = at(-150, 80, 400);
             for (int i = 0; i < 8; ++i)
                 poly->mpPoints[i] = SPolyLinePoint{at(-150 + 40 * (i + 1), 80 - (i % 2) * 30, 400),
                                                    0x50000000u | uint32_t(30 * i) << 16 | 0xFFu};
             (void)t;
         },
         4058620923u},
        {"ribbon_sprites_strip",
         [](BitDraw& t) {
             CTexturedRibbon* r = t.texturedRibbon(10, 450);
             for (int i = 0; i < 10; ++i)
                 r->mpPoints[i].mPos.vy = ((2 * i - 9) * (2 * i - 9) / 2 - 30) << 12;
             r->mUScroll = 5;
             r->mVScroll = 12;
             auto* plain = new CRibbon(8, 0);
             for (int i = 0; i < 8; ++i) {
                 SRibbonPoint& p = plain->mpPoints[i];
                 p = SRibbonPoint{};
                 p.mPos = at(-140 + 40 * i, 110 - (i * i), 420);
                 p.mRGB[0] = uint8_t(40 + 25 * i), p.mRGB[1] = 90, p.mRGB[2] = uint8_t(220 - 25 * i);
                 p.mWidth = uint16_t(4 + i);
             }
             for (int i = 0; i < 5; ++i) {
                 CFlatBit* s = t.sprite(-160 + 80 * i, 70, 300 + 50 * i);
                 s->mAngle = int16_t(i * 300);
                 s->SetRGB(128, 128 - 20 * i, 60 + 10 * i);
             }
             CLinked2EndedBit* seg[3];
             for (int i = 2; i >= 0; --i) {
                 seg[i] = new CLinked2EndedBit();
                 seg[i]->mpFrames = seg[i]->mpFrame = reinterpret_cast<SBitFrame*>(&t.frames_[1]);
                 seg[i]->mNumFrames = 1;
                 seg[i]->mEnd0 = at(-200 + 50 * i, -60 + 15 * i, 380);
                 seg[i]->mEnd1 = at(-150 + 50 * i, -60 + 15 * (i + 1), 380);
             }
             seg[0]->SetFlags(BITFLAG_STRIPSTART);
             auto* q = new CQuadBit();
             q->mpTexture = t.ribbonTex_;
             q->OrientUsing(at(120, 60, 330), CSVector(0, -4096, 0), 40, 40, 0);
             q->SetSemiTrans();
         },
         185538775u},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        Bit_KillAll();
        Utils_SeedRandom(312921176);
        f.build(*this);
        const uint32_t h = drawFrame(f.name);
        EXPECT_EQ(h, f.hash) << std::hex << h;
    }
}

// The effects of the skater and the level, each grown for some frames from
// a seeded generator: a dust puff on landing, rings spreading on water, a jet
// beam and a proximity glow, the last two with a body at the head of MechList
// standing for the first skater.
TEST_F(BitDraw, EffectGoldenFrames)
{
    // The "smoke" animation, one frame of the 16 x 16 sprite.
    const uint32_t frame16 = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
    fixture::Bytes seq = fixture::SequencerChunk({{"smoke", {{frame16, Texture_Ref(spriteTex_)}}}}).data;
    SSequencerNode smoke{};
    smoke.pData = reinterpret_cast<uint8_t*>(seq.data());
    smoke.pNext = SequencerList;
    SequencerList = &smoke;
    auto* first = new CBody();
    first->mPos = at(0, 0, 350);
    first->AttachTo(&MechList);

    struct Frame {
        const char* name;
        void (*build)(BitDraw&);
        uint32_t hash;
    };
    const Frame frames[] = {
        {"dust_puff",
         [](BitDraw&) {
             auto* skater = new CPelko();
             skater->mPos = at(0, 40, 380);
             skater->mVel = at(1, 0, 0);
             skater->mTerrain = 6;
             skater->mDust.Start(6, DUST_LAND);
             for (int i = 0; i < 8; ++i)
                 skater->mDust.Update(skater);
             // The clouds are drawn without their skater, which would take them along.
             for (CFlatBit*& c : skater->mDust.mpClouds)
                 c = nullptr;
             skater->mDust.mCount = 0;
             delete skater;
         },
         792474929u},
        {"rings_on_water",
         [](BitDraw&) {
             for (int i = 0; i < 5; ++i) {
                 auto* ring = new CRingBit(at(-120 + 60 * i, 60, 300 + 20 * i), 40 + 5 * i, 221, 238, 255, 12, 4);
                 for (int n = 0; n <= i; ++n)
                     ring->Update();
             }
         },
         2357095192u},
        {"beam",
         [](BitDraw&) {
             auto* beam = new CBeamRibbon(at(-150, 20, 400), CSVector(0, 3072, 0), 300, 0xFFFF, 0, 255, 160, 60, 5,
                                          kRibbonTexture);
             for (int n = 0; n < 6; ++n) {
                 ++GFrameCount;
                 beam->Update();
             }
         },
         3436490579u},
        {"proximity_glow",
         [](BitDraw&) {
             auto* emitter = new CProximityBit(at(0, 0, 350), 500, 100, 40, 15, 64, 255, 240, 160, 200, 90, 30);
             for (int n = 0; n < 3; ++n) {
                 ++GFrameCount;
                 Bit_UpdateAll();
             }
             EXPECT_NE(emitter->mpGlow, nullptr);
         },
         4168704671u},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        Bit_KillAll();
        Utils_SeedRandom(312921176);
        GFrameCount = 40;
        f.build(*this);
        const uint32_t h = drawFrame(f.name);
        EXPECT_EQ(h, f.hash) << std::hex << h;
    }
    Bit_KillAll();
    first->DeleteFrom(&MechList);
    delete first;
    SequencerList = smoke.pNext;
}

} // namespace
