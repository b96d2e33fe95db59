// The display buffers through the real start-up on the headless backend:
// frames built with the drawing calls, drawn and flipped, read back from the
// shown surface. Colours as in tests/pc/d3dpoly_expected.py.
#include "render/db.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/surface_pixels.h"

#include <cstring>
#include <string>

#include "runtime/debug.h"
#include "base/mem.h"
#include "runtime/sysexit.h"
#include "runtime/globals.h"
#include "pc/pchost.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "pc/d3dscreen.h"
#include "platform/window.h"
#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "render/m3ddefs.h"
#include "render/services.h"

namespace {

// Builds frames in the ordering tables of pDoubleBuffer, sends them through a headless screen and
// checks both the bookkeeping and the pixels that arrive. The fixture brings up the display,
// polygon and texture layers before Db_Init makes the buffers, and frees the buffers while the
// display is still running. A test adds records between the start of a frame and its end, which is
// either gameFlip or frontEndFrame, and then reads the primary surface through shown. Pixels are
// RGB565, so the sky 0x102030 becomes 2 << 11 | 8 << 5 | 6 = 0x1106.
constexpr uint16_t kBlack = 0, kRed = 0xF800, kSky102030 = 0x1106;

class DisplayBuffers : public ::testing::Test {
protected:
    void SetUp() override { start(false); }
    // The derived fixture passes true to run this same start-up on the software rasteriser, so the
    // order of the calls is kept in one place.
    void start(bool software)
    {
        StartHeadlessDisplay(640, 480, software);
        D3DPOLY_Startup();
        D3DTEX_Init();
        Db_Init(0, 0);
    }
    // Reverse of start: the buffers go first, while the display they were made for still exists.
    void TearDown() override
    {
        Db_FreeBuffers();
        StopHeadlessDisplay();
    }

    // The game's frame end as the level loop does it.
    static void gameFlip()
    {
        // Expects the test to have called Db_BeginFrame and added its records already. Db_EndFrame
        // has to sit inside the scene, and afterwards pDoubleBuffer names the other buffer.
        D3D_BeginScene();
        Db_EndFrame();
        D3D_EndSceneAndFlip();
        PollHost();
    }
    // The front end's frame.
    static void frontEndFrame(void (*build)())
    {
        // Db_FlipClear comes before build, so that the new records land in an emptied table.
        // Unlike gameFlip, this leaves pDoubleBuffer on the buffer just drawn, and tests can
        // inspect its records afterwards.
        Db_FlipClear();
        build();
        D3D_BeginScene();
        Db_DisplayDraw();
        D3D_EndSceneAndFlip();
    }
    // Reads the front surface, so a drawing shows up here only once it has been flipped.
    static uint16_t shown(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }
    static std::string log() { return ReadTestLog(); }

    // The heap set-up logs: the log starts afresh in the temporary folder.
    TempDir dir_;
    ResetScope reset_;
    // Built from dir_, so it must be declared after it; members are destroyed in reverse, which
    // ends the heap before its folder goes.
    GameHeapScope heap_{dir_};
};

TEST_F(DisplayBuffers, SkyRectangleAndGouraudQuadReachTheScreen)
{
    // The colour is packed as 0xRRGGBB and is passed on by Db_UpdateSky, so that call has to come
    // before the frame is drawn.
    Db_SkyColor = 0x102030;
    Db_UpdateSky();
    Db_BeginFrame();
    Draw_Rect(0, 0, 128, 60, 255, 0, 0); // top-left quarter of the design space
    // A Gouraud quad in the 3D table, all corners green 255.
    auto* q = static_cast<POLY_G4*>(Prim_TakeRecord(sizeof(POLY_G4)));
    ASSERT_NE(q, nullptr);
    // Zero the record before setPolyG4, or the memset would wipe the code it writes. It also
    // leaves red and blue of the later corners at 0, so only their greens need setting.
    std::memset(q, 0, sizeof *q);
    setPolyG4(q);
    setRGB0(q, 0, 255, 0);
    q->g1 = q->g2 = q->g3 = 255;
    // Corners go top left, top right, bottom left, bottom right, in screen pixels; the probe at
    // (400, 300) is the middle of the quad.
    q->x0 = 320, q->y0 = 240, q->x1 = 480, q->y1 = 240, q->x2 = 320, q->y2 = 360, q->x3 = 480, q->y3 = 360;
    // Depth is the near distance 10 over four times the table entry: 10 / 400 = 0.025 for entry
    // 100.
    q->depth = 10.0f / (4 * 100);
    ASSERT_TRUE(addPrim(&pDoubleBuffer->ViewOT[100], q));
    gameFlip();

    EXPECT_EQ(shown(10, 10), kRed);
    EXPECT_EQ(shown(159, 119), kRed); // 128 * 640 / 512 = 160 wide, 60 * 2 = 120 high
    EXPECT_EQ(shown(160, 119), kSky102030);
    EXPECT_EQ(shown(400, 300), 0x07E0);
    EXPECT_EQ(shown(600, 450), kSky102030);
    EXPECT_EQ(log().find("ASSERT!"), std::string::npos);
}

TEST_F(DisplayBuffers, TwoBuffersTakeTurnsOverThreeFrames)
{
    struct Flags {
        int displayed, renderNow, rendering, flip;
    };
    struct Step {
        int built;           // buffer built this frame
        Flags first, second; // after the frame end
        uint8_t red;         // the frame's rectangle: on screen after its own flip
    };
    // Flip marks the buffer just finished and Displayed the one finished a frame earlier. After
    // the first frame there is no earlier one, so buffer 0 is still all zero; after the second,
    // buffer 0 has Flip and buffer 1 has Displayed.
    const Step steps[] = {
        {1, {0, 0, 0, 0}, {0, 0, 0, 1}, 255},
        {0, {0, 0, 0, 1}, {1, 0, 0, 0}, 0},
        {1, {1, 0, 0, 0}, {0, 0, 0, 1}, 255},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(pDoubleBuffer, &DoubleBuffer[s.built]);
        Db_BeginFrame();
        Draw_Rect(0, 0, 512, 240, s.red, 0, 0);
        gameFlip();
        EXPECT_EQ(pDoubleBuffer, &DoubleBuffer[1 - s.built]);
        EXPECT_EQ(pLastDoubleBuffer, &DoubleBuffer[s.built]);
        const Flags f[2] = {s.first, s.second};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(DoubleBuffer[i].Displayed, f[i].displayed) << "frame building " << s.built << " buffer " << i;
            EXPECT_EQ(DoubleBuffer[i].RenderNow, f[i].renderNow) << "frame building " << s.built << " buffer " << i;
            EXPECT_EQ(DoubleBuffer[i].Rendering, f[i].rendering) << "frame building " << s.built << " buffer " << i;
            EXPECT_EQ(DoubleBuffer[i].Flip, f[i].flip) << "frame building " << s.built << " buffer " << i;
        }
        // The red alternates between 255 and 0, so a screen still showing the previous frame would
        // fail here.
        EXPECT_EQ(shown(320, 240), s.red ? kRed : kBlack);
    }
    EXPECT_EQ(log().find("ASSERT!"), std::string::npos);
}

TEST_F(DisplayBuffers, SkyColourSetsTheClearAndMinusOneKeepsTheLastColour)
{
    Db_SkyColor = 0x102030;
    Db_UpdateSky();
    frontEndFrame([] {});
    EXPECT_EQ(DoubleBuffer[0].Draw.isbg, 1);
    EXPECT_EQ(DoubleBuffer[1].Draw.r0, 0x10);
    EXPECT_EQ(DoubleBuffer[1].Draw.g0, 0x20);
    EXPECT_EQ(DoubleBuffer[1].Draw.b0, 0x30);
    EXPECT_EQ(shown(0, 0), kSky102030);
    EXPECT_EQ(shown(639, 479), kSky102030);

    // -1 turns the clear off through isbg instead of setting a colour, so the old sky stays on
    // screen. Db_Init below brings back a black clear.
    Db_SkyColor = -1;
    Db_UpdateSky();
    frontEndFrame([] {});
    EXPECT_EQ(DoubleBuffer[0].Draw.isbg, 0);
    EXPECT_EQ(DoubleBuffer[1].Draw.isbg, 0);
    EXPECT_EQ(shown(320, 240), kSky102030);

    Db_Init(0, 0);
    EXPECT_EQ(Db_SkyColor, 0);
    EXPECT_EQ(DoubleBuffer[0].Draw.isbg, 1);
    EXPECT_EQ(DoubleBuffer[0].Draw.r0, 0);
}

TEST_F(DisplayBuffers, DesignSpaceRectangleCoversTheWholeScreen)
{
    frontEndFrame([] { Draw_Rect(0, 0, 512, 240, 255, 0, 0); });
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 479}, std::pair{639, 479}})
        EXPECT_EQ(shown(x, y), kRed) << x << "," << y;
    // The record itself, as written: (0, 0) to (640, 480), depth -1.0, in entry 0.
    auto* rect = reinterpret_cast<POLY_F4*>(Prim_Resolve(pDoubleBuffer->OT[0].link));
    ASSERT_NE(rect, nullptr);
    // 0x28 is the opaque flat quad; the semi-transparent bit, 2, makes it 0x2A for Draw_TransRect.
    EXPECT_EQ(getcode(rect), 0x28);
    EXPECT_EQ(rect->x3, 640);
    EXPECT_EQ(rect->y3, 480);
    EXPECT_EQ(rect->depth, -1.0f);

    frontEndFrame([] { Draw_TransRect(0, 0, 512, 240, 255, 0, 0); });
    EXPECT_EQ(getcode(Prim_Resolve(pDoubleBuffer->OT[0].link)), 0x2A);
}

TEST_F(DisplayBuffers, DrawAreaClipsTheOverlayAndTheFrameEndPacketIsInEntryOne)
{
    Db_BeginFrame();
    Draw_Rect(0, 0, 512, 240, 255, 0, 0);
    Draw_SetArea(0, 0, 256, 120, false); // added last: drawn before the rectangle
    auto* area = reinterpret_cast<DR_AREA*>(Prim_Resolve(pDoubleBuffer->OT[0].link));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(getcode(area), PRIM_CODE_DRAWAREA);
    EXPECT_EQ(area->y, pDoubleBuffer->OriginY);
    // gameFlip moves pDoubleBuffer on, so the buffer whose table is checked afterwards is
    // remembered here.
    SDoubleBuffer* built = pDoubleBuffer;
    gameFlip();
    // The area of 256 by 120 scales to 320 by 240 pixels: (400, 100) lies to its right and (100,
    // 300) below it, so both stay black.
    EXPECT_EQ(shown(100, 100), kRed);
    EXPECT_EQ(shown(400, 100), kBlack);
    EXPECT_EQ(shown(100, 300), kBlack);
    EXPECT_EQ(reinterpret_cast<P_TAG*>(&built->DrawAreaPrim), Prim_Resolve(built->OT[1].link));
}

TEST_F(DisplayBuffers, DeepDrawAreaGoesToTheFarEndOfTheFirst3DTable)
{
    SViewport viewport{512, SCREENHEIGHT, 0, 0, 10, 30000, 3413, 0, 0, 0};
    SViewport* saved = pCurrentViewport;
    pCurrentViewport = &viewport;
    Db_BeginFrame();
    Draw_SetArea(10, 20, 100, 50, true);
    // The viewport is a local, so the global is put back before an assertion can leave the test.
    pCurrentViewport = saved;
    auto* area = reinterpret_cast<DR_AREA*>(Prim_Resolve(pDoubleBuffer->OT3D[4095].link));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(getcode(area), PRIM_CODE_DRAWAREA);
    // 16380 is 4 * 4095, the same depth rule as for other 3D table entries.
    EXPECT_FLOAT_EQ(area->depth, 10.0f / 16380.0f);
    EXPECT_EQ(area->x, 10);
    EXPECT_EQ(area->y, 20 + pDoubleBuffer->OriginY);
}

TEST_F(DisplayBuffers, AFullPrimitiveBufferTakesNothingUntilTheNextFrame)
{
    Db_BeginFrame();
    EXPECT_EQ(PolyBufferEnd - PolyBufferNext, Db_PolyBufferSize());
    // One byte short of a rectangle record, so the request is refused and entry 0 stays empty.
    PolyBufferEnd = PolyBufferNext + sizeof(POLY_F4) - 1;
    Draw_Rect(0, 0, 512, 240, 255, 0, 0);
    EXPECT_EQ(Prim_Resolve(pDoubleBuffer->OT[0].link), nullptr);
    gameFlip();
    EXPECT_EQ(shown(320, 240), kBlack);
    // Starting a frame sets the limit afresh, so the shortened PolyBufferEnd needs no restoring.
    Db_BeginFrame();
    Draw_Rect(0, 0, 512, 240, 255, 0, 0);
    gameFlip();
    EXPECT_EQ(shown(320, 240), kRed);
}

TEST_F(DisplayBuffers, LargerLevelOrMorePlayersGetBuffersOfTheirSize)
{
    const int entries1 = Db_GetOTSize();
    // Two entries for the overlay plus 4096 for one player's 3D table; two players need 2 + 2 *
    // 4096 = 8194.
    EXPECT_EQ(entries1, 4098);
    EXPECT_EQ(Db_PolyBufferSize(), 307200);

    // Both grow while the buffers exist: new buffers of the new sizes.
    // The game's level table asks for 50000 extra bytes with one player and
    // 100000 with two.
    GNumberOfPlayers = 2;
    SRenderServices services;
    services.levelExtraPolyBytes = [] { return GNumberOfPlayers >= 2 ? 100000 : 50000; };
    Render_InstallServices(services);
    // Player count and services must be in place first, because Db_Init sizes the buffers from
    // them: 307200 + 100000 = 407200 bytes.
    Db_Init(0, 0);
    EXPECT_EQ(Db_GetOTSize(), 8194);
    EXPECT_EQ(Db_PolyBufferSize(), 407200);
    for (SDoubleBuffer& b : DoubleBuffer) {
        EXPECT_GE(Mem_GetBlockSize(b.OT), 8 * 8194);
        EXPECT_EQ(b.OT3D, b.OT + 2);
    }
    // Both polygon buffers share one block, the second starting 407200 bytes after the first.
    EXPECT_GE(Mem_GetBlockSize(DoubleBuffer[0].PolyBuffer), 2 * 407200);
    EXPECT_EQ(DoubleBuffer[1].PolyBuffer - DoubleBuffer[0].PolyBuffer, 407200);

    // The second player's table is usable to its last entry, and the frame's
    // limit is the end of the buffer being built.
    Db_BeginFrame();
    EXPECT_EQ(PolyBufferEnd, pDoubleBuffer->PolyBuffer + 407200);
    Draw_Rect(0, 0, 256, 120, 255, 0, 0);
    ASSERT_NE(Prim_Resolve(pDoubleBuffer->OT[0].link), nullptr);
    auto* tile = static_cast<TILE*>(Prim_TakeRecord(sizeof(TILE)));
    ASSERT_NE(tile, nullptr);
    std::memset(tile, 0, sizeof *tile);
    setTile(tile);
    setRGB0(tile, 0, 0, 255);
    tile->x0 = 600, tile->y0 = 400, tile->w = 10, tile->h = 10;
    tile->depth = 0.5f;
    // Index 8191 of OT3D is OT[8193], the last of the 8194 entries.
    ASSERT_TRUE(addPrim(&pDoubleBuffer->OT3D[4096 + 4095], tile));
    gameFlip();
    EXPECT_EQ(shown(605, 405), 0x001F);
    EXPECT_EQ(shown(100, 100), kRed);

    // Smaller sizes keep the buffers there are.
    P_TAG* ot = DoubleBuffer[0].OT;
    GNumberOfPlayers = 1;
    Render_InstallServices({});
    Db_Init(0, 0);
    EXPECT_EQ(DoubleBuffer[0].OT, ot);
    EXPECT_EQ(log().find("ASSERT!"), std::string::npos);
}

class SoftwareDisplayBuffers : public DisplayBuffers {
protected:
    void SetUp() override { start(true); }
};

TEST_F(SoftwareDisplayBuffers, FrameClearFillsTheLockedBackBuffer)
{
    // Tables are linked forward for the software rasteriser.
    EXPECT_EQ(Prim_Resolve(DoubleBuffer[0].OT[0].link), &DoubleBuffer[0].OT[1]);
    Db_SkyColor = 0x102030;
    Db_UpdateSky();
    Db_BeginFrame();
    D3D_BeginScene();
    // The software path writes pixels straight into the back buffer, so it stays locked from the
    // start of the scene until the flip.
    EXPECT_TRUE(lpBackBuffer->Locked());
    Db_EndFrame();
    D3D_EndSceneAndFlip();
    EXPECT_FALSE(lpBackBuffer->Locked());
    EXPECT_EQ(shown(0, 0), kSky102030);
    EXPECT_EQ(shown(639, 479), kSky102030);

    frontEndFrame([] {});
    EXPECT_EQ(shown(320, 240), kSky102030);
    EXPECT_EQ(log().find("D3D Error"), std::string::npos);
}

} // namespace
