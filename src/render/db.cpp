/*
 * Runs the two display buffers, each pairing an ordering table with half of one shared primitive
 * block. Callers link packets into the buffer pDoubleBuffer points at; that table is then drawn,
 * and the other buffer takes its turn. The front end swaps first and draws directly, while the
 * game path moves a finished buffer through the flags RenderNow, Rendering, Flip and Displayed in
 * turn. Db_Init must allocate and link the tables first; without a current buffer the frame calls
 * return early. The overlay helpers at the end scale design coordinates and link rectangles or
 * area packets.
 */
#include "render/db.h"

#include "runtime/debug.h"
#include "base/mem.h"
#include "runtime/globals.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/pchost.h"
#include "pc/pclibgpu.h"
#include "render/m3ddefs.h"
#include "render/services.h"
#include "platform/reset.h"

SDbState gDb;

// These names are bound to the members of gDb once; Db_ResetForTest assigns into gDb instead of
// replacing it, so they stay valid.
SDoubleBuffer (&DoubleBuffer)[2] = gDb.DoubleBuffer;
SDoubleBuffer*& pDoubleBuffer = gDb.pDoubleBuffer;
SDoubleBuffer*& pLastDoubleBuffer = gDb.pLastDoubleBuffer;
int32_t& Db_SkyColor = gDb.SkyColor;

namespace {

constexpr int kPolyBufferBase = 307200;

// What only this file reads: what is allocated, both primitive buffers in
// one block and one table each.
struct State {
    char* polyBlock = nullptr;
    int polyBufferSize = 0;
    // Entries each table was allocated with. It can exceed Db_GetOTSize() when kept buffers serve
    // fewer players, so linking and drawing both use this count.
    int otEntries = 0;
};
State gState;

SDoubleBuffer& other(SDoubleBuffer& b) { return &b == &DoubleBuffer[0] ? DoubleBuffer[1] : DoubleBuffer[0]; }

int wantedPolyBufferSize()
{
    const int extra = RenderServices().levelExtraPolyBytes();
    return kPolyBufferBase + (extra > 0 ? extra : 0);
}

void relink(SDoubleBuffer& b)
{
    if (!b.OT)
        return;
    // The direction chosen here must match the starting entry in drawTable; a table linked one way
    // and entered from the wrong end would yield a single entry.
    if (SoftwareRenderer)
        D3DPOLY_ClearOTag(b.OT, gState.otEntries);
    else
        D3DPOLY_ClearOTagR(b.OT, gState.otEntries);
}

// Direct3D draws the reversed table from its last entry; software mode the
// forward table from its first.
void drawTable(SDoubleBuffer& b)
{
    if (!b.OT)
        return;
    D3DPOLY_DrawOTag(SoftwareRenderer ? &b.OT[0] : &b.OT[gState.otEntries - 1]);
}

void clearScene(const SDoubleBuffer& b) { D3D_ClearScene(255, b.Draw.r0, b.Draw.g0, b.Draw.b0); }

int16_t scaleX(int x) { return Draw_ScaleX(x); }
int16_t scaleY(int y) { return Draw_ScaleY(y); }

void addRect(int x, int y, int w, int h, int r, int g, int b, bool semiTrans)
{
    if (!pDoubleBuffer || !pDoubleBuffer->OT)
        return;
    auto* p = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
    if (!p)
        return;
    setPolyF4(p);
    setSemiTrans(p, semiTrans);
    setRGB0(p, uint8_t(r), uint8_t(g), uint8_t(b));
    p->x0 = scaleX(x), p->y0 = scaleY(y);
    // The far corner is scaled as a sum, not as a scaled width, so adjoining rectangles share the
    // same edge after rounding.
    p->x1 = scaleX(x + w), p->y1 = scaleY(y);
    p->x2 = scaleX(x), p->y2 = scaleY(y + h);
    p->x3 = scaleX(x + w), p->y3 = scaleY(y + h);
    p->depth = -1.0f;
    addPrim(&pDoubleBuffer->OT[0], p);
}

} // namespace

void CalcPolyBufferEnd()
{
    PolyBufferEnd =
        (pDoubleBuffer && pDoubleBuffer->PolyBuffer) ? pDoubleBuffer->PolyBuffer + Db_PolyBufferSize() : nullptr;
}

int Db_GetOTSize() { return GNumberOfPlayers * 4096 + 2; }

int Db_PolyBufferSize() { return gState.polyBufferSize; }

void Db_AllocBuffers()
{
    // One player without extra bytes gives 307200 bytes and 4098 entries; a change to two players
    // needs 8194 entries, so both buffers are made anew.
    const int polySize = wantedPolyBufferSize();
    const int entries = Db_GetOTSize();
    // Buffers that are big enough are kept; a larger level or more players
    // get new ones rather than overrunning the old.
    if (gState.polyBlock && polySize <= gState.polyBufferSize && entries <= gState.otEntries)
        return;
    if (gState.polyBlock)
        Db_FreeBuffers();

    gState.polyBufferSize = polySize;
    gState.otEntries = entries;
    gState.polyBlock = static_cast<char*>(Mem_New(2u * unsigned(polySize), BIGHEAP, 1, nullptr));
    Prim_RegisterBlock(gState.polyBlock, 2u * unsigned(polySize));
    for (int i = 0; i < 2; ++i) {
        SDoubleBuffer& b = DoubleBuffer[i];
        const unsigned otBytes = 8u * unsigned(entries) + 2u;
        b.OT = static_cast<P_TAG*>(Mem_New(otBytes, BIGHEAP, 1, nullptr));
        Prim_RegisterBlock(b.OT, otBytes);
        // The first two entries stay outside the 3D table: 0 takes overlay packets and 1 the
        // closing draw-area packet.
        b.OT3D = b.OT + 2;
        b.ViewOT = b.OT3D;
        b.PolyBuffer = gState.polyBlock + size_t(i) * size_t(polySize);
    }
}

void Db_FreeBuffers()
{
    for (SDoubleBuffer& b : DoubleBuffer) {
        if (b.OT) {
            Prim_UnregisterBlock(b.OT);
            Mem_Delete(b.OT);
        }
        b.OT = b.OT3D = b.ViewOT = nullptr;
        b.PolyBuffer = nullptr;
    }
    if (gState.polyBlock) {
        Prim_UnregisterBlock(gState.polyBlock);
        Mem_Delete(gState.polyBlock);
    }
    gState.polyBlock = nullptr;
    gState.polyBufferSize = 0;
    gState.otEntries = 0;
    // Nothing may be written into the freed buffers.
    PolyBufferNext = PolyBufferEnd = nullptr;
}

void Db_UpdateSky()
{
    for (SDoubleBuffer& b : DoubleBuffer) {
        // 0x102030 gives red 0x10, green 0x20 and blue 0x30. For -1 only the flag changes and the
        // colour bytes keep their last values.
        if (Db_SkyColor == -1) {
            b.Draw.isbg = 0;
        } else {
            b.Draw.isbg = 1;
            b.Draw.r0 = uint8_t(Db_SkyColor >> 16);
            b.Draw.g0 = uint8_t(Db_SkyColor >> 8);
            b.Draw.b0 = uint8_t(Db_SkyColor);
        }
    }
}

void Db_Init(int, int)
{
    Db_SkyColor = 0;
    Db_AllocBuffers();
    // DrawAreaPrim lies inside these records and is linked into the tables by Db_EndFrame, so
    // their memory is registered like the primitive block.
    Prim_RegisterBlock(DoubleBuffer, sizeof DoubleBuffer);
    for (int i = 0; i < 2; ++i) {
        SDoubleBuffer& b = DoubleBuffer[i];
        b.OriginY = i * 256;
        PSXSTUB_InitDrawEnv(&b.Draw, 0, b.OriginY, 512, SCREENHEIGHT);
        // Buffer 0 draws at y 0 and displays y 256, buffer 1 the reverse: each Disp shows the area
        // the other buffer draws into. Db_ServiceBuffers relies on this when it shows a buffer
        // through the other one's Disp.
        PSXSTUB_InitDisplayEnv(&b.Disp, 0, 256 - b.OriginY, 512, SCREENHEIGHT);
    }
    Db_UpdateSky();
    for (SDoubleBuffer& b : DoubleBuffer) {
        b.Displayed = b.RenderNow = b.Rendering = b.Flip = 0;
        b.DrawArea = RECT16{0, int16_t(b.OriginY), 512, SCREENHEIGHT};
        relink(b);
    }
    // Db_BeginFrame builds in buffer 1 first; Db_FlipClear swaps before building, so the front end
    // starts with buffer 0.
    pDoubleBuffer = &DoubleBuffer[1];
    pLastDoubleBuffer = &DoubleBuffer[0];
    RenderServices().setPixelAspect(512, SCREENHEIGHT);
}

void Db_FlipClear()
{
    if (!pDoubleBuffer)
        return;
    pLastDoubleBuffer = pDoubleBuffer;
    pDoubleBuffer = &other(*pDoubleBuffer);
    relink(*pDoubleBuffer);
    PolyBufferNext = pDoubleBuffer->PolyBuffer;
    CalcPolyBufferEnd();
}

void Db_DisplayDraw()
{
    if (Mem_InspectorShow() == 1)
        Mem_InspectorSample(10000);
    if (!pDoubleBuffer)
        return;
    PSXSTUB_SetDisplayEnv(&pDoubleBuffer->Disp);
    PSXSTUB_SetDrawEnv(&pDoubleBuffer->Draw);
    PSXSTUB_DrawOrderingTable(pDoubleBuffer->OT);
    clearScene(*pDoubleBuffer);
    drawTable(*pDoubleBuffer);
}

void Db_BeginFrame()
{
    Mem_InspectorSample(10000);
    if (!pDoubleBuffer)
        return;
    // Db_DrawSyncCallback turns Rendering into Flip, which the first assertion below relies on.
    if (pDoubleBuffer->Rendering) {
        DrawSync(0);
        Db_DrawSyncCallback();
    }
    ASSERT_HERE(!pDoubleBuffer->Rendering, "Still Rendering after drawsync");
    ASSERT_HERE(!pDoubleBuffer->RenderNow, "Still RenderNow  Set");
    relink(*pDoubleBuffer);
    PolyBufferNext = pDoubleBuffer->PolyBuffer;
    CalcPolyBufferEnd();
}

void Db_EndFrame()
{
    if (!pDoubleBuffer || !pDoubleBuffer->OT)
        return;
    ASSERT_HERE(!pLastDoubleBuffer->RenderNow, "Other buffer still waiting to draw");
    ASSERT_HERE(!pDoubleBuffer->RenderNow, "pDoubleBuffer->RenderNow set");
    ASSERT_HERE(!pDoubleBuffer->Rendering, "pDoubleBuffer->Rendering set");

    SDoubleBuffer& b = *pDoubleBuffer;
    PSXSTUB_MakeDrawArea(&b.DrawAreaPrim, &b.DrawArea);
    b.DrawAreaPrim.depth = -1.0f;
    addPrim(&b.OT[1], &b.DrawAreaPrim);

    // Example from Db_Init: frame 1 marks buffer 1, Db_ServiceBuffers draws it and the callback
    // sets its Flip. Frame 2 marks buffer 0; the service call first shows buffer 1, then draws
    // buffer 0.
    b.RenderNow = 1;
    pLastDoubleBuffer = &b;
    pDoubleBuffer = &other(b);
    Db_ServiceBuffers();
    Db_DrawSyncCallback();
}

void Db_ServiceBuffers()
{
    SDoubleBuffer* buffers[2] = {&DoubleBuffer[0], &DoubleBuffer[1]};
    ASSERT_HERE(!(buffers[0]->Flip && buffers[1]->Flip), "Both Buffers Set to Flip");
    // Flips go before drawing: they clear the other buffer's Displayed flag, which lets that
    // buffer be drawn in this same call.
    for (SDoubleBuffer* b : buffers) {
        if (!b->Flip)
            continue;
        SDoubleBuffer& o = other(*b);
        PSXSTUB_SetDisplayEnv(&o.Disp);
        b->Flip = 0;
        b->Displayed = 1;
        o.Displayed = 0;
        b->FlipTime = Vblanks.load();
    }
    ASSERT_HERE(!(buffers[0]->RenderNow && buffers[1]->RenderNow), "Both Buffers Set to RenderNow");
    for (SDoubleBuffer* b : buffers) {
        // Drawing waits while the buffer is on screen or either one is being drawn.
        if (!(b->RenderNow && !b->Rendering && !b->Displayed && !other(*b).Rendering))
            continue;
        ASSERT_HERE(!b->Rendering, "Starting to draw, when not finished!");
        b->RenderNow = 0;
        b->Rendering = 1;
        PSXSTUB_SetDrawEnv(&b->Draw);
        clearScene(*b);
        drawTable(*b);
    }
}

void Db_DrawSyncCallback()
{
    if (!DoubleBuffer[0].Rendering && !DoubleBuffer[1].Rendering)
        return;
    for (SDoubleBuffer& b : DoubleBuffer) {
        if (b.Rendering) {
            // Flip is acted on by the next Db_ServiceBuffers, so a buffer finished at the end of
            // one game frame is shown at the end of the next.
            b.Rendering = 0;
            b.Flip = 1;
        }
    }
    Mem_InspectorShow();
}

void Db_Swap()
{
    if (!pDoubleBuffer)
        return;
    pLastDoubleBuffer = pDoubleBuffer;
    pDoubleBuffer = &other(*pDoubleBuffer);
    PSXSTUB_SetDisplayEnv(&pDoubleBuffer->Disp);
}

void Db_ClearCurrentOT()
{
    if (pDoubleBuffer)
        PSXSTUB_ClearOrderingTable(pDoubleBuffer->OT, gState.otEntries);
}

void Db_DrawImmediate()
{
    if (!pDoubleBuffer)
        return;
    PSXSTUB_ResetGraphics(0);
    if (pDoubleBuffer->OT3D)
        PSXSTUB_DrawOrderingTable(pDoubleBuffer->OT3D + 2048);
    pDoubleBuffer = &other(*pDoubleBuffer);
    PolyBufferNext = pDoubleBuffer->PolyBuffer;
    PollHost();
}

void Db_InstallDrawSyncCallback() { PSXSTUB_SetDrawDoneCallback(Db_DrawSyncCallback); }

void Db_NoteFileOpen(const char*, int, const char*) {}

// The product is taken in 64 bits, so it cannot overflow before it is scaled down. With a
// ScreenWidth of 640, 256 gives 163840 >> 9 = 320 and -1 gives -640 >> 9 = -2.
int16_t Draw_ScaleX(int x) { return int16_t((int64_t(x) * ScreenWidth) >> 9); }
int16_t Draw_ScaleY(int y) { return int16_t((int64_t(y) * ScreenHeight) / 240); }

void Draw_Rect(int x, int y, int w, int h, int r, int g, int b) { addRect(x, y, w, h, r, g, b, false); }

void Draw_TransRect(int x, int y, int w, int h, int r, int g, int b) { addRect(x, y, w, h, r, g, b, true); }

void Draw_SetArea(int x, int y, int w, int h, bool deep)
{
    if (!pDoubleBuffer || !pDoubleBuffer->OT)
        return;
    auto* p = static_cast<DR_AREA*>(Prim_TakeRecord(sizeof(DR_AREA)));
    if (!p)
        return;
    const RECT16 area{int16_t(x), int16_t(y + pDoubleBuffer->OriginY), int16_t(w), int16_t(h)};
    PSXSTUB_MakeDrawArea(p, &area);
    if (deep) {
        const float nearDistance = pCurrentViewport ? float(pCurrentViewport->Near) : 0.0f;
        p->depth = nearDistance / 16380.0f;
        // OT3D[4095] is OT[4097], the last entry of a one-player table and so the first one drawn
        // when the table is reversed.
        addPrim(&pDoubleBuffer->OT3D[4095], p);
    } else {
        p->depth = -1.0f;
        addPrim(&pDoubleBuffer->OT[0], p);
    }
}

void Draw_SetSpriteClut(const void*, int, int) {}

void Db_ResetForTest()
{
    gDb = {};
    gState = {};
}
CORVEL_RESET("db", 320, Db_ResetForTest)
