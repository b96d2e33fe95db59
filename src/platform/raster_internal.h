// The rasteriser's parts and where they meet. raster.cpp sets up each draw,
// clips and picks a span for each primitive; the spans live in files of
// their own by family and instruction set (raster_scalar.cpp, raster_sse2*.cpp,
// raster_avx2*.cpp, raster_avx512*.cpp), each compiled with that set's flags
// and reached through the plain functions declared here.
//
// Those files are compiled for different processors, so nothing inline or
// templated may be shared between them through the linker: it could keep
// the AVX-512 copy of a helper for every caller. The types here have no
// member functions, and every function this header defines sits in an
// unnamed namespace, each file's own copy.
#pragma once

#include <cstdint>

#include "platform/raster.h"

// The pixel loop's helpers must land inside it: a call per pixel costs more
// than the work.
#define RASTER_INLINE inline __attribute__((always_inline))

namespace plat::raster_detail {

// Sub-pixel precision of snapped positions: 1/16 pixel.
constexpr int kSubBits = 4;
constexpr int64_t kSub = 1 << kSubBits;
// Triangles reaching past this many pixels from the origin are cut to it first,
// which keeps the integer edge arithmetic far from overflow.
constexpr float kGuard = 16384.0f;

// Interpolated attributes, all linear in screen space.
enum Attr { A_Z, A_RHW, A_S, A_T, A_A, A_R, A_G, A_B, A_COUNT };

struct Clip {
    int x0, y0, x1, y1; // right and bottom exclusive
};

struct Argb {
    int a, r, g, b;
};

// One texture stage: the operation and whether each argument is the texture
// (anything else reads the diffuse colour).
struct Stage {
    TextureOp op;
    bool arg1Tex, arg2Tex;
};

// The blend factor pairs the game uses get their own arithmetic; the rest go
// through the general factor switch.
enum BlendKind { BK_GENERAL, BK_SRCALPHA_INVSRCALPHA, BK_SRCALPHA_ONE, BK_ONE_ONE, BK_ONE_ZERO, BK_ZERO_INVSRCCOLOR };

struct Setup;
struct EdgeBound;
struct Planes;
// Draws a triangle of at most sixteen columns, rows side by side.
using SmallTriangleFn = void (*)(const Setup&, const EdgeBound (&)[3], int64_t, int64_t, const Planes&);
// The same from the draw's vertices; false where the triangle needs the
// general set-up.
using SmallFromFn = bool (*)(const Setup&, const TLVertex&, const TLVertex&, const TLVertex&);

// Everything constant over one draw call, unpacked from the states so the
// pixel loop reads plain values; flatColor, perspective and filter change per
// primitive.
struct Setup {
    const RasterTarget* target;
    const RasterState* state;
    const RasterTexture* texture; // nullptr = none or unusable
    Clip clip;
    bool needTexture;
    bool flat;
    Argb flatColor;
    bool depthTest;
    bool depthWrite;
    bool perspective;
    TextureFilter filter;
    // Pixel stage, from the states.
    unsigned zPass;  // bit 0: passes when less, bit 1: when equal, bit 2: when greater
    bool keyDiscard; // colour keying on: alpha-0 texels are dropped
    bool keyTexel;   // keying on and the texture has a key colour
    uint16_t keyValue;
    bool blend;
    Stage colorStage, alphaStage;
    BlendKind blendKind;
    Blend srcBlend, destBlend;
    TextureAddress address;
    float texW, texH;
    // Vector bilinear fetch of neighbour pairs: the pitch is whole texels
    // (texPitch16) and texel offsets fit its 16-bit multiply.
    bool pairFetch;
    // Wrapped power-of-two textures: texel index = index & wrapX (or wrapY);
    // otherwise -1, which leaves indexes as they are.
    int wrapX, wrapY;
    int texPitch16;
    // The attributes the spans read, worked out for each row.
    int rowAttrs[A_COUNT];
    int rowAttrCount;
    // The blend pair of the game's pipe (pipeKindOf), worked out once a draw.
    int pipeKind;
    // The small-triangle path for the draw, and the one for triangles whose
    // alpha is 255 throughout; nullptr where there is none.
    SmallTriangleFn small, smallOpaque;
    SmallFromFn smallFrom;
};

// A triangle's attribute planes: the value at (x0, y0) and the steps per
// pixel along x and y. The spans step by ddx in float; rows start at
// float(base + ddxd * cx + ddyd * cy) in double.
struct Planes {
    double x0, y0;
    double base[A_COUNT], ddxd[A_COUNT], ddyd[A_COUNT];
    float ddx[A_COUNT];
};

// One edge of a triangle as a bound on x, stepped row by row. For row y with
// centre py = 16y + 8 and px = 16x + 8, E = K - dy * px where
// K = dx * (py - ay) + dy * ax; inside when E > 0, or E == 0 on a top or left
// edge. Each edge bounds x from one side:
//   dy < 0: x >= ceil((bias - K - 8m) / 16m), m = -dy
//   dy > 0: x <= floor((K - 8dy - bias) / 16dy)
// Both are kept as floor(n / den) with n stepped exactly from row to row.
struct EdgeBound {
    int kind;         // -1 lower bound (negated floor), +1 upper bound, 0 horizontal edge
    int64_t n, nStep; // n at the first row and its step per row
    int64_t q, r;     // floor(n / den) and the remainder 0 <= r < den
    int64_t qs, rs;   // the same for the per-row step of n
    int64_t den;
    int64_t hk, hkStep, hbias; // horizontal edge: the row is in while K >= bias
};

// Shades n pixels of one row through texture, combiners, colour key, depth and
// blending. start holds the attributes at the first pixel centre; step is
// added after every pixel. The texture path (none, point or linear; with or
// without perspective; texel format) is fixed per instance, the rest is read
// once per span. dp is only touched when depth is tested or written.
using SpanFn = void (*)(const Setup&, uint16_t*, uint16_t*, int, const float*, const float*);

enum { TEX_NONE, TEX_POINT, TEX_LINEAR };

// The texture paths, one span instance each: none, then point and linear
// sampling, each without and with perspective, each for RGB565, ARGB1555 and
// ARGB4444 texels (PixelFormat's order).
enum {
    PATH_NONE = 0,
    PATH_POINT = 1,
    PATH_LINEAR = 7,
    PATH_LINEAR_1555 = PATH_LINEAR + 1,
    PATH_LINEAR_PERSP_1555 = PATH_LINEAR + 3 + 1,
    PATH_COUNT = 13
};

// Spans of the game's states get their colour stage, alpha stage and blend
// pair fixed when compiled (a pipe), and read depth and shading once per
// span; every other state goes through the general span (kPipeAny).
enum { SM_ANY, SM_MODULATE, SM_DIFFUSE }; // SM_MODULATE: texture times diffuse
constexpr int kPipeAny = 0;

// The game's pipes, as X(path, colour stage, alpha stage, blend pair): the
// untextured ones, and bilinear ARGB1555 without and with perspective (the
// game's textures are 1555 and filtered).
#define CORVEL_RASTER_TEXTURED_PIPES(X, P)                  \
    X(P, SM_MODULATE, SM_MODULATE, BK_SRCALPHA_INVSRCALPHA) \
    X(P, SM_MODULATE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA)  \
    X(P, SM_DIFFUSE, SM_MODULATE, BK_SRCALPHA_INVSRCALPHA)  \
    X(P, SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA)   \
    X(P, SM_MODULATE, SM_MODULATE, BK_SRCALPHA_ONE)         \
    X(P, SM_MODULATE, SM_DIFFUSE, BK_SRCALPHA_ONE)          \
    X(P, SM_DIFFUSE, SM_MODULATE, BK_SRCALPHA_ONE)          \
    X(P, SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_ONE)           \
    X(P, SM_MODULATE, SM_DIFFUSE, BK_ONE_ZERO)              \
    X(P, SM_DIFFUSE, SM_DIFFUSE, BK_ONE_ZERO)
#define CORVEL_RASTER_PIPES(X)                                    \
    X(PATH_NONE, SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA) \
    X(PATH_NONE, SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_ONE)         \
    X(PATH_NONE, SM_DIFFUSE, SM_DIFFUSE, BK_ONE_ZERO)             \
    CORVEL_RASTER_TEXTURED_PIPES(X, PATH_LINEAR_1555)             \
    CORVEL_RASTER_TEXTURED_PIPES(X, PATH_LINEAR_PERSP_1555)

// ---- Entry points of the span files ----

// raster_scalar.cpp: a pixel at a time; depth, shading and blending read per span.
SpanFn scalarSpan(int path);
// raster_sse2.cpp: eight pixels a block, for any state.
SpanFn vectorSpan(int path);
// raster_sse2_pipes.cpp: the same for a pipe (pipeOf) of CORVEL_RASTER_PIPES;
// nullptr for others.
SpanFn pipeSpan8(int path, int pipe);

// raster_avx2.cpp and raster_avx512.cpp: the pipes sixteen pixels a block;
// raster_avx2_small.cpp and raster_avx512_small.cpp: the small triangles of
// the untextured pipes, nullptr for other blend pairs (opaque: the
// triangle's alpha is 255 throughout).
namespace wide256 {
SpanFn pipeSpan16(int path, int pipe);
SmallTriangleFn smallTrianglePath(int blendKind, bool opaque);
SmallFromFn smallFromPath(int blendKind);
} // namespace wide256
namespace wide512 {
SpanFn pipeSpan16(int path, int pipe);
SmallTriangleFn smallTrianglePath(int blendKind, bool opaque);
SmallFromFn smallFromPath(int blendKind);
} // namespace wide512

namespace {

constexpr int pathOf(int tex, bool persp, PixelFormat f)
{
    return tex == TEX_NONE ? PATH_NONE : (tex == TEX_POINT ? PATH_POINT : PATH_LINEAR) + (persp ? 3 : 0) + int(f);
}
constexpr int pathTex(int path) { return path == PATH_NONE ? TEX_NONE : (path < PATH_LINEAR ? TEX_POINT : TEX_LINEAR); }
constexpr bool pathPersp(int path) { return path != PATH_NONE && (path - 1) % 6 >= 3; }
constexpr PixelFormat pathFormat(int path)
{
    return path == PATH_NONE ? PixelFormat::RGB565 : PixelFormat((path - 1) % 3);
}
static_assert(pathOf(TEX_LINEAR, false, PixelFormat::ARGB1555) == PATH_LINEAR_1555 &&
                  pathOf(TEX_LINEAR, true, PixelFormat::ARGB1555) == PATH_LINEAR_PERSP_1555 &&
                  pathOf(TEX_LINEAR, true, PixelFormat::ARGB4444) == PATH_COUNT - 1,
              "texture paths");

constexpr int pipeOf(int color, int alpha, int blendKind) { return 1 + color + 3 * alpha + 9 * blendKind; }
constexpr int pipeColor(int p) { return (p - 1) % 3; }
constexpr int pipeAlpha(int p) { return (p - 1) / 3 % 3; }
constexpr int pipeBlend(int p) { return (p - 1) / 9; }
// One number for a path and a pipe, for the span files' switches.
constexpr int pipeKey(int path, int pipe) { return path * 64 + pipe; }

// ---- Scalar pixel arithmetic, shared by every span ----

RASTER_INLINE int mul8(int a, int b)
{
    // a * b / 255, rounded, for 0..255 inputs.
    return ((a * b + 128) * 257) >> 16;
}

RASTER_INLINE int clamp255(float f)
{
    if (!(f > 0.0f))
        return 0;
    if (f >= 255.0f)
        return 255;
    return int(f + 0.5f);
}

RASTER_INLINE int sat255(int v) { return v > 255 ? 255 : v; }

RASTER_INLINE Argb unpack565(uint16_t p)
{
    int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return Argb{255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

RASTER_INLINE uint16_t pack565(int r, int g, int b) { return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// Texel index along one axis for any integer coordinate.
RASTER_INLINE int addressTexel(int i, int n, TextureAddress mode)
{
    if (unsigned(i) < unsigned(n))
        return i;
    switch (mode) {
    case TADDRESS_CLAMP: return i < 0 ? 0 : (i >= n ? n - 1 : i);
    case TADDRESS_MIRROR: {
        int m = i % (2 * n);
        if (m < 0)
            m += 2 * n;
        return m < n ? m : 2 * n - 1 - m;
    }
    default: {
        int m = i % n;
        return m < 0 ? m + n : m;
    }
    }
}

RASTER_INLINE const uint16_t* texRow(const RasterTexture& tex, int y)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(tex.pixels) + intptr_t(y) * tex.pitch);
}

RASTER_INLINE uint16_t depthFromZ(float z)
{
    if (!(z > 0.0f))
        return 0;
    if (z >= 1.0f)
        return 65535;
    return uint16_t(z * 65535.0f + 0.5f);
}

} // namespace

} // namespace plat::raster_detail
