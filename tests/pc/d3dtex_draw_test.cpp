// A level texture from its palette and 4-bit record to the screen: the palette
// and the record go through the calls that level loading makes, the Texture
// record is drawn by textured records in a game frame through the display
// buffers' ordering table, and the shown surface is probed. Expected pixels
// come from d3dtex_draw_expected.py beside this file.
//
// Direct3D only: the software rasteriser has no textured drawing to compare.
#include "pc/d3dtex.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/surface_pixels.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/pchost.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/paletted.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "render/texture.h"

namespace {

constexpr uint32_t kPaletteChecksum = 0x1A2B3C4D;
constexpr uint32_t kTextureChecksum = 0x600DF00D;

// The palette as the file holds it (see the script for each colour's part).
constexpr std::array<uint16_t, 16> kFilePalette = {
    0x7C1F, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x1110, 0x294A, 0x8000,
    0xFC1F, 0x0C41, 0x03FF, 0x7C1E, 0x7E00, 0x3DEF, 0x5294, 0x0007,
};

constexpr uint16_t kSky = 0x39E7; // grey 60

// The 16 x 16 image is laid out for a filtering device: texels go in pairs
// that share an index, across (15, 0), (1, 2), (3, 4) ... (13, 14) and down
// (0, 1), (2, 3) ... A probe between the two texels of a pair reads its index
// exactly whatever the filter weights. The pairs across straddle the bytes of
// the 4-bit rows, so nibbles read in the wrong order move a neighbour's index
// into every probe.
constexpr int kSide = 16;
int cellIndex(int cx, int cy) { return cx == 0 ? 4 : (cy * 7 + cx - 1) % 16; }
int pixelIndex(int x, int y) { return cellIndex(((x + 1) / 2) % 8, y / 2); }

// Drawn 128 pixels square at (64, 64): 8 screen pixels a texel. Probe (cx, cy),
// cx 1 to 7 (pair 0 wraps round the edge), sits at texel x 2cx, texel y 2cy + 1.
constexpr int kLeft = 64, kTop = 64, kSize = 128;
int probeX(int cx) { return kLeft + 16 * cx; }
int probeY(int cy) { return kTop + 16 * cy + 8; }

class LevelTextureDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartHeadlessDisplay(640, 480, false);
        D3DPOLY_Startup();
        D3DTEX_Init();
        Db_Init(0, 0);
        Db_SkyColor = 0x3C3C3C;
        Db_UpdateSky();
        Pal_Init();
        Spool_InitTextureHash();
        baseSurfaces_ = plat::LiveSurfaceCount();
    }
    void TearDown() override
    {
        Db_FreeBuffers();
        StopHeadlessDisplay();
        if (node_)
            Spool_DeleteTextureNode(node_);
        Spool_InitTextureHash();
        Pal_RemoveUnusedPalettes();
        Pal_Cleanup();
    }

public:
    // What the level loader does for one 16-colour palette and one texture
    // record naming it.
    D3DTextureListEntry* loadLevelTexture()
    {
        colours_ = kFilePalette;
        pal_ = Pal_LoadPalette(kPaletteChecksum, colours_.data(), PALETTE_16_ENTRY, 1);
        D3DTEX_AddToPaletteList(kPaletteChecksum, colours_.data(), 16);
        node_ = Spool_NewTextureNode(kTextureChecksum);

        fixture::TextureRecordLayout layout;
        layout.colours = 16;
        layout.paletteChecksum = kPaletteChecksum;
        layout.width = layout.height = kSide;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                layout.pixels.push_back(uint8_t(pixelIndex(x, y)));
        record_ = fixture::TextureRecord(layout);
        auto* entry =
            static_cast<D3DTextureListEntry*>(D3DTEX_AddToTextureList(record_.data(), kPaletteChecksum, node_));
        return entry;
    }

    POLY_FT4* texturedQuad(bool raw, uint8_t r, uint8_t g, uint8_t b)
    {
        auto* p = static_cast<POLY_FT4*>(Prim_TakeRecord(sizeof(POLY_FT4)));
        EXPECT_NE(p, nullptr);
        std::memset(p, 0, sizeof *p);
        setPolyFT4(p);
        setShadeTex(p, raw);
        setRGB0(p, r, g, b);
        const int16_t x0 = kLeft, y0 = kTop, x1 = kLeft + kSize, y1 = kTop + kSize;
        const uint8_t last = kSide - 1;
        p->x0 = x0, p->y0 = y0;
        p->x1 = x1, p->y1 = y0, p->u1 = last;
        p->x2 = x0, p->y2 = y1, p->v2 = last;
        p->x3 = x1, p->y3 = y1, p->u3 = last, p->v3 = last;
        p->depth = 0.25f;
        Prim_SetTexture(p, node_);
        return p;
    }

    DXPOLY* texturedDxPoly(uint32_t rgb)
    {
        auto* p = static_cast<DXPOLY*>(Prim_TakeRecord(sizeof(DXPOLY)));
        EXPECT_NE(p, nullptr);
        std::memset(p, 0, sizeof *p);
        setcode(p, DXPOLY_CODE);
        p->depth = 0.25f;
        p->count = 4;
        const float l = kLeft, t = kTop, r = kLeft + kSize, b = kTop + kSize;
        p->v.textured[0] = DXTEXVERTEX{l, t, 0.25f, 1.0f, rgb, 0.0f, 0.0f};
        p->v.textured[1] = DXTEXVERTEX{r, t, 0.25f, 1.0f, rgb, 1.0f, 0.0f};
        p->v.textured[2] = DXTEXVERTEX{r, b, 0.25f, 1.0f, rgb, 1.0f, 1.0f};
        p->v.textured[3] = DXTEXVERTEX{l, b, 0.25f, 1.0f, rgb, 0.0f, 1.0f};
        Prim_SetTexture(p, node_);
        return p;
    }

    // One game frame with the record in the 3D table, as the level loop runs it.
    static void gameFrame(void* (*build)(LevelTextureDraw&), LevelTextureDraw& self)
    {
        Db_BeginFrame();
        void* record = build(self);
        ASSERT_TRUE(addPrim(&pDoubleBuffer->ViewOT[100], record));
        D3D_BeginScene();
        Db_EndFrame();
        D3D_EndSceneAndFlip();
        PollHost();
    }
    static uint16_t shown(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }
    static std::string log() { return ReadTestLog(); }

protected:
    TempDir dir_;
    ResetScope reset_;
    GameHeapScope heap_{dir_};
    int baseSurfaces_ = 0;
    std::array<uint16_t, 16> colours_{}; // the loaded file's palette, converted in place
    std::string record_;
    S_Pal* pal_ = nullptr;
    Texture* node_ = nullptr;
};

TEST_F(LevelTextureDraw, TexelsReachTheScreenAndTransparentColoursLeaveTheSky)
{
    D3DTextureListEntry* entry = loadLevelTexture();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(node_->d3dTexture, entry);
    EXPECT_EQ(entry->sTexture, node_);
    EXPECT_EQ(pal_->RemapIndex, 0); // the key colour is already at index 0
    EXPECT_EQ(entry->isOpaque, 0);

    struct Case {
        const char* name;
        void* (*build)(LevelTextureDraw&);
        std::array<uint16_t, 16> expected; // by palette index
    };
    const Case cases[] = {
        {"POLY_FT4 coloured (128, 64, 255)",
         [](LevelTextureDraw& f) -> void* { return f.texturedQuad(false, 128, 64, 255); },
         {0x39E7, 0xA000, 0x0320, 0x001F, 0xA33F, 0x50C4, 0x310A, 0x39E7, 0x39E7, 0x0023, 0xA320, 0x981F, 0x01BF,
          0x498F, 0x6A14, 0x2000}},
        {"POLY_FT4 raw",
         [](LevelTextureDraw& f) -> void* { return f.texturedQuad(true, 128, 64, 255); },
         {0x39E7, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8204, 0x528A, 0x39E7, 0x39E7, 0x0883, 0xFFE0, 0xF01F, 0x043F,
          0x7BCF, 0xA534, 0x3800}},
        {"DXPOLY grey 0x808080",
         [](LevelTextureDraw& f) -> void* { return f.texturedDxPoly(0x00808080); },
         {0x39E7, 0xA000, 0x0500, 0x0014, 0xA514, 0x5142, 0x31A6, 0x39E7, 0x39E7, 0x0041, 0xA500, 0x9814, 0x0294,
          0x4A69, 0x6B4D, 0x2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gameFrame(c.build, *this);
        for (int cy = 0; cy < 8; ++cy)
            for (int cx = 1; cx < 8; ++cx) {
                const int index = cellIndex(cx, cy);
                EXPECT_EQ(shown(probeX(cx), probeY(cy)), c.expected[size_t(index)])
                    << "cell " << cx << "," << cy << " index " << index;
            }
        EXPECT_EQ(shown(kLeft - 1, kTop + 40), kSky);
        EXPECT_EQ(shown(kLeft + kSize, kTop + 40), kSky);
        EXPECT_EQ(shown(kLeft + 40, kTop + kSize), kSky);
    }
    EXPECT_EQ(log().find("ASSERT!"), std::string::npos);
    EXPECT_EQ(log().find("Palette Checksum not found"), std::string::npos);
}

TEST_F(LevelTextureDraw, AFreedTextureIsUnboundAndItsRecordsDrawNothing)
{
    // Drawing binds the surface to stage 0; freeing the entry (as unused
    // textures are freed between levels) drops that binding, and a record still
    // naming the Texture afterwards draws nothing.
    ASSERT_NE(loadLevelTexture(), nullptr);
    auto build = [](LevelTextureDraw& f) -> void* { return f.texturedQuad(true, 128, 128, 128); };
    gameFrame(build, *this);
    EXPECT_EQ(shown(probeX(2), probeY(0)), 0xF800); // index 1, red
    ASSERT_NE(lpDirect3DDevice7->Texture(0), nullptr);
    EXPECT_EQ(lpDirect3DDevice7->Texture(0), node_->d3dTexture->lpddsTexture);

    D3DTEX_FreeTextureEntry(node_->d3dTexture);
    EXPECT_EQ(node_->d3dTexture, nullptr);
    EXPECT_EQ(lpDirect3DDevice7->Texture(0), nullptr);
    EXPECT_EQ(plat::LiveSurfaceCount(), baseSurfaces_);

    gameFrame(build, *this);
    for (int cy = 0; cy < 8; ++cy)
        for (int cx = 1; cx < 8; ++cx)
            EXPECT_EQ(shown(probeX(cx), probeY(cy)), kSky) << cx << "," << cy;
}

} // namespace
