// Records drawn through an ordering table into the headless back buffer.
// Expected pixels come from d3dpoly_expected.py beside this file.
#include "pc/d3dpoly.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/exit_trap.h"
#include "support/headless_display.h"
#include "support/reset.h"
#include "support/surface_pixels.h"

#include <array>
#include <cstring>
#include <string>
#include <new>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "platform/headless/headless_backend.h"
#include "platform/raster.h"
#include "platform/window.h"
#include "support/tempdir.h"
#include "render/texture.h"

namespace {

constexpr uint16_t kBlack = 0;
constexpr uint16_t kBackground60 = 0x39E7;     // grey 60 as the target holds it
constexpr uint16_t kShaded128_64_255 = 0xA33F; // (128, 64, 255) through the curve
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;

class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartHeadlessDisplay(640, 480, false);
        D3DPOLY_Startup();
        Prim_RegisterBlock(arena_, sizeof arena_);
        Prim_RegisterBlock(ot_, sizeof ot_);
        D3DPOLY_ClearOTagR(ot_, kEntries);
    }
    void TearDown() override
    {
        if (texSurface_) {
            Texture_DropRef(&texture_);
            texSurface_->Release();
        }
        Prim_UnregisterBlock(arena_);
        Prim_UnregisterBlock(ot_);
        StopHeadlessDisplay();
    }

    template <class Record>
    Record* take(uint8_t code)
    {
        static_assert(sizeof(Record) % 4 == 0);
        EXPECT_LE(used_ + sizeof(Record), sizeof arena_);
        auto* r = new (arena_ + used_) Record{};
        used_ += sizeof(Record);
        setcode(r, code);
        return r;
    }
    // Added to one entry: the record added last is drawn first.
    void add(void* record, int entry = 1) { ASSERT_TRUE(addPrim(&ot_[entry], record)); }

    // One frame: clear to a grey level (depth to 0.0), walk the table far to
    // near, flip; the result is read from the shown surface.
    void drawFrame(int grey = 0)
    {
        D3D_BeginScene();
        D3D_ClearScene(255, grey, grey, grey);
        D3DPOLY_DrawOTag(&ot_[kEntries - 1]);
        D3D_EndSceneAndFlip();
        D3DPOLY_ClearOTagR(ot_, kEntries);
        used_ = 0;
    }
    static uint16_t pixel(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }

    // An 8 by 8 ARGB1555 texture of one texel value, built on the device.
    Texture* makeTexture(uint16_t texel, bool opaque = true)
    {
        plat::SurfaceDesc sd;
        sd.kind = plat::SurfaceKind::Texture;
        sd.width = sd.height = 8;
        sd.format = plat::PixelFormat::ARGB1555;
        EXPECT_EQ(lpDirectDraw7->CreateSurface(sd, &texSurface_), plat::OK);
        texSurface_->Fill(texel);
        entry_ = D3DTextureListEntry{};
        entry_.lpddsTexture = texSurface_;
        entry_.sTexture = &texture_;
        entry_.orgWidth = entry_.orgHeight = entry_.width = entry_.height = 8;
        entry_.isOpaque = opaque ? 1 : 0;
        texture_ = Texture{};
        texture_.d3dTexture = &entry_;
        return &texture_;
    }

    template <class Quad>
    static void setQuad(Quad* p, int x0, int y0, int x1, int y1)
    {
        p->x0 = int16_t(x0), p->y0 = int16_t(y0);
        p->x1 = int16_t(x1), p->y1 = int16_t(y0);
        p->x2 = int16_t(x0), p->y2 = int16_t(y1);
        p->x3 = int16_t(x1), p->y3 = int16_t(y1);
    }
    POLY_F4* flatQuad(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, float depth = -1.0f)
    {
        auto* p = take<POLY_F4>(0x28);
        setQuad(p, x0, y0, x1, y1);
        setRGB0(p, r, g, b);
        p->depth = depth;
        return p;
    }
    DR_MODE* drawMode(uint32_t word)
    {
        auto* p = take<DR_MODE>(0xE1);
        Prim_SetCommandWord(p, word);
        return p;
    }

    static constexpr int kEntries = 4;
    alignas(8) uint8_t arena_[8192];
    size_t used_ = 0;
    P_TAG ot_[kEntries];
    plat::Surface* texSurface_ = nullptr;
    D3DTextureListEntry entry_{};
    Texture texture_{};
    TempDir dir_;
    ResetScope reset_;
};

TEST(BrightnessCurve, KnownValues)
{
    D3DPOLY_Startup();
    struct Case {
        int in, out;
    };
    for (Case c :
         {Case{0, 0}, Case{1, 6}, Case{16, 40}, Case{64, 101}, Case{128, 161}, Case{192, 211}, Case{255, 255}}) {
        const uint32_t v = D3DPOLY_Shade(uint8_t(c.in), uint8_t(c.in), uint8_t(c.in));
        EXPECT_EQ(v, uint32_t(c.out) << 16 | uint32_t(c.out) << 8 | uint32_t(c.out)) << c.in;
    }
    EXPECT_EQ(D3DPOLY_Shade(128, 0, 0), 161u << 16);
    EXPECT_EQ(D3DPOLY_Shade(0, 0, 64), 101u);
    D3DPOLY_ShutDown();
}

TEST_F(Renderer, EveryFlatKindFillsItsShapeThroughTheCurve)
{
    // Each record drawn alone with colour (128, 64, 255) on black: a probe
    // inside shows 161, 101, 255; a probe just outside stays black.
    struct Case {
        const char* name;
        int inX, inY, outX, outY;
    };
    const Case cases[] = {
        {"POLY_F3", 20, 20, 60, 60},    {"POLY_F4", 50, 50, 101, 50},    {"POLY_G3", 20, 20, 60, 60},
        {"POLY_G4", 50, 50, 101, 50},   {"TILE", 14, 16, 15, 16},        {"TILE_1", 200, 200, 201, 200},
        {"TILE_8", 307, 307, 308, 300}, {"TILE_16", 415, 415, 416, 400},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        if (name == "POLY_F3") {
            auto* p = take<POLY_F3>(0x20);
            p->x0 = 10, p->y0 = 10, p->x1 = 50, p->y1 = 10, p->x2 = 10, p->y2 = 50;
            setRGB0(p, 128, 64, 255);
            p->depth = -1.0f;
            add(p);
        } else if (name == "POLY_G3") {
            auto* p = take<POLY_G3>(0x30);
            p->x0 = 10, p->y0 = 10, p->x1 = 50, p->y1 = 10, p->x2 = 10, p->y2 = 50;
            setRGB0(p, 128, 64, 255);
            p->r1 = p->r2 = 128, p->g1 = p->g2 = 64, p->b1 = p->b2 = 255;
            p->depth = -1.0f;
            add(p);
        } else if (name == "POLY_F4") {
            add(flatQuad(40, 40, 101, 90, 128, 64, 255));
        } else if (name == "POLY_G4") {
            auto* p = take<POLY_G4>(0x38);
            setQuad(p, 40, 40, 101, 90);
            setRGB0(p, 128, 64, 255);
            p->r1 = p->r2 = p->r3 = 128, p->g1 = p->g2 = p->g3 = 64, p->b1 = p->b2 = p->b3 = 255;
            p->depth = -1.0f;
            add(p);
        } else {
            auto* t = take<TILE>(name == "TILE" ? 0x60 : name == "TILE_1" ? 0x68 : name == "TILE_8" ? 0x70 : 0x78);
            setRGB0(t, 128, 64, 255);
            t->depth = -1.0f;
            if (name == "TILE")
                t->x0 = 10, t->y0 = 12, t->w = 5, t->h = 7;
            else if (name == "TILE_1")
                t->x0 = 200, t->y0 = 200, t->w = 50, t->h = 50;
            else if (name == "TILE_8")
                t->x0 = 300, t->y0 = 300, t->w = 99, t->h = 3; // w, h are not read
            else
                t->x0 = 400, t->y0 = 400;
            add(t);
        }
        drawFrame();
        EXPECT_EQ(pixel(c.inX, c.inY), kShaded128_64_255) << name;
        EXPECT_EQ(pixel(c.outX, c.outY), kBlack) << name;
    }
}

TEST_F(Renderer, GouraudQuadKeepsEachColourAtItsCorner)
{
    // Corners in record order: top-left red, top-right green, bottom-left
    // blue, bottom-right white. A quad drawn in the wrong vertex order would
    // leave a corner uncovered or put a colour at the wrong corner.
    auto* p = take<POLY_G4>(0x38);
    setQuad(p, 100, 100, 300, 300);
    setRGB0(p, 255, 0, 0);
    p->r1 = 0, p->g1 = 255, p->b1 = 0;
    p->r2 = 0, p->g2 = 0, p->b2 = 255;
    p->r3 = p->g3 = p->b3 = 255;
    p->depth = -1.0f;
    add(p);
    drawFrame();
    auto channels = [](uint16_t v) { return std::array<int, 3>{v >> 11, (v >> 5) & 63, v & 31}; };
    auto tl = channels(pixel(101, 101)), tr = channels(pixel(298, 101));
    auto bl = channels(pixel(101, 298)), br = channels(pixel(298, 298));
    EXPECT_GT(tl[0], 28);
    EXPECT_LT(tl[1], 4);
    EXPECT_GT(tr[1], 58);
    EXPECT_LT(tr[0], 3);
    EXPECT_GT(bl[2], 28);
    EXPECT_LT(bl[0], 3);
    EXPECT_GT(br[0], 28);
    EXPECT_GT(br[1], 58);
    EXPECT_GT(br[2], 28);
    EXPECT_EQ(pixel(301, 200), kBlack);
}

TEST_F(Renderer, TexturedKindsModulateByTheShadedColourOrDrawWhiteWhenRaw)
{
    // Texel magenta (31, 0, 31) opaque; vertex colour 128 shows as 161.
    Texture* tex = makeTexture(0x8000 | 31 << 10 | 31);
    struct Case {
        uint8_t code;
        bool raw;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x24, false, 0xA014}, {0x2C, false, 0xA014}, {0x34, false, 0xA014}, {0x3C, false, 0xA014},
        {0x25, true, 0xF81F},  {0x2D, true, 0xF81F},  {0x35, true, 0xF81F},  {0x3D, true, 0xF81F},
    };
    for (const Case& c : cases) {
        const int kind = c.code & 0xFC;
        void* record = nullptr;
        if (kind == 0x24) {
            auto* p = take<POLY_FT3>(c.code);
            p->x0 = 10, p->y0 = 10, p->x1 = 90, p->y1 = 10, p->x2 = 10, p->y2 = 90;
            p->u1 = 7, p->v2 = 7;
            p->depth = -1.0f;
            Prim_SetTexture(p, tex);
            record = p;
        } else if (kind == 0x2C) {
            auto* p = take<POLY_FT4>(c.code);
            setQuad(p, 10, 10, 90, 90);
            p->u1 = p->u3 = 7, p->v2 = p->v3 = 7;
            p->depth = -1.0f;
            Prim_SetTexture(p, tex);
            record = p;
        } else if (kind == 0x34) {
            auto* p = take<POLY_GT3>(c.code);
            p->x0 = 10, p->y0 = 10, p->x1 = 90, p->y1 = 10, p->x2 = 10, p->y2 = 90;
            p->u1 = 7, p->v2 = 7;
            p->r1 = p->g1 = p->b1 = p->r2 = p->g2 = p->b2 = 128;
            p->depth = -1.0f;
            Prim_SetTexture(p, tex);
            record = p;
        } else {
            auto* p = take<POLY_GT4>(c.code);
            setQuad(p, 10, 10, 90, 90);
            p->u1 = p->u3 = 7, p->v2 = p->v3 = 7;
            p->r1 = p->g1 = p->b1 = p->r2 = p->g2 = p->b2 = p->r3 = p->g3 = p->b3 = 128;
            p->depth = -1.0f;
            Prim_SetTexture(p, tex);
            record = p;
        }
        setRGB0(record, 128, 128, 128);
        add(record);
        drawFrame();
        EXPECT_EQ(pixel(20, 20), c.expected) << std::hex << int(c.code);
        EXPECT_EQ(pixel(95, 95), kBlack) << std::hex << int(c.code);
    }
}

TEST_F(Renderer, TexturedRecordsWithoutADrawableTextureDrawNothingAndTheWalkGoesOn)
{
    Texture* tex = makeTexture(0xFFFF);
    // Drawn last (added first): an opaque marker that shows the walk went on.
    add(flatQuad(200, 200, 210, 210, 255, 0, 0));
    auto* noTexture = take<POLY_FT4>(0x2C);
    setQuad(noTexture, 0, 0, 100, 100);
    noTexture->depth = -1.0f;
    add(noTexture);
    Texture bare{};
    auto* noEntry = take<POLY_FT4>(0x2C);
    setQuad(noEntry, 0, 0, 100, 100);
    noEntry->depth = -1.0f;
    Prim_SetTexture(noEntry, &bare);
    add(noEntry);
    // The console's sprite kind, a gouraud line of three points and an
    // unknown high code: nothing to draw.
    for (uint8_t code : {uint8_t(0x64), uint8_t(0x58), uint8_t(0x90)}) {
        auto* sprite = take<POLY_GT4>(code);
        setQuad(sprite, 0, 0, 100, 100);
        setRGB0(sprite, 255, 255, 255);
        Prim_SetTexture(sprite, tex);
        add(sprite);
    }
    drawFrame();
    EXPECT_EQ(pixel(50, 50), kBlack);
    EXPECT_EQ(pixel(205, 205), kRed);
    Texture_DropRef(&bare);
}

// Records on unchanged states reach the device in one call; a state change
// draws what is pending first, so the order of the pixels is the table's.
TEST_F(Renderer, RecordsOnOneStateReachTheDeviceInOneCall)
{
    struct CountingBackend : plat::HeadlessBackend {
        plat::Result DrawPrimitives(plat::Device3D& d, const plat::RasterPrimitive* p, uint32_t n,
                                    const plat::TLVertex* v) override
        {
            calls.push_back(int(n));
            return plat::HeadlessBackend::DrawPrimitives(d, p, n, v);
        }
        std::vector<int> calls;
    } counting;
    // Far to near: three opaque quads side by side, then one semi-transparent
    // over them all, then an opaque one beside them.
    auto* semi = flatQuad(0, 0, 100, 100, 128, 128, 128, 0.4f);
    setSemiTrans(semi, true);
    add(flatQuad(70, 70, 90, 90, 0, 0, 255, 0.3f), 1);
    add(semi, 2);
    add(flatQuad(50, 0, 70, 20, 255, 0, 0, 0.5f), 3);
    add(flatQuad(25, 0, 45, 20, 0, 255, 0, 0.5f), 3);
    add(flatQuad(0, 0, 20, 20, 255, 0, 0, 0.5f), 3);
    plat::InstallBackend(counting);
    drawFrame(60);
    plat::UninstallBackend();
    // The three quads together, then the semi-transparent one and the last
    // (each state change draws what came before).
    ASSERT_GE(counting.calls.size(), 3u);
    const std::vector<int> tail(counting.calls.end() - 3, counting.calls.end());
    EXPECT_EQ(tail, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(pixel(80, 80), kBlue);
    EXPECT_EQ(pixel(10, 10), pixel(60, 10));
    EXPECT_NE(pixel(10, 10), pixel(35, 10));
    EXPECT_NE(pixel(35, 50), kBackground60);
}

TEST_F(Renderer, SemiTransparencyModesFromTheDrawModePacket)
{
    // Grey 128 over grey 60 in each console blend mode; the mode comes from
    // the packet drawn before the record (added after it to the same entry).
    const uint16_t expected[4] = {0x6B6D, 0xDEFB, 0x10A2, 0x632C};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        auto* quad = flatQuad(0, 0, 100, 100, 128, 128, 128);
        setSemiTrans(quad, true);
        add(quad);
        add(drawMode(0xE1000600u | mode << 5));
        drawFrame(60);
        EXPECT_EQ(pixel(50, 50), expected[mode]) << mode;
        EXPECT_EQ(pixel(150, 50), kBackground60) << mode;
        EXPECT_EQ(D3DPOLY_SemiTransMode(), int(mode));
    }
}

TEST_F(Renderer, FadePacketSubtractsAndATexturedRecordsPageModeCarriesOver)
{
    // 0xE1000640 (the screen fade's packet) selects subtraction.
    auto* quad = flatQuad(0, 0, 100, 100, 128, 128, 128);
    setSemiTrans(quad, true);
    add(quad);
    add(drawMode(0xE1000640u));
    drawFrame(60);
    EXPECT_EQ(pixel(50, 50), 0x10A2);

    // A semi-transparent textured record whose page has mode 1 (bits 5-6 = 01)
    // switches the mode for the untextured record after it: it adds.
    Texture* tex = makeTexture(0x8000); // black texel: adds nothing itself
    auto* quad2 = flatQuad(0, 0, 100, 100, 128, 128, 128);
    setSemiTrans(quad2, true);
    add(quad2);
    auto* textured = take<POLY_FT4>(0x2E);
    setQuad(textured, 200, 0, 300, 100);
    textured->u1 = textured->u3 = 7, textured->v2 = textured->v3 = 7;
    textured->tpage = 1 << 5;
    textured->depth = -1.0f;
    Prim_SetTexture(textured, tex);
    add(textured);
    drawFrame(60);
    EXPECT_EQ(pixel(50, 50), 0xDEFB);
    EXPECT_EQ(D3DPOLY_SemiTransMode(), 1);
}

TEST_F(Renderer, DepthTestedAndOverlayDrawing)
{
    // Drawn in this order: red at depth 0.5; green at 0.25 (farther: hidden);
    // blue at 0.75 (nearer: shown) on the right half; then an overlay (depth
    // -1.0) in the middle strip, and a semi-transparent overlay, which skip the
    // depth test; a semi-transparent record at 0.1 stays hidden.
    auto* semiHidden = flatQuad(0, 150, 100, 200, 128, 128, 128, 0.1f);
    setSemiTrans(semiHidden, true);
    auto* semiOverlay = flatQuad(0, 100, 100, 150, 128, 128, 128, -1.0f);
    setSemiTrans(semiOverlay, true);
    add(semiHidden);
    add(semiOverlay);
    add(drawMode(0xE1000620u)); // mode 1: adds
    add(flatQuad(0, 40, 100, 60, 0, 255, 0, -1.0f));
    add(flatQuad(50, 0, 100, 100, 0, 0, 255, 0.75f));
    add(flatQuad(0, 0, 100, 100, 0, 255, 0, 0.25f));
    add(flatQuad(0, 0, 100, 200, 255, 0, 0, 0.5f));
    drawFrame();
    EXPECT_EQ(pixel(20, 20), kRed);
    EXPECT_EQ(pixel(70, 20), kBlue);
    EXPECT_EQ(pixel(20, 50), kGreen);
    EXPECT_EQ(pixel(70, 50), kGreen);
    EXPECT_EQ(pixel(20, 120), 0xFD14); // red 255 plus grey 161 (limited to 255)
    EXPECT_EQ(pixel(20, 170), kRed);
}

TEST_F(Renderer, TexturesWithTransparentTexelsDoNotWriteDepth)
{
    // An opaque textured record at depth 0.5, then a flat record at 0.3:
    // hidden behind an opaque texture, shown when the texture has transparent
    // texels (its depth was never written).
    for (bool opaque : {true, false}) {
        Texture* tex = makeTexture(0x8000 | 31 << 10 | 31, opaque);
        add(flatQuad(0, 0, 100, 100, 0, 255, 0, 0.3f));
        auto* p = take<POLY_FT4>(0x2D);
        setQuad(p, 0, 0, 100, 100);
        p->u1 = p->u3 = 7, p->v2 = p->v3 = 7;
        p->depth = 0.5f;
        Prim_SetTexture(p, tex);
        add(p);
        drawFrame();
        EXPECT_EQ(pixel(50, 50), opaque ? 0xF81F : kGreen) << opaque;
        Texture_DropRef(&texture_);
        texSurface_->Release();
        texSurface_ = nullptr;
    }
}

TEST_F(Renderer, OversizedPolygonsAreDropped)
{
    struct Case {
        int x0, y0, x1, y1;
        bool drawn;
    };
    // Spans measured between the extreme vertices: 1024 across / 512 down are kept.
    const Case cases[] = {
        {-200, 10, 824, 20, true},
        {-200, 10, 825, 20, false},
        {10, -20, 20, 492, true},
        {10, -20, 20, 493, false},
    };
    for (const Case& c : cases) {
        add(flatQuad(c.x0, c.y0, c.x1, c.y1, 255, 0, 0));
        // The same span as a tile, moved clear of the quad.
        const int dx = c.x0 < 0 ? 0 : 100, dy = c.x0 < 0 ? 100 : 0;
        auto* tile = take<TILE>(0x60);
        tile->x0 = int16_t(c.x0 + dx), tile->y0 = int16_t(c.y0 + dy);
        tile->w = int16_t(c.x1 - c.x0), tile->h = int16_t(c.y1 - c.y0);
        setRGB0(tile, 0, 0, 255);
        tile->depth = -1.0f;
        add(tile);
        drawFrame();
        const int px = c.x0 < 0 ? 300 : 15, py = c.y0 < 0 ? 5 : 15;
        EXPECT_EQ(pixel(px, py), c.drawn ? kRed : kBlack) << c.x1 << "," << c.y1;
        EXPECT_EQ(pixel(px + dx, py + dy), c.drawn ? kBlue : kBlack) << c.x1 << "," << c.y1;
    }
}

TEST_F(Renderer, LinesOfTwoToFourPoints)
{
    auto* f2 = take<LINE_F2>(0x40);
    f2->x0 = 10, f2->y0 = 20, f2->x1 = 60, f2->y1 = 20;
    setRGB0(f2, 255, 0, 0);
    f2->depth = -1.0f;
    add(f2);
    auto* g2 = take<LINE_G2>(0x50);
    g2->x0 = 10, g2->y0 = 40, g2->x1 = 110, g2->y1 = 40;
    setRGB0(g2, 255, 0, 0);
    g2->r1 = 0, g2->g1 = 0, g2->b1 = 255;
    g2->depth = -1.0f;
    add(g2);
    // A triangle outline: through Direct3D an open strip 0-1-2.
    auto* f3 = take<LINE_F3>(0x48);
    f3->x0 = 200, f3->y0 = 10, f3->x1 = 300, f3->y1 = 10, f3->x2 = 200, f3->y2 = 110;
    setRGB0(f3, 0, 255, 0);
    f3->depth = -1.0f;
    add(f3);
    // Four points taken as 0, 1, 3, 2: top, right side, bottom; the strip is not closed.
    auto* f4 = take<LINE_F4>(0x4C);
    f4->x0 = 400, f4->y0 = 10, f4->x1 = 500, f4->y1 = 10;
    f4->x2 = 400, f4->y2 = 110, f4->x3 = 500, f4->y3 = 110;
    setRGB0(f4, 0, 0, 255);
    f4->depth = -1.0f;
    add(f4);
    drawFrame();

    EXPECT_EQ(pixel(35, 20), kRed);
    EXPECT_EQ(pixel(35, 22), kBlack);
    EXPECT_EQ(pixel(60, 20), kBlack); // the last point is not drawn
    const uint16_t nearStart = pixel(12, 40), nearEnd = pixel(107, 40);
    EXPECT_GT(nearStart >> 11, 28);
    EXPECT_LT(nearStart & 31, 3);
    EXPECT_GT(nearEnd & 31, 28);
    EXPECT_LT(nearEnd >> 11, 3);

    EXPECT_EQ(pixel(250, 10), kGreen); // segment 0-1
    EXPECT_EQ(pixel(249, 60), kGreen); // segment 1-2 (the diagonal: y = 10 + (300 - x - 0.5))
    EXPECT_EQ(pixel(200, 60), kBlack); // no closing segment 2-0

    EXPECT_EQ(pixel(450, 10), kBlue);
    EXPECT_EQ(pixel(500, 60), kBlue);
    EXPECT_EQ(pixel(450, 110), kBlue);
    EXPECT_EQ(pixel(400, 60), kBlack);
}

TEST_F(Renderer, FloatPolygonsOpaqueSemiTransparentAndTextured)
{
    auto makeDx = [&](float x0, float x1, uint32_t flags, uint32_t rgba, Texture* tex, int count) {
        auto* p = take<DXPOLY>(DXPOLY_CODE);
        p->flags = flags;
        p->count = count;
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {10, 10, 90, 90};
        for (int i = 0; i < 4; ++i) {
            if (tex)
                p->v.textured[i] =
                    DXTEXVERTEX{xs[i], ys[i], 0.5f, 1.0f, rgba, i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f};
            else
                p->v.plain[i] = DXVERTEX{xs[i], ys[i], 0.5f, 1.0f, rgba};
        }
        Prim_SetTexture(p, tex);
        add(p);
    };
    Texture* tex = makeTexture(0x8000 | 31 << 10 | 31);
    makeDx(10, 90, 0, 0x00808080, nullptr, 4);              // opaque grey 128 -> 161
    makeDx(110, 190, 0x40 | 0x100, 0x00808080, nullptr, 4); // mode 2: subtracts
    makeDx(210, 290, 0, 0x00808080, tex, 4);                // textured, modulated
    makeDx(310, 390, 0, 0x00FF0000, nullptr, 7);            // more vertices than it has room for
    drawFrame(60);
    EXPECT_EQ(pixel(50, 50), 0xA514); // (161, 161, 161)
    EXPECT_EQ(pixel(150, 50), 0x10A2);
    EXPECT_EQ(pixel(250, 50), 0xA014);
    EXPECT_EQ(pixel(350, 50), kBackground60);
}

TEST_F(Renderer, DrawAreaPacketScalesRemovesTheOriginAndClamps)
{
    struct Case {
        int16_t x, y, w, h;
        plat::Viewport expected;
    };
    // 640 by 480: x' = x * 640 >> 9, y' = y * 480 / 240.
    const Case cases[] = {
        {0, 256 + 10, 512, 100, {0, 20, 640, 200, 0.0f, 1.0f}}, // the second buffer's origin removed
        {-8, 0, 100, 240, {0, 0, 125, 480, 0.0f, 1.0f}},        // x clamped to 0, scaled width kept
        {8, 16, 64, 32, {10, 32, 80, 64, 0.0f, 1.0f}},
        {400, 0, 200, 100, {10, 32, 80, 64, 0.0f, 1.0f}}, // past the right edge: unchanged
    };
    for (const Case& c : cases) {
        auto* p = take<DR_AREA>(PRIM_CODE_DRAWAREA);
        p->x = c.x, p->y = c.y, p->w = c.w, p->h = c.h;
        D3DPOLY_DrawPrim(p);
        const plat::Viewport vp = lpDirect3DDevice7->CurrentViewport();
        EXPECT_EQ(vp.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(vp.y, c.expected.y) << c.x << "," << c.y;
        EXPECT_EQ(vp.width, c.expected.width) << c.x << "," << c.y;
        EXPECT_EQ(vp.height, c.expected.height) << c.x << "," << c.y;
    }
    EXPECT_EQ(reinterpret_cast<DR_AREA*>(arena_)->y, 10); // written back
    used_ = 0;

    // The area clips what is drawn after it.
    add(flatQuad(0, 0, 640, 480, 255, 0, 0));
    auto* area = take<DR_AREA>(PRIM_CODE_DRAWAREA);
    area->x = 0, area->y = 0, area->w = 256, area->h = 120;
    add(area);
    drawFrame();
    EXPECT_EQ(pixel(100, 100), kRed);
    EXPECT_EQ(pixel(400, 100), kBlack);
    EXPECT_EQ(pixel(100, 300), kBlack);
}

TEST_F(Renderer, StateSettersSkipRepeatsAndSetTheDeviceStates)
{
    D3D_BeginScene();
    using plat::RenderState;
    struct Case {
        int mode;
        uint32_t src, dest;
    };
    for (Case c : {Case{1, plat::BLEND_SRCALPHA, plat::BLEND_INVSRCALPHA},
                   Case{2, plat::BLEND_SRCALPHA, plat::BLEND_ONE}, Case{4, plat::BLEND_ZERO, plat::BLEND_INVSRCCOLOR},
                   Case{6, plat::BLEND_ONE, plat::BLEND_ONE}, Case{3, plat::BLEND_ONE, plat::BLEND_ZERO}}) {
        setAlphaBlendMode(c.mode);
        EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::SrcBlend), c.src) << c.mode;
        EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::DestBlend), c.dest) << c.mode;
    }
    // A value set behind the cache's back stays: the setter thinks it is current.
    setZBufferMode(1);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ZEnable), 1u);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ZWriteEnable), 0u);
    lpDirect3DDevice7->SetRenderState(RenderState::ZWriteEnable, 1);
    setZBufferMode(1);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ZWriteEnable), 1u);
    setZBufferMode(0);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ZEnable), 0u);
    setColorOperation(3);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ShadeMode), plat::SHADE_GOURAUD);
    EXPECT_EQ(lpDirect3DDevice7->TextureStageValue(0, plat::TextureStageState::ColorOp), plat::TOP_MODULATE);
    setColorOperation(0);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ShadeMode), plat::SHADE_FLAT);
    EXPECT_EQ(lpDirect3DDevice7->TextureStageValue(0, plat::TextureStageState::ColorOp), plat::TOP_SELECTARG2);
    // The frame start forgets the cache: the same value is set again.
    D3D_EndSceneAndFlip();
    lpDirect3DDevice7->SetRenderState(RenderState::ZEnable, 1);
    D3D_BeginScene();
    setZBufferMode(0);
    EXPECT_EQ(lpDirect3DDevice7->RenderStateValue(RenderState::ZEnable), 0u);
    D3D_EndSceneAndFlip();
}

TEST_F(Renderer, SoftwareModeLocksTheBackBufferForTheFrame)
{
    D3D_ShutDown(true);
    SoftwareRenderer = 1;
    InitDirectDraw7(plat::CreateMainWindow("Corvel"));
    Direct3D_Init(false);
    D3DPOLY_Startup();
    D3D_BeginScene();
    EXPECT_TRUE(lpBackBuffer->Locked());
    // Records go to the software rasteriser, which draws them at the frame's end.
    add(flatQuad(0, 0, 100, 100, 255, 0, 0));
    D3DPOLY_DrawOTag(&ot_[kEntries - 1]);
    D3D_EndSceneAndFlip();
    EXPECT_FALSE(lpBackBuffer->Locked());
    EXPECT_EQ(pixel(50, 50), 0xF800);
    EXPECT_EQ(pixel(150, 50), kBlack);
    SoftwareRenderer = 0;
}

} // namespace
