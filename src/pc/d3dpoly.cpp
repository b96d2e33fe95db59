/*
 * Draws the records of a console-style ordering table, either through the 3D device or, when
 * SoftwareRenderer is set, with the software rasteriser. D3DPOLY_DrawPrim reads a record's code,
 * chooses depth, blend and alpha states, then calls a routine from a 256-entry table. For
 * polygons, tiles and lines that routine copies the record into a Source, and shared steps shade
 * the colours and pass the vertices on. The state setters remember the last value sent and draw
 * the pending primitives before a change, so batched primitives keep the states they were queued
 * under. D3DPOLY_Startup must run before a record is drawn, since it fills the table and the
 * colour curve; a frame then runs StartScene, the records, EndScene.
 */
#include "pc/d3dpoly.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/services.h"
#include "runtime/debug.h"
#include "pc/softrend.h"
#include "runtime/texref.h"
#include "platform/raster.h"
#include "platform/reset.h"

SD3DPolyState gD3DPoly;

// Bound to the field of gD3DPoly, so assigning a fresh SD3DPolyState in the test reset also clears
// this switch without rebinding anything.
int& d3dpoly_debug = gD3DPoly.d3dpoly_debug;

using plat::PrimitiveType;
using plat::RenderState;
using plat::TextureStageState;

// Internal routines of this layer, used before their definitions below.
static bool cullPolySize(VERTEX* vertices, int n, bool textured);
static void setAlphaOperation(int mode);
static void setChromaKeyMode(int mode);
static void setTexture(Texture* texture);
static int setTransparentStates(DXPOLY* poly);

namespace {

using RenderFn = void (*)(void* record);

// Entries {record, next}, kept for the reversed walk; nothing fills this list.
struct ReversedOTEntry {
    void* record;
    ReversedOTEntry* next;
};
constexpr size_t kReversedOTBytes = 176000;

// The device states set last; -1 is unknown.
struct StateCache {
    // A mode of -1 matches no real mode, so the first setter call after a reset goes through to
    // the device.
    int zBufferMode = -1;
    int alphaBlendMode = -1;
    int chromaKeyMode = -1;
    int alphaOperation = -1;
    int colourMode = -1;
    int shading = -1;
    int colourOp = -1;
    D3DTextureListEntry* boundTexture = nullptr;
};

struct State {
    // Indexed by the record code with its low two bits cleared. The entries are null until
    // D3DPOLY_Startup fills them, and the callers do not test for null.
    RenderFn renderTable[256] = {};

    // One table per channel, each holding the curved level already shifted to its place in
    // 0xAARRGGBB. A colour is then three lookups joined with OR, and its alpha byte stays 0 until
    // the caller adds one.
    uint32_t redTable[256] = {};
    uint32_t greenTable[256] = {};
    uint32_t blueTable[256] = {};

    // Per record: the alpha every vertex colour gets, and the raw-texture flag.
    uint32_t alphaWord = 0xFF000000u;
    // Set for each record with a code below 0x80. While it is non-zero, textured vertices are
    // drawn in white, so the texture is not tinted by the record's colour.
    int rawTexture = 0;
    // Lives across frames until a draw-mode packet or a textured record changes it.
    int semiTransMode = 0;

    StateCache cache;

    // Vertex scratch: the records are converted here, then to the device's vertex.
    VERTEX verts[4] = {};
    VERTEXUV texVerts[4] = {};
    // Primitives converted for the device and not drawn yet: while an ordering
    // table is drawn, consecutive primitives on unchanged states go to the
    // device in one call. Drawn before any state changes and when the table
    // ends.
    static constexpr int kPendingVertices = 2048, kPendingPrimitives = 512;
    plat::TLVertex pendingVerts[kPendingVertices] = {};
    plat::RasterPrimitive pendingPrims[kPendingPrimitives] = {};
    int pendingVertCount = 0, pendingPrimCount = 0;
    // A counter and not a flag, so a table drawn from within another one does not end the batching
    // of the outer table.
    int drawingTable = 0; // D3DPOLY_DrawOTag calls under way

    ReversedOTEntry* reversedOT = nullptr; // heap

    // The polygon viewer's values.
    int dbgPolyCount = 0;
    int dbgPoly = 0;
    float dbgZoom = 0.0f;
    float dbgRot[3] = {};
};
State gState;

bool software() { return SoftwareRenderer != 0; }
plat::Device3D* device() { return lpDirect3DDevice7; }

// Draws the pending primitives.
void flushDraws()
{
    if (gState.pendingPrimCount == 0)
        return;
    if (plat::Device3D* d = device())
        d->DrawPrimitives(gState.pendingPrims, uint32_t(gState.pendingPrimCount), gState.pendingVerts);
    gState.pendingPrimCount = 0;
    gState.pendingVertCount = 0;
}

// The pending primitives were queued under the old state and must reach the device before it
// changes. This does not touch the cache: a caller that sets a cached state directly must leave
// the cache in agreement.
void setRenderState(RenderState state, uint32_t value)
{
    flushDraws();
    if (plat::Device3D* d = device())
        d->SetRenderState(state, value);
}

void setStage0(TextureStageState state, uint32_t value)
{
    flushDraws();
    if (plat::Device3D* d = device())
        d->SetTextureStageState(0, state, value);
}

// After this the next call of each setter reaches the device again. It is needed wherever the
// device's states may no longer match what was remembered, as at the start of a scene.
void forgetStates() { gState.cache = {}; }

uint32_t shade(uint8_t r, uint8_t g, uint8_t b)
{
    return gState.redTable[r] | gState.greenTable[g] | gState.blueTable[b];
}

// The curve of an 0xAARRGGBB colour, keeping its alpha byte.
uint32_t shadeArgb(uint32_t c) { return (c & 0xFF000000u) | shade(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)); }

// Queues one primitive in the device's vertex format and draws it at once when no ordering table
// is under way. The vertices must be laid out as VERTEXUV when textured and as VERTEX otherwise;
// nothing checks what the pointer refers to.
void drawDevice(PrimitiveType type, const void* vertices, int count, bool textured)
{
    // A primitive larger than the whole buffer would not fit even after a flush, so it is refused
    // here.
    if (!device() || count <= 0 || count > State::kPendingVertices)
        return;
    // Must come before the write position is taken, because a flush moves that position back to 0.
    // With 2046 vertices pending, a triangle would need 2049 places, so the buffer is emptied
    // first and the triangle starts at 0.
    if (gState.pendingVertCount + count > State::kPendingVertices ||
        gState.pendingPrimCount == State::kPendingPrimitives)
        flushDraws();
    plat::TLVertex* const first = gState.pendingVerts + gState.pendingVertCount;
    for (int i = 0; i < count; ++i) {
        plat::TLVertex& out = first[i];
        if (textured) {
            const VERTEXUV& in = static_cast<const VERTEXUV*>(vertices)[i];
            out = plat::TLVertex{in.x, in.y, in.z, in.rhw, in.rgba, 0, in.u, in.v};
        } else {
            const VERTEX& in = static_cast<const VERTEX*>(vertices)[i];
            out = plat::TLVertex{in.x, in.y, in.z, in.rhw, in.rgba, 0, 0.0f, 0.0f};
        }
    }
    // The primitive stores the index of its first vertex and its count, so triangles, fans and
    // strips can share one vertex buffer and one call.
    gState.pendingPrims[gState.pendingPrimCount++] = plat::RasterPrimitive{type, gState.pendingVertCount, count};
    gState.pendingVertCount += count;
    if (gState.drawingTable == 0)
        flushDraws();
}

// The console-style fields of one polygon, tile or line record.
struct Source {
    // Flat records fill colour entry 0 only, untextured ones leave u and v at 0, and the entries
    // from n on are not read.
    int n;
    int x[4], y[4];
    uint8_t r[4], g[4], b[4];
    uint8_t u[4], v[4];
    // A negative depth asks for drawing without the z-buffer.
    float depth;
};

// The texture entry a textured record draws with, or null when it cannot be drawn.
D3DTextureListEntry* drawableEntry(uint32_t textureRef)
{
    Texture* t = Texture_FromRef(textureRef);
    if (!t || !t->d3dTexture)
        return nullptr;
    D3DTextureListEntry* e = t->d3dTexture;
    if (software() ? e->texData == nullptr : e->lpddsTexture == nullptr)
        return nullptr;
    return e;
}

// Common steps: depth, colours through the curve, vertices (quads as a fan
// 0, 1, 3, 2 unless already in fan order), the size cull, then the draw.
void drawPolygon(const Source& s, D3DTextureListEntry* entry, bool gouraud, bool fanOrder)
{
    const bool textured = entry != nullptr;
    float depth = s.depth;
    // Switching the z-buffer off here comes after the caller's own choice of mode and so overrides
    // it. The mode stays 0 until a later record sets another; D3DPOLY_DrawPrim does that for each
    // record with a code below 0x80.
    if (depth < 0.0f) {
        setZBufferMode(0);
        depth = 1.0f;
    }
    static constexpr int kQuadOrder[4] = {0, 1, 3, 2};
    // The curve tables leave the alpha byte at 0, so OR puts the record's alpha in place without
    // disturbing the colour.
    const uint32_t white = shade(255, 255, 255) | gState.alphaWord;
    const uint32_t flat = shade(s.r[0], s.g[0], s.b[0]) | gState.alphaWord;
    for (int k = 0; k < s.n; ++k) {
        // Record quads list their corners in a zigzag, while a fan needs them in order round the
        // edge. With corners 0 top left, 1 top right, 2 bottom left and 3 bottom right, the order
        // 0, 1, 3, 2 walks round the quad; 0, 1, 2, 3 would fold it over itself.
        const int i = (s.n == 4 && !fanOrder) ? kQuadOrder[k] : k;
        uint32_t colour;
        if (textured && gState.rawTexture)
            colour = white;
        else if (gouraud)
            colour = shade(s.r[i], s.g[i], s.b[i]) | gState.alphaWord;
        else
            colour = flat;
        const float x = float(s.x[i]), y = float(s.y[i]);
        if (textured) {
            // A texture one texel across has nowhere to go: its coordinate stays 0.
            const int du = entry->orgWidth - 1, dv = entry->orgHeight - 1;
            // Texel numbers become a 0 to 1 range by dividing by the last texel, not by the width.
            // For a texture 64 wide, u = 63 gives 63 / 63 = 1.0 and u = 0 gives 0.0.
            gState.texVerts[k] = VERTEXUV{x,
                                          y,
                                          depth,
                                          1.0f,
                                          colour,
                                          du > 0 ? float(s.u[i]) / float(du) : 0.0f,
                                          dv > 0 ? float(s.v[i]) / float(dv) : 0.0f};
        } else {
            gState.verts[k] = VERTEX{x, y, depth, 1.0f, colour};
        }
    }
    VERTEX* cullVerts = textured ? reinterpret_cast<VERTEX*>(gState.texVerts) : gState.verts;
    if (cullPolySize(cullVerts, s.n, textured))
        return;
    // The last number tells the rasteriser the kind: bit 0 is set for Gouraud shading and bit 1
    // for a texture, giving 0 to 3.
    if (software()) {
        if (textured) {
            if (gouraud)
                SOFTREND_DrawTexturedGouraudPoly(gState.texVerts, s.n, depth, 3, entry);
            else
                SOFTREND_DrawTexturedFlatPoly(gState.texVerts, s.n, depth, 2, entry);
        } else if (gouraud) {
            SOFTREND_DrawGouraudPoly(gState.verts, s.n, depth, 1);
        } else {
            SOFTREND_DrawFlatPoly(gState.verts, s.n, depth, 0);
        }
        return;
    }
    // Flat polygons use the Gouraud mode as well: their vertices all carry the same colour, so
    // interpolation changes nothing and the shade mode need not switch between records, which
    // would break up the batch.
    setColorOperation(textured ? 3 : 1);
    if (textured)
        setTexture(entry->sTexture);
    drawDevice(s.n == 3 ? PrimitiveType::TriangleList : PrimitiveType::TriangleFan,
               textured ? static_cast<const void*>(gState.texVerts) : gState.verts, s.n, textured);
}

// A record without a drawable texture is dropped before any state is touched. A texture that is
// not opaque is tested against the z-buffer without writing to it, so its see-through texels do
// not hide what is drawn behind them later.
void drawTextured(const Source& s, uint32_t textureRef, bool gouraud)
{
    D3DTextureListEntry* entry = drawableEntry(textureRef);
    if (!entry)
        return;
    if (!entry->isOpaque)
        setZBufferMode(1);
    drawPolygon(s, entry, gouraud, false);
}

void setColour(Source& s, int i, uint8_t r, uint8_t g, uint8_t b)
{
    s.r[i] = r;
    s.g[i] = g;
    s.b[i] = b;
}

void renderNULL(void*) {}

// The polygon routines share this pattern: copy the fields to a Source, leave the rest zero and
// let drawPolygon do the work. The first colour lies in the tag next to the code, the others in
// the record's body.
void renderPolyF3(void* record)
{
    const auto& p = *static_cast<POLY_F3*>(record);
    Source s{};
    s.n = 3;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1, s.x[2] = p.x2, s.y[2] = p.y2;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    drawPolygon(s, nullptr, false, false);
}

// Corners are copied in record order; drawPolygon turns them into fan order because fanOrder is
// false.
void renderPolyF4(void* record)
{
    const auto& p = *static_cast<POLY_F4*>(record);
    Source s{};
    s.n = 4;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1;
    s.x[2] = p.x2, s.y[2] = p.y2, s.x[3] = p.x3, s.y[3] = p.y3;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    drawPolygon(s, nullptr, false, false);
}

void renderPolyG3(void* record)
{
    const auto& p = *static_cast<POLY_G3*>(record);
    Source s{};
    s.n = 3;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1, s.x[2] = p.x2, s.y[2] = p.y2;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    setColour(s, 1, p.r1, p.g1, p.b1);
    setColour(s, 2, p.r2, p.g2, p.b2);
    s.depth = p.depth;
    drawPolygon(s, nullptr, true, false);
}

void renderPolyG4(void* record)
{
    const auto& p = *static_cast<POLY_G4*>(record);
    Source s{};
    s.n = 4;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1;
    s.x[2] = p.x2, s.y[2] = p.y2, s.x[3] = p.x3, s.y[3] = p.y3;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    setColour(s, 1, p.r1, p.g1, p.b1);
    setColour(s, 2, p.r2, p.g2, p.b2);
    setColour(s, 3, p.r3, p.g3, p.b3);
    s.depth = p.depth;
    drawPolygon(s, nullptr, true, false);
}

// The texture is looked up through p.texture. The texture page word serves only D3DPOLY_DrawPrim,
// which takes the blend mode from it.
void renderPolyFT3(void* record)
{
    const auto& p = *static_cast<POLY_FT3*>(record);
    Source s{};
    s.n = 3;
    s.x[0] = p.x0, s.y[0] = p.y0, s.u[0] = p.u0, s.v[0] = p.v0;
    s.x[1] = p.x1, s.y[1] = p.y1, s.u[1] = p.u1, s.v[1] = p.v1;
    s.x[2] = p.x2, s.y[2] = p.y2, s.u[2] = p.u2, s.v[2] = p.v2;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    drawTextured(s, p.texture, false);
}

void renderPolyFT4(void* record)
{
    const auto& p = *static_cast<POLY_FT4*>(record);
    Source s{};
    s.n = 4;
    s.x[0] = p.x0, s.y[0] = p.y0, s.u[0] = p.u0, s.v[0] = p.v0;
    s.x[1] = p.x1, s.y[1] = p.y1, s.u[1] = p.u1, s.v[1] = p.v1;
    s.x[2] = p.x2, s.y[2] = p.y2, s.u[2] = p.u2, s.v[2] = p.v2;
    s.x[3] = p.x3, s.y[3] = p.y3, s.u[3] = p.u3, s.v[3] = p.v3;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    drawTextured(s, p.texture, false);
}

void renderPolyGT3(void* record)
{
    const auto& p = *static_cast<POLY_GT3*>(record);
    Source s{};
    s.n = 3;
    s.x[0] = p.x0, s.y[0] = p.y0, s.u[0] = p.u0, s.v[0] = p.v0;
    s.x[1] = p.x1, s.y[1] = p.y1, s.u[1] = p.u1, s.v[1] = p.v1;
    s.x[2] = p.x2, s.y[2] = p.y2, s.u[2] = p.u2, s.v[2] = p.v2;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    setColour(s, 1, p.r1, p.g1, p.b1);
    setColour(s, 2, p.r2, p.g2, p.b2);
    s.depth = p.depth;
    drawTextured(s, p.texture, true);
}

void renderPolyGT4(void* record)
{
    const auto& p = *static_cast<POLY_GT4*>(record);
    Source s{};
    s.n = 4;
    s.x[0] = p.x0, s.y[0] = p.y0, s.u[0] = p.u0, s.v[0] = p.v0;
    s.x[1] = p.x1, s.y[1] = p.y1, s.u[1] = p.u1, s.v[1] = p.v1;
    s.x[2] = p.x2, s.y[2] = p.y2, s.u[2] = p.u2, s.v[2] = p.v2;
    s.x[3] = p.x3, s.y[3] = p.y3, s.u[3] = p.u3, s.v[3] = p.v3;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    setColour(s, 1, p.r1, p.g1, p.b1);
    setColour(s, 2, p.r2, p.g2, p.b2);
    setColour(s, 3, p.r3, p.g3, p.b3);
    s.depth = p.depth;
    drawTextured(s, p.texture, true);
}

// The corners are made walking round the rectangle, so the quad is passed as already in fan order.
// With x0 = 10, y0 = 20 and a size of 8 by 8 they are (10,20), (18,20), (18,28), (10,28).
void drawTileOfSize(const TILE& p, int w, int h)
{
    Source s{};
    s.n = 4;
    s.x[0] = p.x0, s.y[0] = p.y0;
    s.x[1] = p.x0 + w, s.y[1] = p.y0;
    s.x[2] = p.x0 + w, s.y[2] = p.y0 + h;
    s.x[3] = p.x0, s.y[3] = p.y0 + h;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    drawPolygon(s, nullptr, false, true);
}

void renderTile(void* record)
{
    const auto& p = *static_cast<TILE*>(record);
    drawTileOfSize(p, p.w, p.h);
}
// For these three kinds the code implies the size, so the record's w and h are not read.
void renderTile1(void* record) { drawTileOfSize(*static_cast<TILE*>(record), 1, 1); }
void renderTile8(void* record) { drawTileOfSize(*static_cast<TILE*>(record), 8, 8); }
void renderTile16(void* record) { drawTileOfSize(*static_cast<TILE*>(record), 16, 16); }

// Lines: no size cull. Direct3D draws a list (2 points) or an open strip;
// the software rasteriser gets the listed segments.
void drawLine(const Source& s, bool gouraud, const int (*segments)[2], int segmentCount)
{
    float depth = s.depth;
    if (depth < 0.0f) {
        setZBufferMode(0);
        depth = 1.0f;
    }
    const uint32_t flat = shade(s.r[0], s.g[0], s.b[0]) | gState.alphaWord;
    // The scratch array holds four vertices, which is also the largest point count that a line
    // routine passes.
    for (int i = 0; i < s.n; ++i)
        gState.verts[i] = VERTEX{float(s.x[i]), float(s.y[i]), depth, 1.0f,
                                 gouraud ? (shade(s.r[i], s.g[i], s.b[i]) | gState.alphaWord) : flat};
    if (software()) {
        for (int k = 0; k < segmentCount; ++k)
            SOFTREND_DrawLine(&gState.verts[segments[k][0]], &gState.verts[segments[k][1]], depth, 0);
        return;
    }
    setColorOperation(1);
    drawDevice(s.n == 2 ? PrimitiveType::LineList : PrimitiveType::LineStrip, gState.verts, s.n, false);
}

void renderLineF2(void* record)
{
    const auto& p = *static_cast<LINE_F2*>(record);
    Source s{};
    s.n = 2;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    static constexpr int kSegments[1][2] = {{0, 1}};
    drawLine(s, false, kSegments, 1);
}

void renderLineG2(void* record)
{
    const auto& p = *static_cast<LINE_G2*>(record);
    Source s{};
    s.n = 2;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    setColour(s, 1, p.r1, p.g1, p.b1);
    s.depth = p.depth;
    static constexpr int kSegments[1][2] = {{0, 1}};
    drawLine(s, true, kSegments, 1);
}

void renderLineF3(void* record)
{
    const auto& p = *static_cast<LINE_F3*>(record);
    Source s{};
    s.n = 3;
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1, s.x[2] = p.x2, s.y[2] = p.y2;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    static constexpr int kSegments[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    drawLine(s, false, kSegments, 3);
}

void renderLineF4(void* record)
{
    const auto& p = *static_cast<LINE_F4*>(record);
    Source s{};
    s.n = 4;
    // Taken as xy0, xy1, xy3, xy2.
    s.x[0] = p.x0, s.y[0] = p.y0, s.x[1] = p.x1, s.y[1] = p.y1;
    // With the last two points exchanged, consecutive entries are neighbours on the outline, as
    // the strip and the segment list both expect.
    s.x[2] = p.x3, s.y[2] = p.y3, s.x[3] = p.x2, s.y[3] = p.y2;
    setColour(s, 0, p.tag.r0, p.tag.g0, p.tag.b0);
    s.depth = p.depth;
    static constexpr int kSegments[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    drawLine(s, false, kSegments, 4);
}

// Draws a fan of 3 to MAXDXPOLYVERTS vertices that the record already holds in drawing form, with
// no size cull. The colours are passed through the curve in place, so the record must be filled
// anew before it is drawn again, or the curve is applied twice.
void renderDXPOLY(void* record)
{
    auto& p = *static_cast<DXPOLY*>(record);
    // The count comes with the record; anything outside the room it has is not drawn.
    if (p.count < 3 || p.count > MAXDXPOLYVERTS)
        return;
    const int n = p.count;
    Texture* texture = Texture_FromRef(p.texture);
    const bool textured = p.texture != 0;
    // Either of the two bits is enough to ask for Gouraud shading. Only the software path uses
    // this.
    const bool gouraud = (p.flags & 0x808) != 0;

    if (software()) {
        long flags = 0;
        // Builds the rasteriser's flags: 8 for semi-transparent, with the blend mode in bits 4 and
        // 5. For p.flags = 0x140 the mode bits are 0x100, so flags becomes 8 | 0x20 = 0x28. The
        // low three bits stay clear, so adding the polygon kind below works like OR: a textured
        // Gouraud polygon gives 0x28 + 7 = 0x2F.
        if (p.flags & 0x40) {
            flags = 8;
            switch (p.flags & 0x180) {
            case 0x080: flags |= 0x10; break;
            case 0x100: flags |= 0x20; break;
            case 0x180: flags |= 0x30; break;
            default: break;
            }
        }
        if (textured) {
            if (!texture || !texture->d3dTexture)
                return;
            for (int i = 0; i < n; ++i) {
                // The rasteriser gets u and v multiplied by rhw here, together with a kind that is
                // 4 higher than the one drawPolygon uses for the same shading (7 against 3, 6
                // against 2).
                DXTEXVERTEX& v = p.v.textured[i];
                v.u *= v.rhw;
                v.v *= v.rhw;
                v.rgba = shadeArgb(v.rgba);
            }
            if (gouraud)
                SOFTREND_DrawTexturedGouraudPoly(p.v.textured, n, p.depth, flags + 7, texture->d3dTexture);
            else
                SOFTREND_DrawTexturedFlatPoly(p.v.textured, n, p.depth, flags + 6, texture->d3dTexture);
        } else {
            for (int i = 0; i < n; ++i)
                p.v.plain[i].rgba = shade(uint8_t(p.v.plain[i].rgba >> 16), uint8_t(p.v.plain[i].rgba >> 8),
                                          uint8_t(p.v.plain[i].rgba));
            if (gouraud)
                SOFTREND_DrawGouraudPoly(p.v.plain, n, p.depth, flags + 1);
            else
                SOFTREND_DrawFlatPoly(p.v.plain, n, p.depth, flags);
        }
        return;
    }

    // Must run before the opacity test below: it selects z-buffer mode 2 for a solid polygon, and
    // a texture that is not opaque then lowers that to mode 1.
    const uint32_t alpha = uint32_t(setTransparentStates(&p)) & 0xFF000000u;
    if (textured) {
        if (!texture || !texture->d3dTexture)
            return;
        for (int i = 0; i < n; ++i)
            p.v.textured[i].rgba = alpha | shade(uint8_t(p.v.textured[i].rgba >> 16),
                                                 uint8_t(p.v.textured[i].rgba >> 8), uint8_t(p.v.textured[i].rgba));
        setColorOperation(3);
        setAlphaOperation(1);
        setTexture(texture);
        if (!texture->d3dTexture->isOpaque)
            setZBufferMode(1);
        drawDevice(PrimitiveType::TriangleFan, p.v.textured, n, true);
    } else {
        for (int i = 0; i < n; ++i)
            p.v.plain[i].rgba = alpha | shade(uint8_t(p.v.plain[i].rgba >> 16), uint8_t(p.v.plain[i].rgba >> 8),
                                              uint8_t(p.v.plain[i].rgba));
        setColorOperation(1);
        setAlphaOperation(0);
        drawDevice(PrimitiveType::TriangleFan, p.v.plain, n, false);
    }
}

int clampTo(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Scales an area from a 512 by 240 grid to the screen and makes it the viewport. On a 640 by 480
// screen x = 256 gives 256 * 640 / 512 = 320, and y = 264 first becomes 8, then 8 * 480 / 240 =
// 16. The reduced y is written back to the record; reducing it again changes nothing.
void renderDR_AREA(void* record)
{
    auto& p = *static_cast<DR_AREA*>(record);
    // Removes the second display buffer's console origin.
    p.y = int16_t(p.y % 256);
    // The products are formed in 64 bits so that a large coordinate times the screen size cannot
    // overflow.
    const int64_t sw = ScreenWidth, sh = ScreenHeight;
    int x = int((int64_t(p.x) * sw) >> 9);
    int w = int((int64_t(p.w) * sw) >> 9);
    int y = int((int64_t(p.y) * sh) / 240);
    int h = int((int64_t(p.h) * sh) / 240);
    // Each value is clamped on its own, so a negative start becomes 0 without shortening the
    // width. An area that still reaches past the screen is ignored and the viewport stays as it
    // was.
    x = clampTo(x, ScreenWidth);
    w = clampTo(w, ScreenWidth);
    y = clampTo(y, ScreenHeight);
    h = clampTo(h, ScreenHeight);
    if (x + w > ScreenWidth || y + h > ScreenHeight)
        return;
    // An empty area is no viewport the device can take; the last one stays.
    if (w == 0 || h == 0)
        return;
    D3DPOLY_SetDrawArea(x, y, w, h);
}

bool isLineKind(int kind) { return kind == 0x40 || kind == 0x48 || kind == 0x4C || kind == 0x50; }

// The textured kinds that carry a texture page word.
bool hasTpage(int kind) { return kind == 0x24 || kind == 0x2C || kind == 0x34 || kind == 0x3C; }

} // namespace

// Can be called again: the heap block is allocated only when absent, and the tables are simply
// rewritten.
void D3DPOLY_Startup()
{
    PcServices().modelPathStartup();
    SOFTREND_Startup();
    if (!gState.reversedOT)
        gState.reversedOT = static_cast<ReversedOTEntry*>(std::calloc(1, kReversedOTBytes));
    forgetStates();
    gState.semiTransMode = 0;

    // Filling every entry first lets D3DPOLY_DrawPrim call through the table without a test; codes
    // with no routine of their own then draw nothing. The assignments below must follow this loop.
    for (RenderFn& f : gState.renderTable)
        f = renderNULL;
    gState.renderTable[0x20] = renderPolyF3;
    gState.renderTable[0x24] = renderPolyFT3;
    gState.renderTable[0x28] = renderPolyF4;
    gState.renderTable[0x2C] = renderPolyFT4;
    gState.renderTable[0x30] = renderPolyG3;
    gState.renderTable[0x34] = renderPolyGT3;
    gState.renderTable[0x38] = renderPolyG4;
    gState.renderTable[0x3C] = renderPolyGT4;
    gState.renderTable[0x40] = renderLineF2;
    gState.renderTable[0x48] = renderLineF3;
    gState.renderTable[0x4C] = renderLineF4;
    gState.renderTable[0x50] = renderLineG2;
    gState.renderTable[0x60] = renderTile;
    gState.renderTable[0x68] = renderTile1;
    gState.renderTable[0x70] = renderTile8;
    gState.renderTable[0x78] = renderTile16;
    // Reached through the branch for codes from 0x80 up, which leaves the blend, depth and alpha
    // settings to the routine itself.
    gState.renderTable[0xB0] = renderDXPOLY;

    for (int i = 0; i < 256; ++i) {
        // The curve raises a level to the power 2/3, which brightens the middle and keeps both
        // ends: 0 stays 0, 64 becomes 101, 128 becomes 161 and 255 stays 255. The 0.5 rounds to
        // the nearest level.
        const double level = std::pow(double(float(i) / 255.0f), 2.0 / 3.0) * 255.0 + 0.5;
        uint32_t c = uint32_t(level);
        if (c > 255)
            c = 255;
        gState.redTable[i] = c << 16;
        gState.greenTable[i] = c << 8;
        gState.blueTable[i] = c;
    }
}

void D3DPOLY_ShutDown()
{
    SOFTREND_ShutDown();
    std::free(gState.reversedOT);
    gState.reversedOT = nullptr;
    // Pending primitives may still use the bound texture, so they are drawn before it is taken off
    // the device.
    flushDraws();
    if (!software() && device())
        device()->SetTexture(0, nullptr);
    gState.cache.boundTexture = nullptr;
}

void D3DPOLY_StartScene()
{
    // Makes the setters at the end of this function reach the device whatever the last scene left
    // behind.
    forgetStates();
    if (software()) {
        char* surface = nullptr;
        int width = 0, height = 0, pitch = 0;
        D3D_LockScreen(&surface, &width, &height, &pitch);
        SOFTREND_BeginScene(surface, width, height, pitch);
    } else {
        setRenderState(RenderState::CullMode, plat::CULL_NONE);
        setRenderState(RenderState::Clipping, 1);
        setRenderState(RenderState::ColorKeyEnable, 0);
        setRenderState(RenderState::AlphaBlendEnable, 1);
        // A pixel passes when its depth is at least the stored one, so larger depth values lie in
        // front.
        setRenderState(RenderState::ZFunc, plat::CMP_GREATEREQUAL);
        setStage0(TextureStageState::ColorArg1, plat::TA_TEXTURE);
        setStage0(TextureStageState::ColorArg2, plat::TA_DIFFUSE);
        setStage0(TextureStageState::AlphaArg1, plat::TA_TEXTURE);
        setStage0(TextureStageState::AlphaArg2, plat::TA_DIFFUSE);
        setStage0(TextureStageState::AddressMode, plat::TADDRESS_WRAP);
        setStage0(TextureStageState::MagFilter, plat::TFILTER_LINEAR);
        setStage0(TextureStageState::MinFilter, plat::TFILTER_LINEAR);
    }
    setAlphaBlendMode(0);
    setChromaKeyMode(0);
    setColorOperation(0);
    setAlphaOperation(0);
}

void D3DPOLY_EndScene()
{
    flushDraws();
    if (software())
        SOFTREND_EndScene();
}

// Walks the linked records and draws them in list order; a null start draws nothing. Entries with
// a command word of 0 are only links. The link is read after the record has been drawn, so a
// routine must leave it intact.
void D3DPOLY_DrawOTag(P_TAG* start)
{
    gState.drawingTable++;
    for (P_TAG* p = start; p; p = Prim_Resolve(p->link))
        if (Prim_CommandWord(p) != 0)
            D3DPOLY_DrawPrim(p);
    if (--gState.drawingTable == 0)
        flushDraws();
}

void D3DPOLY_DrawPrim(void* record)
{
    const uint8_t code = getcode(record);
    // Draw-mode packets draw nothing. Bits 5 and 6 of the word hold the blend mode for the
    // semi-transparent records that follow: 0x0040 gives (0x40 >> 5) & 3 = 2.
    if (code == PRIM_CODE_DR_TPAGE) {
        gState.semiTransMode = int(((Prim_CommandWord(record) & 0x9FFu) >> 5) & 3u);
        return;
    }
    if (code == PRIM_CODE_DRAWAREA) {
        renderDR_AREA(record);
        return;
    }
    if (code >= 0x80) {
        gState.renderTable[code & 0xFC](record);
        return;
    }
    // The low two bits are options and not part of the kind, so 0x2C and 0x2E both use entry 0x2C.
    const int kind = code & 0xFC;
    gState.rawTexture = code & PRIM_CODE_TGE;
    const bool textured = (code & POLY_TEXTURED_BIT) && !isLineKind(kind);
    uint16_t tpage = 0;
    if (textured) {
        setAlphaOperation(1);
        if (hasTpage(kind)) {
            const auto* bytes = static_cast<const uint8_t*>(record);
            // Byte offset of the texture page word, which lies further on in Gouraud records. It
            // is put together low byte first, so it does not depend on alignment.
            const int at = (code & POLY_GOURAUD_BIT) ? 26 : 22;
            tpage = uint16_t(bytes[at] | bytes[at + 1] << 8);
        }
    } else {
        setAlphaOperation(0);
    }
    if (code & PRIM_CODE_ABE) {
        // Semi-transparent records are tested against the z-buffer but not written to it, so they
        // do not hide what is drawn behind them later.
        setZBufferMode(1);
        // Only records with a texture page word carry a mode of their own.
        if (textured && hasTpage(kind))
            gState.semiTransMode = ((tpage & 0x9FF) >> 5) & 3;
        // Alpha word and blend mode work as a pair. Mode 0 mixes about half of each (alpha 0x80),
        // mode 1 adds the full source, mode 2 darkens the destination by the source colour, and
        // mode 3 adds about a quarter of the source (alpha 0x40).
        switch (gState.semiTransMode) {
        case 0:
            gState.alphaWord = 0x80000000u;
            setAlphaBlendMode(1);
            break;
        case 1:
            gState.alphaWord = 0xFF000000u;
            setAlphaBlendMode(2);
            break;
        case 2:
            gState.alphaWord = 0x00000000u;
            setAlphaBlendMode(4);
            break;
        default:
            gState.alphaWord = 0x40000000u;
            setAlphaBlendMode(2);
            break;
        }
    } else {
        gState.alphaWord = 0xFF000000u;
        setAlphaBlendMode(1);
        setZBufferMode(2);
    }
    gState.renderTable[kind](record);
}

void D3DPOLY_SetDrawArea(int x, int y, int w, int h)
{
    // Queued primitives belong to the old area, so they are drawn before the viewport moves.
    flushDraws();
    plat::Device3D* d = device();
    if (!d)
        return;
    plat::Viewport vp{};
    // The viewport is read first so that its fields other than the rectangle keep the device's
    // values. A failure of either call ends the process.
    if (plat::Result r = d->GetViewport(&vp); r != plat::OK)
        D3D_FailAndExit(r, __FILE__, __LINE__);
    vp.x = uint32_t(x);
    vp.y = uint32_t(y);
    vp.width = uint32_t(w);
    vp.height = uint32_t(h);
    if (plat::Result r = d->SetViewport(vp); r != plat::OK)
        D3D_FailAndExit(r, __FILE__, __LINE__);
}

// True when the polygon spans more than 1024 pixels across or 512 down.
// The stride is that of VERTEXUV when textured.
static bool cullPolySize(VERTEX* vertices, int n, bool textured)
{
    if (n <= 0)
        return false;
    const size_t stride = textured ? sizeof(VERTEXUV) : sizeof(VERTEX);
    const auto* base = reinterpret_cast<const uint8_t*>(vertices);
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < n; ++i) {
        // Both vertex types are read as VERTEX, which relies on x and y lying at the same place in
        // each.
        const auto* v = reinterpret_cast<const VERTEX*>(base + size_t(i) * stride);
        if (i == 0 || v->x < minX)
            minX = v->x;
        if (i == 0 || v->x > maxX)
            maxX = v->x;
        if (i == 0 || v->y < minY)
            minY = v->y;
        if (i == 0 || v->y > maxY)
            maxY = v->y;
    }
    // The limits themselves are still drawn: a polygon from x = 0 to 1024 passes, one from 0 to
    // 1025 is dropped.
    return maxX - minX > 1024.0f || maxY - minY > 512.0f;
}

// Mode 0 turns the z-buffer off, 1 tests without writing, 2 tests and writes. The software path
// only remembers the mode.
void setZBufferMode(int mode)
{
    if (mode == gState.cache.zBufferMode)
        return;
    const int previous = gState.cache.zBufferMode;
    gState.cache.zBufferMode = mode;
    if (software())
        return;
    switch (mode) {
    case 0: setRenderState(RenderState::ZEnable, 0); break;
    case 1:
    case 2:
        // The test needs switching on only after mode 0 or an unknown state; going between 1 and 2
        // changes just the write flag.
        if (previous == 0 || previous == -1)
            setRenderState(RenderState::ZEnable, 1);
        setRenderState(RenderState::ZWriteEnable, mode == 2 ? 1 : 0);
        break;
    default: break;
    }
}

void setAlphaBlendMode(int mode)
{
    if (mode == gState.cache.alphaBlendMode)
        return;
    gState.cache.alphaBlendMode = mode;
    if (software())
        return;
    auto blend = [](uint32_t src, uint32_t dest) {
        setRenderState(RenderState::SrcBlend, src);
        setRenderState(RenderState::DestBlend, dest);
    };
    switch (mode) {
    case 0:
    case 3: blend(plat::BLEND_ONE, plat::BLEND_ZERO); break;
    case 1: blend(plat::BLEND_SRCALPHA, plat::BLEND_INVSRCALPHA); break;
    case 2: blend(plat::BLEND_SRCALPHA, plat::BLEND_ONE); break;
    // The destination is multiplied by one minus the source colour and the source itself is not
    // added, so alpha plays no part: a source level of 0x40 over 0x80 leaves about 0x60.
    case 4: blend(plat::BLEND_ZERO, plat::BLEND_INVSRCCOLOR); break;
    case 6: blend(plat::BLEND_ONE, plat::BLEND_ONE); break;
    default: break;
    }
}

// 0 diffuse alpha, 1 texture x diffuse.
static void setAlphaOperation(int mode)
{
    if (mode == gState.cache.alphaOperation)
        return;
    gState.cache.alphaOperation = mode;
    if (software())
        return;
    if (mode == 0)
        setStage0(TextureStageState::AlphaOp, plat::TOP_SELECTARG2);
    else if (mode == 1)
        setStage0(TextureStageState::AlphaOp, plat::TOP_MODULATE);
}

// Bit 0 of the mode selects Gouraud shading, bit 1 multiplies the texture with the vertex colour
// instead of taking that colour alone. The two parts are cached separately, so going from 3 to 1
// sends only the colour operation.
void setColorOperation(int mode)
{
    if (mode == gState.cache.colourMode)
        return;
    gState.cache.colourMode = mode;
    if (software())
        return;
    const int shading = (mode & 1) ? plat::SHADE_GOURAUD : plat::SHADE_FLAT;
    const int op = (mode & 2) ? plat::TOP_MODULATE : plat::TOP_SELECTARG2;
    if (shading != gState.cache.shading) {
        gState.cache.shading = shading;
        setRenderState(RenderState::ShadeMode, uint32_t(shading));
    }
    if (op != gState.cache.colourOp) {
        gState.cache.colourOp = op;
        setStage0(TextureStageState::ColorOp, uint32_t(op));
    }
}

// 1 on, else off.
static void setChromaKeyMode(int mode)
{
    if (mode == gState.cache.chromaKeyMode)
        return;
    gState.cache.chromaKeyMode = mode;
    if (software())
        return;
    setRenderState(RenderState::ColorKeyEnable, mode == 1 ? 1 : 0);
}

static void setTexture(Texture* texture)
{
    D3DTextureListEntry* entry = texture ? texture->d3dTexture : nullptr;
    // The comparison is by entry, not by surface: a new surface placed in the entry already bound
    // goes unnoticed until another entry is bound or the cache is cleared.
    if (entry == gState.cache.boundTexture)
        return;
    gState.cache.boundTexture = entry;
    if (software() || !entry || !device())
        return;
    flushDraws();
    device()->SetTexture(0, nullptr);
    device()->SetTexture(0, entry->lpddsTexture);
}

// Sets the blend states of a DXPOLY and returns its alpha word.
static int setTransparentStates(DXPOLY* poly)
{
    uint32_t alpha = 0xFF000000u;
    if (poly->flags & 0x40) {
        setZBufferMode(1);
        // The same four pairs of alpha and blend mode as in D3DPOLY_DrawPrim, chosen by the
        // record's own flags: 0x000, 0x080, 0x100 and 0x180 stand for modes 0 to 3. The shared
        // semiTransMode is neither read nor changed.
        switch (poly->flags & 0x180) {
        case 0x000:
            alpha = 0x80000000u;
            setAlphaBlendMode(1);
            break;
        case 0x080:
            alpha = 0xFF000000u;
            setAlphaBlendMode(2);
            break;
        case 0x100:
            alpha = 0x00000000u;
            setAlphaBlendMode(4);
            break;
        default:
            alpha = 0x40000000u;
            setAlphaBlendMode(2);
            break;
        }
    } else {
        setAlphaBlendMode(1);
        setZBufferMode(2);
    }
    return int(alpha);
}

uint32_t D3DPOLY_Shade(uint8_t r, uint8_t g, uint8_t b) { return shade(r, g, b); }
int D3DPOLY_SemiTransMode() { return gState.semiTransMode; }

// ---- The polygon viewer's switch, keys and values ----

namespace {

// Moves a viewer value by 0.025 within about 0 to 1. The limit is tested before the step, so
// rounding can leave the value slightly past an end. Other directions change nothing.
void step(float& value, int direction)
{
    if (direction == D3DPOLY_DBGZOOM_IN || direction == D3DPOLY_DBGROT_IN) {
        if (value < 1.0f)
            value += 0.025f;
    } else if (direction == D3DPOLY_DBGZOOM_OUT || direction == D3DPOLY_DBGROT_OUT) {
        if (value > 0.0f)
            value -= 0.025f;
    }
}

} // namespace

void D3DPOLY_DbgPoly(int mode)
{
    // Keeps the index from 0 to the count less one. With a count of 0 the NEXT test is 0 < -1, so
    // the index stays at 0.
    if (mode == D3DPOLY_DBGPOLY_NEXT && gState.dbgPoly < gState.dbgPolyCount - 1)
        gState.dbgPoly++;
    else if (mode == D3DPOLY_DBGPOLY_PRIOR && gState.dbgPoly > 0)
        gState.dbgPoly--;
    DEBUG_printf("D3DPOLY_DBG: Showing %i\n", gState.dbgPoly);
}

void D3DPOLY_DbgZoom(int mode) { step(gState.dbgZoom, mode); }

void D3DPOLY_DbgRot(int axis, int direction)
{
    // The axis constants are consecutive, so subtracting the X one gives the index 0 to 2; an axis
    // outside that range is ignored.
    if (axis >= D3DPOLY_DBGROT_AXIS_X && axis <= D3DPOLY_DBGROT_AXIS_Z)
        step(gState.dbgRot[axis - D3DPOLY_DBGROT_AXIS_X], direction);
}

void D3DPOLY_DbgOff() { d3dpoly_debug = 0; }

int D3DPOLY_DbgShownPoly() { return gState.dbgPoly; }
float D3DPOLY_DbgZoomValue() { return gState.dbgZoom; }
float D3DPOLY_DbgRotValue(int axis)
{
    return axis >= D3DPOLY_DBGROT_AXIS_X && axis <= D3DPOLY_DBGROT_AXIS_Z ? gState.dbgRot[axis - D3DPOLY_DBGROT_AXIS_X]
                                                                          : 0.0f;
}

void D3DPOLY_ResetForTest()
{
    // The block must be freed before gState is replaced, since that wipes the only pointer to it.
    // The render table and the curve are cleared too, so D3DPOLY_Startup has to run again before
    // the next record is drawn.
    std::free(gState.reversedOT);
    gD3DPoly = {};
    gState = {};
}
CORVEL_RESET("d3dpoly", 170, D3DPOLY_ResetForTest)
