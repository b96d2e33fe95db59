// Primitive records and ordering tables.
//
// Every record starts with a P_TAG and keeps the console layout followed by a
// PC extension (depth, and a texture reference for textured kinds). Links and
// texture references are 32-bit values: a link names a record inside a
// registered link block (ordering tables, primitive buffers, static packets),
// a texture reference a slot of the texture table (render/texref.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/texref.h"

// ---- Code byte ----
constexpr uint8_t PRIM_CODE_TGE = 0x01;     // raw texture: textured kinds drawn with white
constexpr uint8_t PRIM_CODE_ABE = 0x02;     // semi-transparent
constexpr uint8_t POLY_TEXTURED_BIT = 0x04; // part of the kind in the line codes
constexpr uint8_t POLY_FOUR_BIT = 0x08;
constexpr uint8_t POLY_GOURAUD_BIT = 0x10;
constexpr uint8_t PRIM_CODE_DR_TPAGE = 0xE1;
constexpr uint8_t PRIM_CODE_DRAWAREA = 0xE3;
constexpr uint8_t DXPOLY_CODE = 0xB0;
constexpr int MAXDXPOLYVERTS = 6;

// The 2D design space that overlay work is laid out in.
constexpr int SCREENHEIGHT = 240;

// ---- Records ----

struct P_TAG {
    uint32_t link; // the next record (Prim_Resolve), 0 ends the list
    uint8_t r0, g0, b0;
    uint8_t code;
};

struct POLY_F3 {
    P_TAG tag;
    int16_t x0, y0, x1, y1, x2, y2;
    float depth;
};

struct POLY_FT3 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad2;
    float depth;
    uint32_t texture;
};

struct POLY_F4 {
    P_TAG tag;
    int16_t x0, y0, x1, y1, x2, y2, x3, y3;
    float depth;
};

struct POLY_FT4 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad2;
    int16_t x3, y3;
    uint8_t u3, v3;
    uint16_t pad3;
    float depth;
    uint32_t texture;
};

struct POLY_G3 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t r1, g1, b1, pad1;
    int16_t x1, y1;
    uint8_t r2, g2, b2, pad2;
    int16_t x2, y2;
    float depth;
};

struct POLY_GT3 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    uint8_t r2, g2, b2, p2;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad2;
    float depth;
    uint32_t texture;
};

struct POLY_G4 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t r1, g1, b1, pad1;
    int16_t x1, y1;
    uint8_t r2, g2, b2, pad2;
    int16_t x2, y2;
    uint8_t r3, g3, b3, pad3;
    int16_t x3, y3;
    float depth;
};

struct POLY_GT4 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    uint8_t r2, g2, b2, p2;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad2;
    uint8_t r3, g3, b3, p3;
    int16_t x3, y3;
    uint8_t u3, v3;
    uint16_t pad3;
    float depth;
    uint32_t texture;
};

struct LINE_F2 {
    P_TAG tag;
    int16_t x0, y0, x1, y1;
    float depth;
};

struct LINE_F3 {
    P_TAG tag;
    int16_t x0, y0, x1, y1, x2, y2;
    uint32_t terminator;
    float depth;
};

struct LINE_F4 {
    P_TAG tag;
    int16_t x0, y0, x1, y1, x2, y2, x3, y3;
    uint32_t terminator;
    float depth;
};

struct LINE_G2 {
    P_TAG tag;
    int16_t x0, y0;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    float depth;
};

// TILE_1, TILE_8 and TILE_16 share the layout; their w, h are ignored.
struct TILE {
    P_TAG tag;
    int16_t x0, y0;
    int16_t w, h;
    float depth;
};
using TILE_1 = TILE;
using TILE_8 = TILE;
using TILE_16 = TILE;

// Draw-mode packet: code 0xE1 and texture page bits in the command word.
struct DR_MODE {
    P_TAG tag;
    float depth;
    uint32_t texture; // the renderer takes no state from it
};
using DR_TPAGE = DR_MODE;

// Draw area in design space; code 0xE3, bytes 4 to 6 zero.
struct DR_AREA {
    P_TAG tag;
    int16_t x, y, w, h;
    float depth;
};

// Pre-transformed vertices handed to the 3D device.
struct DXVERTEX {
    float x, y, z, rhw;
    uint32_t rgba; // 0xAARRGGBB
};
struct DXTEXVERTEX {
    float x, y, z, rhw;
    uint32_t rgba;
    float u, v; // 0.0 to 1.0 across the texture
};
using VERTEX = DXVERTEX;
using VERTEXUV = DXTEXVERTEX;

// A convex polygon in fan order, already in screen space.
struct DXPOLY {
    P_TAG tag;
    uint32_t flags; // the model face's flags
    float depth;
    uint32_t texture; // 0 = untextured
    int32_t count;    // 3 to MAXDXPOLYVERTS
    union {
        DXTEXVERTEX textured[MAXDXPOLYVERTS];
        DXVERTEX plain[MAXDXPOLYVERTS];
    } v;
};

// Console graphics environment records; only handed to the empty console calls.
struct RECT16 {
    int16_t x, y, w, h;
};
struct DRAWENV {
    RECT16 clip;
    int16_t ofs[2];
    RECT16 tw;
    uint16_t tpage;
    uint8_t dtd, dfe;
    uint8_t isbg; // background clear flag
    uint8_t r0, g0, b0;
    uint8_t dr_env[64];
};
struct DISPENV {
    RECT16 disp;
    RECT16 screen;
    uint8_t isinter, isrgb24, pad0, pad1;
};

// Sizes and offsets every writer and the renderer rely on.
static_assert(sizeof(P_TAG) == 8 && offsetof(P_TAG, code) == 7);
static_assert(sizeof(POLY_F3) == 24 && offsetof(POLY_F3, depth) == 20);
static_assert(sizeof(POLY_FT3) == 40 && offsetof(POLY_FT3, clut) == 14 && offsetof(POLY_FT3, tpage) == 22 &&
              offsetof(POLY_FT3, u2) == 28 && offsetof(POLY_FT3, depth) == 32 && offsetof(POLY_FT3, texture) == 36);
static_assert(sizeof(POLY_F4) == 28 && offsetof(POLY_F4, x3) == 20 && offsetof(POLY_F4, depth) == 24);
static_assert(sizeof(POLY_FT4) == 48 && offsetof(POLY_FT4, x3) == 32 && offsetof(POLY_FT4, u3) == 36 &&
              offsetof(POLY_FT4, depth) == 40 && offsetof(POLY_FT4, texture) == 44);
static_assert(sizeof(POLY_G3) == 32 && offsetof(POLY_G3, r1) == 12 && offsetof(POLY_G3, x1) == 16 &&
              offsetof(POLY_G3, r2) == 20 && offsetof(POLY_G3, x2) == 24 && offsetof(POLY_G3, depth) == 28);
static_assert(sizeof(POLY_GT3) == 48 && offsetof(POLY_GT3, r1) == 16 && offsetof(POLY_GT3, x1) == 20 &&
              offsetof(POLY_GT3, u1) == 24 && offsetof(POLY_GT3, tpage) == 26 && offsetof(POLY_GT3, r2) == 28 &&
              offsetof(POLY_GT3, x2) == 32 && offsetof(POLY_GT3, u2) == 36 && offsetof(POLY_GT3, depth) == 40 &&
              offsetof(POLY_GT3, texture) == 44);
static_assert(sizeof(POLY_G4) == 40 && offsetof(POLY_G4, r3) == 28 && offsetof(POLY_G4, x3) == 32 &&
              offsetof(POLY_G4, depth) == 36);
static_assert(sizeof(POLY_GT4) == 60 && offsetof(POLY_GT4, tpage) == 26 && offsetof(POLY_GT4, r3) == 40 &&
              offsetof(POLY_GT4, x3) == 44 && offsetof(POLY_GT4, u3) == 48 && offsetof(POLY_GT4, depth) == 52 &&
              offsetof(POLY_GT4, texture) == 56);
static_assert(sizeof(LINE_F2) == 20 && offsetof(LINE_F2, depth) == 16);
static_assert(sizeof(LINE_F3) == 28 && offsetof(LINE_F3, terminator) == 20 && offsetof(LINE_F3, depth) == 24);
static_assert(sizeof(LINE_F4) == 32 && offsetof(LINE_F4, terminator) == 24 && offsetof(LINE_F4, depth) == 28);
static_assert(sizeof(LINE_G2) == 24 && offsetof(LINE_G2, x1) == 16 && offsetof(LINE_G2, depth) == 20);
static_assert(sizeof(TILE) == 20 && offsetof(TILE, w) == 12 && offsetof(TILE, depth) == 16);
static_assert(sizeof(DR_MODE) == 16 && offsetof(DR_MODE, depth) == 8 && offsetof(DR_MODE, texture) == 12);
static_assert(sizeof(DR_AREA) == 20 && offsetof(DR_AREA, x) == 8 && offsetof(DR_AREA, h) == 14 &&
              offsetof(DR_AREA, depth) == 16);
static_assert(sizeof(DXVERTEX) == 20 && sizeof(DXTEXVERTEX) == 28);
static_assert(sizeof(DXPOLY) == 192 && offsetof(DXPOLY, flags) == 8 && offsetof(DXPOLY, depth) == 12 &&
              offsetof(DXPOLY, texture) == 16 && offsetof(DXPOLY, count) == 20 && offsetof(DXPOLY, v) == 24);
static_assert(sizeof(RECT16) == 8 && sizeof(DRAWENV) == 92 && offsetof(DRAWENV, isbg) == 24 && sizeof(DISPENV) == 20);

// ---- Link blocks ----

// Registers memory that holds linkable records; returns its block number
// (1 to 63), or 0 when the table is full or the block is larger than 64 MB.
// Registering a base again updates its size.
int Prim_RegisterBlock(void* base, uint32_t size);
// Forgets the block starting at base; links into it resolve to null after this.
void Prim_UnregisterBlock(void* base);
// The link naming a record: 0 for null or memory outside every block.
uint32_t Prim_LinkOf(const void* record);
// The record a link names: null for 0 or a link that names no registered memory.
P_TAG* Prim_Resolve(uint32_t link);

// ---- Record helpers ----

inline P_TAG* nextPrim(const void* p) { return Prim_Resolve(static_cast<const P_TAG*>(p)->link); }
inline bool isendprim(const void* p) { return static_cast<const P_TAG*>(p)->link == 0; }
// The console's word count in the link's top byte; linking overwrites it.
inline void setlen(void* p, uint8_t len)
{
    auto* t = static_cast<P_TAG*>(p);
    t->link = (t->link & 0x00FFFFFFu) | (uint32_t(len) << 24);
}
inline void setcode(void* p, uint8_t code) { static_cast<P_TAG*>(p)->code = code; }
inline uint8_t getcode(const void* p) { return static_cast<const P_TAG*>(p)->code; }
inline void setSemiTrans(void* p, bool on)
{
    auto* t = static_cast<P_TAG*>(p);
    t->code = on ? uint8_t(t->code | PRIM_CODE_ABE) : uint8_t(t->code & ~PRIM_CODE_ABE);
}
inline void setShadeTex(void* p, bool on)
{
    auto* t = static_cast<P_TAG*>(p);
    t->code = on ? uint8_t(t->code | PRIM_CODE_TGE) : uint8_t(t->code & ~PRIM_CODE_TGE);
}
inline void setRGB0(void* p, uint8_t r, uint8_t g, uint8_t b)
{
    auto* t = static_cast<P_TAG*>(p);
    t->r0 = r;
    t->g0 = g;
    t->b0 = b;
}
// Bytes 4 to 7 as one little-endian word: the console command word, code on top.
inline uint32_t Prim_CommandWord(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p) + 4;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void Prim_SetCommandWord(void* p, uint32_t word)
{
    auto* b = static_cast<uint8_t*>(p) + 4;
    b[0] = uint8_t(word);
    b[1] = uint8_t(word >> 8);
    b[2] = uint8_t(word >> 16);
    b[3] = uint8_t(word >> 24);
}

inline void setPolyF3(POLY_F3* p) { setcode(p, 0x20); }
inline void setPolyFT3(POLY_FT3* p) { setcode(p, 0x24); }
inline void setPolyF4(POLY_F4* p) { setcode(p, 0x28); }
inline void setPolyFT4(POLY_FT4* p) { setcode(p, 0x2C); }
inline void setPolyG3(POLY_G3* p) { setcode(p, 0x30); }
inline void setPolyGT3(POLY_GT3* p) { setcode(p, 0x34); }
inline void setPolyG4(POLY_G4* p) { setcode(p, 0x38); }
inline void setPolyGT4(POLY_GT4* p) { setcode(p, 0x3C); }
inline void setLineF2(LINE_F2* p) { setcode(p, 0x40); }
inline void setLineF3(LINE_F3* p) { setcode(p, 0x48); }
inline void setLineF4(LINE_F4* p) { setcode(p, 0x4C); }
inline void setLineG2(LINE_G2* p) { setcode(p, 0x50); }
inline void setTile(TILE* p) { setcode(p, 0x60); }
inline void setTile1(TILE* p) { setcode(p, 0x68); }
inline void setTile8(TILE* p) { setcode(p, 0x70); }
inline void setTile16(TILE* p) { setcode(p, 0x78); }

// The texture of a textured record (any record with a texture field).
template <class Record>
inline Texture* Prim_GetTexture(const Record* p)
{
    return Texture_FromRef(p->texture);
}
template <class Record>
inline void Prim_SetTexture(Record* p, Texture* t)
{
    p->texture = Texture_Ref(t);
}
// A textured quad takes the texture's four corners, its palette and its page.
template <class Record>
inline void Prim_SetTextureCorners(Record* p, const Texture& t)
{
    p->u0 = t.u0, p->v0 = t.v0;
    p->u1 = t.u1, p->v1 = t.v1;
    p->u2 = t.u2, p->v2 = t.v2;
    p->u3 = t.u3, p->v3 = t.v3;
    p->clut = t.clut;
    p->tpage = t.tpage;
}

// ---- Ordering tables ----

// Adds a record to the front of an entry's list. A record outside every link
// block cannot be named by a link: it is not added (false) and the entry's
// list stays as it was.
bool addPrim(void* entry, void* record);

// Link a table of n entries (each first zeroed): forward, entry i to i + 1 and
// the last to null; reversed, entry i to i - 1 and entry 0 to null. The table
// must lie in one link block.
void D3DPOLY_ClearOTag(P_TAG* ot, int n);
void D3DPOLY_ClearOTagR(P_TAG* ot, int n);

// Visits every record from start along the links, skipping those whose word
// at offset 4 is 0 (the table entries themselves).
void Prim_WalkOT(P_TAG* start, void (*visit)(void* record, void* context), void* context);

// ---- Primitive buffer ----

// What other modules read of the primitive layer, as at program start.
struct SPrimState {
    // Next free byte and limit of the current display buffer's primitive buffer.
    char* PolyBufferNext = nullptr;
    char* PolyBufferEnd = nullptr;
};
extern SPrimState gPrim;

extern char*& PolyBufferNext;
extern char*& PolyBufferEnd;

// Takes a record of size bytes at PolyBufferNext and advances it; null, and
// nothing taken, when the whole record would pass PolyBufferEnd.
void* Prim_TakeRecord(unsigned size);

// Tests: no record buffer and no registered blocks.
void Prim_ResetForTest();
