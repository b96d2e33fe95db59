// The software rasteriser: draws the primitive renderer's polygons and lines
// into the locked back buffer when software rendering is on.
#pragma once

#include <cstdint>

#include "pc/d3dtex.h"
#include "runtime/prim.h"

void SOFTREND_Startup();
void SOFTREND_ShutDown();
void SOFTREND_BeginScene(void* surface, int width, int height, int pitch);
void SOFTREND_EndScene();
void SOFTREND_DrawFlatPoly(VERTEX* v, int n, float depth, long flags);
void SOFTREND_DrawGouraudPoly(VERTEX* v, int n, float depth, long flags);
void SOFTREND_DrawTexturedFlatPoly(VERTEXUV* v, int n, float depth, long flags, D3DTextureListEntry* texture);
void SOFTREND_DrawTexturedGouraudPoly(VERTEXUV* v, int n, float depth, long flags, D3DTextureListEntry* texture);
void SOFTREND_DrawLine(VERTEX* a, VERTEX* b, float depth, long flags);

// ---- Spans and their fills ----

// Drawing flags of the draw calls, also kept in each span.
constexpr long SOFT_GOURAUD = 0x01;
constexpr long SOFT_TEXTURED = 0x02;
constexpr long SOFT_PERSPECTIVE = 0x04; // the caller gives u x rhw and v x rhw
constexpr long SOFT_SEMITRANS = 0x08;   // blended, mode in bits 4 and 5
constexpr long SOFT_HOLES = 0x40;       // the texture has transparent texels

// The rasteriser's vertex; the channels run from 0.0 to 1.0.
struct SoftVertex {
    float x, y, z, rhw;
    uint32_t colour; // the caller's 0xAARRGGBB
    float u, v;
    float red, blue, green, alpha;
};
static_assert(sizeof(SoftVertex) == 44);

struct SoftSpan;
// Writes exactly span->width pixels from `pixel`, the span's first pixel.
using SoftSpanFill = void (*)(SoftSpan* span, uint16_t* pixel);

// One row's run of pixels between two vertex states.
struct SoftSpan {
    SoftSpan* next;
    SoftSpan* prev;
    long flags;
    SoftVertex left, right;
    int firstX; // first pixel
    int endX;   // one past the last pixel
    int y;
    int width; // endX - firstX, never 0
    float depth;
    int colour; // 5:6:5 for untextured flat spans, the caller's 0xAARRGGBB for textured flat spans
    D3DTextureListEntry* texture;
    SoftSpanFill fill;
};

void fillSpanFlat(SoftSpan* span, uint16_t* pixel);
void fillSpanGouraud(SoftSpan* span, uint16_t* pixel);
void fillSpanTextured(SoftSpan* span, uint16_t* pixel);
void fillSpanTexturedGouraud(SoftSpan* span, uint16_t* pixel);

// A component already placed in its 5:6:5 field, one word per field.
struct SoftTableEntry {
    uint16_t red, green, blue;
};
// The tables start-up makes, as at program start (empty). Other modules read
// them under the names below, which are its fields.
struct SSoftrendState {
    // [texel component 0..31][intensity 0..255]
    SoftTableEntry modulateTable[32][256] = {};
    // [mode][background component][foreground component], green at 5-bit precision
    SoftTableEntry blendTable[4][32][32] = {};
    // A 64 by 64 grid; nothing draws with it.
    D3DTextureListEntry testTexture = {};
};
extern SSoftrendState gSoftrend;

extern SoftTableEntry (&modulateTable)[32][256];
extern SoftTableEntry (&blendTable)[4][32][32];
extern D3DTextureListEntry& testTexture;

// The spans a row holds in the frame being built (opaque list, or the
// transparent list when `transparent` is non-zero); null outside a frame.
const SoftSpan* SOFTREND_RowSpans(int y, int transparent);

// Tests: no frame, no span pool or rows and empty tables, as at program start.
void SOFTREND_ResetForTest();
