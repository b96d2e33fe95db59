#include "platform/raster.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/raster_chain.h"

// Sixteen-pixel spans for processors with AVX2, chosen at run time; built
// where the compiler takes per-function instruction sets.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define CORVEL_RASTER_WIDE 1
#include <immintrin.h>
#else
#define CORVEL_RASTER_WIDE 0
#endif

namespace plat {

namespace {

// Sub-pixel precision of snapped positions: 1/16 pixel.
constexpr int kSubBits = 4;
constexpr int64_t kSub = 1 << kSubBits;
// Triangles reaching past this many pixels from the origin are cut to it first,
// which keeps the integer edge arithmetic far from overflow.
constexpr float kGuard = 16384.0f;

// Interpolated attributes, all linear in screen space.
enum Attr { A_Z, A_RHW, A_S, A_T, A_A, A_R, A_G, A_B, A_COUNT };

struct Vtx {
    float x, y;
    float at[A_COUNT]; // z, rhw, u*rhw, v*rhw, a, r, g, b (channels 0..255)
};

struct Clip {
    int x0, y0, x1, y1; // right and bottom exclusive
};

struct Argb {
    int a, r, g, b;
};

// Vector spans where the processor has them; tests switch them off to run
// the scalar spans beside them.
#if defined(__SSE2__)
std::atomic<bool> gVectorSpans{true};
#else
std::atomic<bool> gVectorSpans{false};
#endif

#if CORVEL_RASTER_WIDE
bool cpuHasAvx2()
{
    __builtin_cpu_init(); // may run before the constructors that would do it
    return __builtin_cpu_supports("avx2");
}
std::atomic<bool> gWideSpans{cpuHasAvx2()};
bool cpuHasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
}
std::atomic<bool> gAvx512Spans{cpuHasAvx512()};
#endif

// The pixel loop's helpers must land inside it: a call per pixel costs more
// than the work.
#define RASTER_INLINE inline __attribute__((always_inline))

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

inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

Argb unpackArgb(uint32_t c) { return Argb{int(c >> 24), int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)}; }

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

// Texel coordinate limited to a range where floor fits an int.
RASTER_INLINE float safeCoord(float c)
{
    if (!(c > -1.0e9f))
        return -1.0e9f;
    if (c > 1.0e9f)
        return 1.0e9f;
    return c;
}

// floor for values already limited by safeCoord; exact, and cheaper than a
// library call on targets without a rounding instruction.
RASTER_INLINE int floorToInt(float c)
{
    int i = int(c);
    return float(i) > c ? i - 1 : i;
}

template <PixelFormat F>
RASTER_INLINE Argb decodeTexel(uint16_t t)
{
    if constexpr (F == PixelFormat::ARGB1555) {
        int r = (t >> 10) & 31, g = (t >> 5) & 31, b = t & 31;
        return Argb{(t & 0x8000) ? 255 : 0, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2)};
    } else if constexpr (F == PixelFormat::ARGB4444) {
        return Argb{((t >> 12) & 15) * 17, ((t >> 8) & 15) * 17, ((t >> 4) & 15) * 17, (t & 15) * 17};
    } else {
        int r = (t >> 11) & 31, g = (t >> 5) & 63, b = t & 31;
        return Argb{255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    }
}

inline unsigned depthPassMask(CmpFunc f)
{
    switch (f) {
    case CMP_NEVER: return 0;
    case CMP_LESS: return 1;
    case CMP_EQUAL: return 2;
    case CMP_LESSEQUAL: return 3;
    case CMP_GREATER: return 4;
    case CMP_NOTEQUAL: return 5;
    case CMP_GREATEREQUAL: return 6;
    default: return 7;
    }
}

BlendKind blendKindOf(Blend src, Blend dst)
{
    if (src == BLEND_SRCALPHA && dst == BLEND_INVSRCALPHA)
        return BK_SRCALPHA_INVSRCALPHA;
    if (src == BLEND_SRCALPHA && dst == BLEND_ONE)
        return BK_SRCALPHA_ONE;
    if (src == BLEND_ONE && dst == BLEND_ONE)
        return BK_ONE_ONE;
    if (src == BLEND_ONE && dst == BLEND_ZERO)
        return BK_ONE_ZERO;
    if (src == BLEND_ZERO && dst == BLEND_INVSRCCOLOR)
        return BK_ZERO_INVSRCCOLOR;
    return BK_GENERAL;
}

RASTER_INLINE int blendFactor(Blend f, int srcChannel, int srcAlpha, int dstChannel, int value)
{
    switch (f) {
    case BLEND_ZERO: return 0;
    case BLEND_ONE: return value;
    case BLEND_SRCCOLOR: return mul8(value, srcChannel);
    case BLEND_INVSRCCOLOR: return mul8(value, 255 - srcChannel);
    case BLEND_SRCALPHA: return mul8(value, srcAlpha);
    case BLEND_INVSRCALPHA: return mul8(value, 255 - srcAlpha);
    case BLEND_DESTALPHA: return value; // the target has no alpha: reads as 1
    case BLEND_INVDESTALPHA: return 0;
    case BLEND_DESTCOLOR: return mul8(value, dstChannel);
    case BLEND_INVDESTCOLOR: return mul8(value, 255 - dstChannel);
    default: return value;
    }
}

Stage stageOf(TextureOp op, TextureArg a1, TextureArg a2) { return Stage{op, a1 == TA_TEXTURE, a2 == TA_TEXTURE}; }

RASTER_INLINE int sat255(int v) { return v > 255 ? 255 : v; }

// Source colour over the target pixel; channels are 0..255.
RASTER_INLINE void blendPixel(const Setup& s, const Argb& d, int a, int& r, int& g, int& b)
{
    switch (s.blendKind) {
    case BK_SRCALPHA_INVSRCALPHA:
        r = sat255(mul8(r, a) + mul8(d.r, 255 - a));
        g = sat255(mul8(g, a) + mul8(d.g, 255 - a));
        b = sat255(mul8(b, a) + mul8(d.b, 255 - a));
        return;
    case BK_SRCALPHA_ONE:
        r = sat255(mul8(r, a) + d.r), g = sat255(mul8(g, a) + d.g), b = sat255(mul8(b, a) + d.b);
        return;
    case BK_ONE_ONE: r = sat255(r + d.r), g = sat255(g + d.g), b = sat255(b + d.b); return;
    case BK_ONE_ZERO: return;
    case BK_ZERO_INVSRCCOLOR:
        r = sat255(mul8(d.r, 255 - r)), g = sat255(mul8(d.g, 255 - g)), b = sat255(mul8(d.b, 255 - b));
        return;
    default: {
        const Blend sb = s.srcBlend, db = s.destBlend;
        const int rr = blendFactor(sb, r, a, d.r, r) + blendFactor(db, r, a, d.r, d.r);
        const int gg = blendFactor(sb, g, a, d.g, g) + blendFactor(db, g, a, d.g, d.g);
        const int bb = blendFactor(sb, b, a, d.b, b) + blendFactor(db, b, a, d.b, d.b);
        r = sat255(rr), g = sat255(gg), b = sat255(bb);
        return;
    }
    }
}

// The colour stage on all three channels with one decision on the operation.
RASTER_INLINE void combineColor(const Stage& c, const Argb& tex, const Argb& diffuse, int& r, int& g, int& b)
{
    const Argb x = c.arg1Tex ? tex : diffuse, y = c.arg2Tex ? tex : diffuse;
    switch (c.op) {
    case TOP_SELECTARG1: r = x.r, g = x.g, b = x.b; return;
    case TOP_SELECTARG2: r = y.r, g = y.g, b = y.b; return;
    case TOP_MODULATE: r = mul8(x.r, y.r), g = mul8(x.g, y.g), b = mul8(x.b, y.b); return;
    case TOP_MODULATE2X:
        r = sat255(mul8(x.r, y.r) * 2), g = sat255(mul8(x.g, y.g) * 2), b = sat255(mul8(x.b, y.b) * 2);
        return;
    case TOP_ADD: r = sat255(x.r + y.r), g = sat255(x.g + y.g), b = sat255(x.b + y.b); return;
    default: r = diffuse.r, g = diffuse.g, b = diffuse.b; return; // disabled stage passes the diffuse colour on
    }
}

RASTER_INLINE int combine(const Stage& c, int tex, int diffuse)
{
    const int x = c.arg1Tex ? tex : diffuse, y = c.arg2Tex ? tex : diffuse;
    switch (c.op) {
    case TOP_SELECTARG1: return x;
    case TOP_SELECTARG2: return y;
    case TOP_MODULATE: return mul8(x, y);
    case TOP_MODULATE2X: {
        int m = mul8(x, y) * 2;
        return m > 255 ? 255 : m;
    }
    case TOP_ADD: {
        int m = x + y;
        return m > 255 ? 255 : m;
    }
    default: return diffuse; // disabled stage passes the diffuse colour on
    }
}

RASTER_INLINE const uint16_t* texRow(const RasterTexture& tex, int y)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(tex.pixels) + ptrdiff_t(y) * tex.pitch);
}

template <PixelFormat F>
RASTER_INLINE Argb fetch(const Setup& s, const uint16_t* row, int x)
{
    const uint16_t t = row[x];
    if (s.keyTexel && t == s.keyValue)
        return Argb{0, 0, 0, 0};
    return decodeTexel<F>(t);
}

template <PixelFormat F>
RASTER_INLINE Argb samplePoint(const Setup& s, float u, float v)
{
    const RasterTexture& tex = *s.texture;
    int x = floorToInt(safeCoord(u * s.texW));
    int y = floorToInt(safeCoord(v * s.texH));
    return fetch<F>(s, texRow(tex, addressTexel(y, tex.height, s.address)), addressTexel(x, tex.width, s.address));
}

template <PixelFormat F>
RASTER_INLINE Argb sampleLinear(const Setup& s, float u, float v)
{
    const RasterTexture& tex = *s.texture;
    // Texel centres sit at (i + 0.5) / size; weights in 1/256 steps.
    float fu = safeCoord(u * s.texW - 0.5f);
    float fv = safeCoord(v * s.texH - 0.5f);
    int x0 = floorToInt(fu), y0 = floorToInt(fv);
    int wx = int((fu - float(x0)) * 256.0f);
    int wy = int((fv - float(y0)) * 256.0f);
    int ax, ay, bx, by;
    if (unsigned(x0) < unsigned(tex.width - 1) && unsigned(y0) < unsigned(tex.height - 1)) {
        // All four texels inside: every address mode leaves them as they are.
        ax = x0, bx = x0 + 1, ay = y0, by = y0 + 1;
    } else {
        const TextureAddress mode = s.address;
        ax = addressTexel(x0, tex.width, mode), ay = addressTexel(y0, tex.height, mode);
        if (mode == TADDRESS_WRAP) {
            bx = ax + 1 == tex.width ? 0 : ax + 1;
            by = ay + 1 == tex.height ? 0 : ay + 1;
        } else {
            bx = addressTexel(x0 + 1, tex.width, mode);
            by = addressTexel(y0 + 1, tex.height, mode);
        }
    }
    const uint16_t* ra = texRow(tex, ay);
    const uint16_t* rb = texRow(tex, by);
    Argb t00 = fetch<F>(s, ra, ax), t10 = fetch<F>(s, ra, bx);
    Argb t01 = fetch<F>(s, rb, ax), t11 = fetch<F>(s, rb, bx);
    auto mix = [&](int c00, int c10, int c01, int c11) {
        int top = c00 * (256 - wx) + c10 * wx;
        int bottom = c01 * (256 - wx) + c11 * wx;
        return (top * (256 - wy) + bottom * wy + 32768) >> 16;
    };
    return Argb{mix(t00.a, t10.a, t01.a, t11.a), mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g),
                mix(t00.b, t10.b, t01.b, t11.b)};
}

RASTER_INLINE uint16_t depthFromZ(float z)
{
    if (!(z > 0.0f))
        return 0;
    if (z >= 1.0f)
        return 65535;
    return uint16_t(z * 65535.0f + 0.5f);
}

inline uint16_t* colorRow(const RasterTarget& t, int y)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(t.color) + ptrdiff_t(y) * t.colorPitch);
}

inline uint16_t* depthRow(const RasterTarget& t, int y)
{
    if (!t.depth)
        return nullptr;
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(t.depth) + ptrdiff_t(y) * t.depthPitch);
}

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

// Narrows the current row's xl..xr by one edge, then steps the edge on to
// the next row.
RASTER_INLINE void edgeRow(EdgeBound& b, int64_t& xl, int64_t& xr)
{
    if (b.kind < 0) {
        xl = -b.q > xl ? -b.q : xl;
    } else if (b.kind > 0) {
        xr = b.q < xr ? b.q : xr;
    } else if (b.hk < b.hbias) {
        xr = xl - 1;
    }
    if (b.kind != 0) {
        // The carry without a branch: it comes and goes with the slope.
        b.q += b.qs;
        b.r += b.rs;
        const int64_t carry = -int64_t(b.r >= b.den);
        b.r -= b.den & carry;
        b.q -= carry;
    } else {
        b.hk += b.hkStep;
    }
}

// The covered pixels xl..xr of the current row (none when xl > xr), then on
// to the next row.
RASTER_INLINE void nextRow(EdgeBound (&bound)[3], const Clip& clip, int64_t& xl, int64_t& xr)
{
    xl = clip.x0, xr = int64_t(clip.x1) - 1;
    for (EdgeBound& b : bound)
        edgeRow(b, xl, xr);
}

// Shades n pixels of one row through texture, combiners, colour key, depth and
// blending. start holds the attributes at the first pixel centre; step is
// added after every pixel. The texture path (none, point or linear; with or
// without perspective; texel format) is fixed per instance, the rest is read
// once per span. dp is only touched when depth is tested or written.
using SpanFn = void (*)(const Setup&, uint16_t*, uint16_t*, int, const float*, const float*);

enum { TEX_NONE, TEX_POINT, TEX_LINEAR };

enum { DEPTH_OFF, DEPTH_TEST, DEPTH_TEST_WRITE };

template <int Tex, bool Persp, PixelFormat F, int Depth, bool Flat, bool Blend>
void shadeSpan(const Setup& s, uint16_t* cp, uint16_t* dp, int n, const float* start, const float* step)
{
    float at[A_COUNT];
    for (int k = 0; k < A_COUNT; ++k)
        at[k] = start[k];
    constexpr bool depthTest = Depth != DEPTH_OFF, depthWrite = Depth == DEPTH_TEST_WRITE, depthAny = depthTest;
    const unsigned zPass = s.zPass;
    constexpr bool flat = Flat, blend = Blend;
    const bool keyDiscard = s.keyDiscard;
    const Argb flatColor = s.flatColor;
    const Stage colorStage = s.colorStage, alphaStage = s.alphaStage;

    for (int i = 0; i < n; ++i) {
        do {
            uint16_t depthValue = 0;
            if constexpr (depthAny) {
                depthValue = depthFromZ(at[A_Z]);
                if constexpr (depthTest) {
                    const uint16_t stored = dp[i];
                    const unsigned rel = depthValue < stored ? 1u : (depthValue == stored ? 2u : 4u);
                    if (!(zPass & rel))
                        break;
                }
            }
            Argb diffuse;
            if constexpr (flat)
                diffuse = flatColor;
            else
                diffuse = Argb{clamp255(at[A_A]), clamp255(at[A_R]), clamp255(at[A_G]), clamp255(at[A_B])};

            Argb tex{255, 255, 255, 255};
            if constexpr (Tex != TEX_NONE) {
                float u, v;
                if constexpr (Persp) {
                    float rhw = at[A_RHW];
                    float w = rhw > 1.0e-30f ? 1.0f / rhw : 1.0e30f;
                    u = at[A_S] * w;
                    v = at[A_T] * w;
                } else {
                    u = at[A_S];
                    v = at[A_T];
                }
                if constexpr (Tex == TEX_LINEAR)
                    tex = sampleLinear<F>(s, u, v);
                else
                    tex = samplePoint<F>(s, u, v);
                if (keyDiscard && tex.a == 0)
                    break;
            }

            const int a = combine(alphaStage, tex.a, diffuse.a);
            int r, g, b;
            combineColor(colorStage, tex, diffuse, r, g, b);
            if constexpr (blend) {
                blendPixel(s, unpack565(cp[i]), a, r, g, b);
            }
            cp[i] = pack565(r, g, b);
            if constexpr (depthWrite)
                dp[i] = depthValue;
        } while (false);
        for (int k = 0; k < A_COUNT; ++k)
            at[k] += step[k];
    }
}

#if defined(__SSE2__)

// ---- Vector spans: eight pixels at a time, the same arithmetic ----
//
// Colour channels, weights and depth live in 16-bit lanes; float attributes
// in two halves of four. Every operation is the scalar one lane by lane:
// integer where the scalar code is integer, the same float operations in the
// same order otherwise. Texel addresses go through the scalar addressing
// whenever a lane leaves the texture.

using raster_detail::StepChain;

struct V8 {
    __m128i v; // eight 16-bit lanes
};

RASTER_INLINE __m128i splat16(int x) { return _mm_set1_epi16(short(x)); }

RASTER_INLINE __m128 selectPs(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

RASTER_INLINE __m128i selectSi(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// clamp255 on four lanes, as int32. Limiting first gives the same: inside
// 0..255 the value is untouched, 255 rounds to 255, and a NaN or anything at
// or below 0 becomes 0 (maxps answers its second operand for a NaN).
RASTER_INLINE __m128i clamp255x4(__m128 f)
{
    const __m128 c = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
}

// depthFromZ on four lanes, as int32 less 32768 (the lanes' signed form),
// limited first as clamp255x4 is.
RASTER_INLINE __m128i depthBiasedx4(__m128 z)
{
    const __m128 c = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f))),
                         _mm_set1_epi32(32768));
}

// safeCoord then floorToInt on four lanes.
RASTER_INLINE __m128i floorSafex4(__m128 c, __m128& limited)
{
    // maxps answers its second operand for a NaN, which safeCoord also gives.
    c = _mm_min_ps(_mm_max_ps(c, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
    limited = c;
    const __m128i i = _mm_cvttps_epi32(c);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), c)));
}

// a * b / 255 rounded, for 0..255 lanes.
RASTER_INLINE __m128i mul8x8(__m128i a, __m128i b)
{
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, b), splat16(128)), splat16(257));
}

RASTER_INLINE __m128i sat255x8(__m128i v) { return _mm_min_epi16(v, splat16(255)); }

struct Channels {
    __m128i a, r, g, b;
};

template <PixelFormat F>
RASTER_INLINE Channels decode8(__m128i t)
{
    Channels c;
    if constexpr (F == PixelFormat::ARGB1555) {
        const __m128i m5 = splat16(31);
        const __m128i r = _mm_and_si128(_mm_srli_epi16(t, 10), m5), g = _mm_and_si128(_mm_srli_epi16(t, 5), m5),
                      b = _mm_and_si128(t, m5);
        c.a = _mm_and_si128(_mm_srai_epi16(t, 15), splat16(255));
        c.r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        c.g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
        c.b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    } else if constexpr (F == PixelFormat::ARGB4444) {
        const __m128i m4 = splat16(15), k = splat16(17);
        c.a = _mm_mullo_epi16(_mm_srli_epi16(t, 12), k);
        c.r = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 8), m4), k);
        c.g = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 4), m4), k);
        c.b = _mm_mullo_epi16(_mm_and_si128(t, m4), k);
    } else {
        const __m128i r = _mm_srli_epi16(t, 11), g = _mm_and_si128(_mm_srli_epi16(t, 5), splat16(63)),
                      b = _mm_and_si128(t, splat16(31));
        c.a = splat16(255);
        c.r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        c.g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        c.b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    }
    return c;
}

RASTER_INLINE Channels unpack565x8(__m128i d) { return decode8<PixelFormat::RGB565>(d); }

// Eight raw texels decoded, keyed texels read as all zero.
template <PixelFormat F>
RASTER_INLINE Channels texelsOf(const Setup& s, __m128i tv)
{
    Channels c = decode8<F>(tv);
    if (s.keyTexel) {
        const __m128i keyed = _mm_cmpeq_epi16(tv, splat16(s.keyValue));
        c.a = _mm_andnot_si128(keyed, c.a);
        c.r = _mm_andnot_si128(keyed, c.r);
        c.g = _mm_andnot_si128(keyed, c.g);
        c.b = _mm_andnot_si128(keyed, c.b);
    }
    return c;
}

// Texels of eight lanes, keyed texels read as all zero.
template <PixelFormat F>
RASTER_INLINE Channels texels8(const Setup& s, const uint16_t* const* rows, const int* xs)
{
    alignas(16) uint16_t t[8];
    for (int k = 0; k < 8; ++k)
        t[k] = rows[k][xs[k]];
    return texelsOf<F>(s, _mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// Lanes that are all non-negative and below n.
RASTER_INLINE bool allBelow(__m128i lo, __m128i hi, int n)
{
    const __m128i vn = _mm_set1_epi32(n), neg1 = _mm_set1_epi32(-1);
    const __m128i in = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(lo, neg1), _mm_cmplt_epi32(lo, vn)),
                                     _mm_and_si128(_mm_cmpgt_epi32(hi, neg1), _mm_cmplt_epi32(hi, vn)));
    return _mm_movemask_epi8(in) == 0xFFFF;
}

template <PixelFormat F>
RASTER_INLINE Channels samplePoint8(const Setup& s, __m128 u0, __m128 u1, __m128 v0, __m128 v1)
{
    const RasterTexture& tex = *s.texture;
    __m128 unused;
    const __m128 tw = _mm_set1_ps(s.texW), th = _mm_set1_ps(s.texH);
    __m128i x0 = floorSafex4(_mm_mul_ps(u0, tw), unused), x1 = floorSafex4(_mm_mul_ps(u1, tw), unused);
    __m128i y0 = floorSafex4(_mm_mul_ps(v0, th), unused), y1 = floorSafex4(_mm_mul_ps(v1, th), unused);
    alignas(16) int xs[8], ys[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(xs + 4), x1);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys + 4), y1);
    if (!allBelow(x0, x1, tex.width))
        for (int& x : xs)
            x = addressTexel(x, tex.width, s.address);
    if (!allBelow(y0, y1, tex.height))
        for (int& y : ys)
            y = addressTexel(y, tex.height, s.address);
    const uint16_t* rows[8];
    for (int k = 0; k < 8; ++k)
        rows[k] = texRow(tex, ys[k]);
    return texels8<F>(s, rows, xs);
}

// (c00 (256 - wx) + c10 wx) (256 - wy) + (c01 (256 - wx) + c11 wx) wy, + 32768, >> 16.
RASTER_INLINE __m128i mix8(__m128i c00, __m128i c10, __m128i c01, __m128i c11, __m128i wx, __m128i iwx, __m128i wy,
                           __m128i iwy)
{
    const __m128i top = _mm_add_epi16(_mm_mullo_epi16(c00, iwx), _mm_mullo_epi16(c10, wx));
    const __m128i bottom = _mm_add_epi16(_mm_mullo_epi16(c01, iwx), _mm_mullo_epi16(c11, wx));
    const __m128i tl = _mm_mullo_epi16(top, iwy), th = _mm_mulhi_epu16(top, iwy);
    const __m128i bl = _mm_mullo_epi16(bottom, wy), bh = _mm_mulhi_epu16(bottom, wy);
    const __m128i round = _mm_set1_epi32(32768);
    const __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpacklo_epi16(bl, bh)), round);
    const __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(tl, th), _mm_unpackhi_epi16(bl, bh)), round);
    return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
}

// needAlpha false: the alpha lanes are left 0 (nothing reads them).
template <PixelFormat F>
RASTER_INLINE Channels sampleLinear8(const Setup& s, __m128 u0, __m128 u1, __m128 v0, __m128 v1, bool needAlpha)
{
    const RasterTexture& tex = *s.texture;
    const __m128 tw = _mm_set1_ps(s.texW), th = _mm_set1_ps(s.texH), half = _mm_set1_ps(0.5f),
                 k256 = _mm_set1_ps(256.0f);
    __m128 fu0, fu1, fv0, fv1;
    const __m128i x0 = floorSafex4(_mm_sub_ps(_mm_mul_ps(u0, tw), half), fu0);
    const __m128i x1 = floorSafex4(_mm_sub_ps(_mm_mul_ps(u1, tw), half), fu1);
    const __m128i y0 = floorSafex4(_mm_sub_ps(_mm_mul_ps(v0, th), half), fv0);
    const __m128i y1 = floorSafex4(_mm_sub_ps(_mm_mul_ps(v1, th), half), fv1);
    const __m128i wx = _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(fu0, _mm_cvtepi32_ps(x0)), k256)),
                                       _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(fu1, _mm_cvtepi32_ps(x1)), k256)));
    const __m128i wy = _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(fv0, _mm_cvtepi32_ps(y0)), k256)),
                                       _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(fv1, _mm_cvtepi32_ps(y1)), k256)));
    const __m128i k256i = splat16(256), iwx = _mm_sub_epi16(k256i, wx), iwy = _mm_sub_epi16(k256i, wy);
    if (s.pairFetch && allBelow(x0, x1, tex.width - 1) && allBelow(y0, y1, tex.height - 1)) {
        // All four taps inside: each row's two taps are neighbours, read as
        // one 32-bit pair at texel offset y * pitch + x.
        const __m128i pitch = _mm_set1_epi32(s.texPitch16 << 16 | 1);
        const __m128i o0 = _mm_madd_epi16(_mm_or_si128(x0, _mm_slli_epi32(y0, 16)), pitch);
        const __m128i o1 = _mm_madd_epi16(_mm_or_si128(x1, _mm_slli_epi32(y1, 16)), pitch);
        alignas(16) int off[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(off), o0);
        _mm_store_si128(reinterpret_cast<__m128i*>(off + 4), o1);
        const uint16_t* base = tex.pixels;
        const uint16_t* below = base + s.texPitch16;
        auto pair = [](const uint16_t* p) {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return int(v);
        };
        const __m128i a0 =
            _mm_set_epi32(pair(base + off[3]), pair(base + off[2]), pair(base + off[1]), pair(base + off[0]));
        const __m128i a1 =
            _mm_set_epi32(pair(base + off[7]), pair(base + off[6]), pair(base + off[5]), pair(base + off[4]));
        const __m128i b0 =
            _mm_set_epi32(pair(below + off[3]), pair(below + off[2]), pair(below + off[1]), pair(below + off[0]));
        const __m128i b1 =
            _mm_set_epi32(pair(below + off[7]), pair(below + off[6]), pair(below + off[5]), pair(below + off[4]));
        // Low halves are the left taps, high halves the right ones.
        auto lowHalves = [](__m128i p, __m128i q) {
            return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p, 16), 16),
                                   _mm_srai_epi32(_mm_slli_epi32(q, 16), 16));
        };
        auto highHalves = [](__m128i p, __m128i q) {
            return _mm_packs_epi32(_mm_srai_epi32(p, 16), _mm_srai_epi32(q, 16));
        };
        const Channels t00 = texelsOf<F>(s, lowHalves(a0, a1)), t10 = texelsOf<F>(s, highHalves(a0, a1));
        const Channels t01 = texelsOf<F>(s, lowHalves(b0, b1)), t11 = texelsOf<F>(s, highHalves(b0, b1));
        return Channels{needAlpha ? mix8(t00.a, t10.a, t01.a, t11.a, wx, iwx, wy, iwy) : _mm_setzero_si128(),
                        mix8(t00.r, t10.r, t01.r, t11.r, wx, iwx, wy, iwy),
                        mix8(t00.g, t10.g, t01.g, t11.g, wx, iwx, wy, iwy),
                        mix8(t00.b, t10.b, t01.b, t11.b, wx, iwx, wy, iwy)};
    }
    alignas(16) int ax[8], ay[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(ax), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(ax + 4), x1);
    _mm_store_si128(reinterpret_cast<__m128i*>(ay), y0);
    _mm_store_si128(reinterpret_cast<__m128i*>(ay + 4), y1);
    int bx[8], by[8];
    if (allBelow(x0, x1, tex.width - 1) && allBelow(y0, y1, tex.height - 1)) {
        for (int k = 0; k < 8; ++k)
            bx[k] = ax[k] + 1, by[k] = ay[k] + 1;
    } else {
        const TextureAddress mode = s.address;
        for (int k = 0; k < 8; ++k) {
            const int xk = ax[k], yk = ay[k];
            if (unsigned(xk) < unsigned(tex.width - 1) && unsigned(yk) < unsigned(tex.height - 1)) {
                bx[k] = xk + 1, by[k] = yk + 1;
                continue;
            }
            ax[k] = addressTexel(xk, tex.width, mode), ay[k] = addressTexel(yk, tex.height, mode);
            if (mode == TADDRESS_WRAP) {
                bx[k] = ax[k] + 1 == tex.width ? 0 : ax[k] + 1;
                by[k] = ay[k] + 1 == tex.height ? 0 : ay[k] + 1;
            } else {
                bx[k] = addressTexel(xk + 1, tex.width, mode);
                by[k] = addressTexel(yk + 1, tex.height, mode);
            }
        }
    }
    const uint16_t *ra[8], *rb[8];
    for (int k = 0; k < 8; ++k)
        ra[k] = texRow(tex, ay[k]), rb[k] = texRow(tex, by[k]);
    const Channels t00 = texels8<F>(s, ra, ax), t10 = texels8<F>(s, ra, bx);
    const Channels t01 = texels8<F>(s, rb, ax), t11 = texels8<F>(s, rb, bx);
    return Channels{needAlpha ? mix8(t00.a, t10.a, t01.a, t11.a, wx, iwx, wy, iwy) : _mm_setzero_si128(),
                    mix8(t00.r, t10.r, t01.r, t11.r, wx, iwx, wy, iwy),
                    mix8(t00.g, t10.g, t01.g, t11.g, wx, iwx, wy, iwy),
                    mix8(t00.b, t10.b, t01.b, t11.b, wx, iwx, wy, iwy)};
}

RASTER_INLINE __m128i combine8(const Stage& c, __m128i tex, __m128i diffuse)
{
    const __m128i x = c.arg1Tex ? tex : diffuse, y = c.arg2Tex ? tex : diffuse;
    switch (c.op) {
    case TOP_SELECTARG1: return x;
    case TOP_SELECTARG2: return y;
    case TOP_MODULATE: return mul8x8(x, y);
    case TOP_MODULATE2X: return sat255x8(_mm_slli_epi16(mul8x8(x, y), 1));
    case TOP_ADD: return sat255x8(_mm_add_epi16(x, y));
    default: return diffuse;
    }
}

RASTER_INLINE __m128i blendFactor8(Blend f, __m128i srcChannel, __m128i srcAlpha, __m128i dstChannel, __m128i value)
{
    const __m128i k255 = splat16(255);
    switch (f) {
    case BLEND_ZERO: return _mm_setzero_si128();
    case BLEND_ONE: return value;
    case BLEND_SRCCOLOR: return mul8x8(value, srcChannel);
    case BLEND_INVSRCCOLOR: return mul8x8(value, _mm_sub_epi16(k255, srcChannel));
    case BLEND_SRCALPHA: return mul8x8(value, srcAlpha);
    case BLEND_INVSRCALPHA: return mul8x8(value, _mm_sub_epi16(k255, srcAlpha));
    case BLEND_DESTALPHA: return value;
    case BLEND_INVDESTALPHA: return _mm_setzero_si128();
    case BLEND_DESTCOLOR: return mul8x8(value, dstChannel);
    case BLEND_INVDESTCOLOR: return mul8x8(value, _mm_sub_epi16(k255, dstChannel));
    default: return value;
    }
}

// Kind: the blend pair's kind when fixed at compile time, -1 to read it.
template <int Kind>
RASTER_INLINE void blend8(const Setup& s, __m128i dst, __m128i a, __m128i& r, __m128i& g, __m128i& b)
{
    const __m128i k255 = splat16(255);
    const int kind = Kind >= 0 ? Kind : int(s.blendKind);
    if (kind == BK_ONE_ZERO)
        return;
    const Channels d = unpack565x8(dst);
    switch (kind) {
    case BK_SRCALPHA_INVSRCALPHA: {
        const __m128i ia = _mm_sub_epi16(k255, a);
        r = sat255x8(_mm_add_epi16(mul8x8(r, a), mul8x8(d.r, ia)));
        g = sat255x8(_mm_add_epi16(mul8x8(g, a), mul8x8(d.g, ia)));
        b = sat255x8(_mm_add_epi16(mul8x8(b, a), mul8x8(d.b, ia)));
        return;
    }
    case BK_SRCALPHA_ONE:
        r = sat255x8(_mm_add_epi16(mul8x8(r, a), d.r));
        g = sat255x8(_mm_add_epi16(mul8x8(g, a), d.g));
        b = sat255x8(_mm_add_epi16(mul8x8(b, a), d.b));
        return;
    case BK_ONE_ONE:
        r = sat255x8(_mm_add_epi16(r, d.r)), g = sat255x8(_mm_add_epi16(g, d.g)), b = sat255x8(_mm_add_epi16(b, d.b));
        return;
    case BK_ZERO_INVSRCCOLOR:
        r = mul8x8(d.r, _mm_sub_epi16(k255, r)), g = mul8x8(d.g, _mm_sub_epi16(k255, g));
        b = mul8x8(d.b, _mm_sub_epi16(k255, b));
        return;
    default: {
        const Blend sb = s.srcBlend, db = s.destBlend;
        const __m128i rr = _mm_add_epi16(blendFactor8(sb, r, a, d.r, r), blendFactor8(db, r, a, d.r, d.r));
        const __m128i gg = _mm_add_epi16(blendFactor8(sb, g, a, d.g, g), blendFactor8(db, g, a, d.g, d.g));
        const __m128i bb = _mm_add_epi16(blendFactor8(sb, b, a, d.b, b), blendFactor8(db, b, a, d.b, d.b));
        r = sat255x8(rr), g = sat255x8(gg), b = sat255x8(bb);
        return;
    }
    }
}

RASTER_INLINE __m128i pack565x8(__m128i r, __m128i g, __m128i b)
{
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11), _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                        _mm_srli_epi16(b, 3));
}

// The first m lanes (1..8) of a row; the rest read 0. Short loads go lane by
// lane into the register: a store to memory and one wide load back stalls.
RASTER_INLINE __m128i load8(const uint16_t* p, int m)
{
    if (m == 8)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i v = m >= 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : _mm_setzero_si128();
    switch (m) {
    case 7: v = _mm_insert_epi16(v, p[6], 6); [[fallthrough]];
    case 6: v = _mm_insert_epi16(v, p[5], 5); [[fallthrough]];
    case 5: v = _mm_insert_epi16(v, p[4], 4); break;
    case 3: v = _mm_insert_epi16(v, p[2], 2); [[fallthrough]];
    case 2: v = _mm_insert_epi16(v, p[1], 1); [[fallthrough]];
    case 1: v = _mm_insert_epi16(v, p[0], 0); break;
    default: break;
    }
    return v;
}

// Writes the first m lanes (1..8).
RASTER_INLINE void store8(uint16_t* p, __m128i v, int m)
{
    if (m == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        return;
    }
    if (m >= 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    switch (m) {
    case 7: p[6] = uint16_t(_mm_extract_epi16(v, 6)); [[fallthrough]];
    case 6: p[5] = uint16_t(_mm_extract_epi16(v, 5)); [[fallthrough]];
    case 5: p[4] = uint16_t(_mm_extract_epi16(v, 4)); break;
    case 3: p[2] = uint16_t(_mm_extract_epi16(v, 2)); [[fallthrough]];
    case 2: p[1] = uint16_t(_mm_extract_epi16(v, 1)); [[fallthrough]];
    case 1: p[0] = uint16_t(_mm_extract_epi16(v, 0)); break;
    default: break;
    }
}

// Spans of the game's states get their colour stage, alpha stage and blend
// pair fixed when compiled (a pipe), and read depth and shading once per
// span; every other state goes through the general pipe (kPipeAny).
enum { SM_ANY, SM_MODULATE, SM_DIFFUSE }; // SM_MODULATE: texture times diffuse
constexpr int kPipeAny = 0;
constexpr int pipeOf(int color, int alpha, int blendKind) { return 1 + color + 3 * alpha + 9 * blendKind; }
constexpr int pipeColor(int p) { return (p - 1) % 3; }
constexpr int pipeAlpha(int p) { return (p - 1) / 3 % 3; }
constexpr int pipeBlend(int p) { return (p - 1) / 9; }
// Depth and flat shading read from the set-up rather than fixed.
constexpr int DEPTH_RUNTIME = 3;
constexpr int FLAT_RUNTIME = 2;

int stageMode(const Stage& c)
{
    if (c.op == TOP_MODULATE && c.arg1Tex != c.arg2Tex)
        return SM_MODULATE;
    if ((c.op == TOP_SELECTARG1 && !c.arg1Tex) || (c.op == TOP_SELECTARG2 && !c.arg2Tex))
        return SM_DIFFUSE;
    return SM_ANY;
}

template <int Mode>
RASTER_INLINE __m128i stage8(const Stage& c, __m128i tex, __m128i diffuse)
{
    if constexpr (Mode == SM_MODULATE)
        return mul8x8(tex, diffuse);
    else if constexpr (Mode == SM_DIFFUSE)
        return diffuse;
    else
        return combine8(c, tex, diffuse);
}

static_assert(A_COUNT == 8, "attributes are stepped four to a vector");

// Spans of a block or two: every attribute stepped at once, four to a
// vector. Lane by lane these are the serial sums a, a + s, (a + s) + s...;
// a transpose gives each attribute's eight pixels.
struct JointSteps {
    __m128 a0, a1, s0, s1;
    __m128 v[A_COUNT][2];
    JointSteps(const float* start, const float* step)
        : a0(_mm_loadu_ps(start)), a1(_mm_loadu_ps(start + 4)), s0(_mm_loadu_ps(step)), s1(_mm_loadu_ps(step + 4))
    {}
    // m: the block's pixels (1..8). Lanes past them repeat the last value,
    // which keeps the chain of dependent additions short on short spans.
    RASTER_INLINE void Block(int m)
    {
        __m128 p0[8], p1[8];
        for (int j = 0; j < m; ++j) {
            p0[j] = a0, p1[j] = a1;
            a0 = _mm_add_ps(a0, s0);
            a1 = _mm_add_ps(a1, s1);
        }
        for (int j = m; j < 8; ++j)
            p0[j] = p0[m - 1], p1[j] = p1[m - 1];
        for (int g = 0; g < 2; ++g) {
            __m128 r0 = p0[4 * g], r1 = p0[4 * g + 1], r2 = p0[4 * g + 2], r3 = p0[4 * g + 3];
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            v[0][g] = r0, v[1][g] = r1, v[2][g] = r2, v[3][g] = r3;
            __m128 q0 = p1[4 * g], q1 = p1[4 * g + 1], q2 = p1[4 * g + 2], q3 = p1[4 * g + 3];
            _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
            v[4][g] = q0, v[5][g] = q1, v[6][g] = q2, v[7][g] = q3;
        }
    }
    RASTER_INLINE void Get(int k, __m128& lo, __m128& hi) const { lo = v[k][0], hi = v[k][1]; }
};

// Longer spans: one chain per attribute read.
struct ChainSteps {
    StepChain c[A_COUNT];
    RASTER_INLINE void Block(int) {}
    RASTER_INLINE void Get(int k, __m128& lo, __m128& hi) { c[k].Next(lo, hi); }
};

template <int Tex, bool Persp, PixelFormat F>
SpanFn scalarSpanFor(const Setup& s);

template <int Tex, bool Persp, PixelFormat F, int Depth, int Flat, bool Blend, int Pipe = kPipeAny>
void shadeSpan8(const Setup& s, uint16_t* cp, uint16_t* dp, int n, const float* start, const float* step)
{
    // A few pixels go faster one by one; the pixels are the same either way.
    if (n < 4) {
        if constexpr (Depth == DEPTH_RUNTIME || Flat == FLAT_RUNTIME)
            scalarSpanFor<Tex, Persp, F>(s)(s, cp, dp, n, start, step);
        else
            shadeSpan<Tex, Persp, F, Depth, Flat != 0, Blend>(s, cp, dp, n, start, step);
        return;
    }
    const bool depthAny = Depth == DEPTH_RUNTIME ? s.depthTest : Depth != DEPTH_OFF;
    const bool depthWrite = Depth == DEPTH_RUNTIME ? s.depthWrite : Depth == DEPTH_TEST_WRITE;
    const bool flat = Flat == FLAT_RUNTIME ? s.flat : Flat != 0;
    constexpr bool blendOn = Pipe == kPipeAny ? Blend : pipeBlend(Pipe) != BK_ONE_ZERO;
    // Alpha only matters to blending that weighs by it.
    bool needAlpha = false;
    if constexpr (Pipe != kPipeAny) {
        needAlpha = pipeBlend(Pipe) == BK_SRCALPHA_INVSRCALPHA || pipeBlend(Pipe) == BK_SRCALPHA_ONE;
    } else if constexpr (Blend) {
        const auto byAlpha = [](::plat::Blend f) { return f == BLEND_SRCALPHA || f == BLEND_INVSRCALPHA; };
        needAlpha = s.blendKind == BK_SRCALPHA_INVSRCALPHA || s.blendKind == BK_SRCALPHA_ONE ||
                    (s.blendKind == BK_GENERAL && (byAlpha(s.srcBlend) || byAlpha(s.destBlend)));
    }
    const __m128i zLess = _mm_set1_epi16(short((s.zPass & 1) ? -1 : 0));
    const __m128i zEqual = _mm_set1_epi16(short((s.zPass & 2) ? -1 : 0));
    const __m128i zGreater = _mm_set1_epi16(short((s.zPass & 4) ? -1 : 0));
    const __m128i lanes = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0), sign = splat16(0x8000);
    const Stage colorStage = s.colorStage, alphaStage = s.alphaStage;
    const bool keyDiscard = s.keyDiscard;
    const Channels flatColor{splat16(s.flatColor.a), splat16(s.flatColor.r), splat16(s.flatColor.g),
                             splat16(s.flatColor.b)};

    const auto blocks = [&](auto& steps) __attribute__((always_inline))
    {
        for (int i = 0; i < n; i += 8) {
            const int m = n - i < 8 ? n - i : 8;
            steps.Block(m);
            __m128i live = _mm_cmplt_epi16(lanes, splat16(m));
            __m128 lo, hi;
            __m128i zval = _mm_setzero_si128(), zold = _mm_setzero_si128();
            if (depthAny) {
                steps.Get(A_Z, lo, hi);
                const __m128i zs = _mm_packs_epi32(depthBiasedx4(lo), depthBiasedx4(hi));
                zval = _mm_xor_si128(zs, sign);
                zold = load8(dp + i, m);
                const __m128i os = _mm_xor_si128(zold, sign);
                const __m128i lt = _mm_cmplt_epi16(zs, os), eq = _mm_cmpeq_epi16(zs, os), gt = _mm_cmpgt_epi16(zs, os);
                live =
                    _mm_and_si128(live, _mm_or_si128(_mm_or_si128(_mm_and_si128(lt, zLess), _mm_and_si128(eq, zEqual)),
                                                     _mm_and_si128(gt, zGreater)));
            }
            __m128 s0, s1, t0, t1, w0 = _mm_setzero_ps(), w1 = _mm_setzero_ps();
            if constexpr (Tex != TEX_NONE) {
                if constexpr (Persp)
                    steps.Get(A_RHW, w0, w1);
                steps.Get(A_S, s0, s1);
                steps.Get(A_T, t0, t1);
            }
            Channels diffuse;
            if (flat) {
                diffuse = flatColor;
            } else {
                diffuse.a = _mm_setzero_si128();
                if (needAlpha) {
                    steps.Get(A_A, lo, hi);
                    diffuse.a = _mm_packs_epi32(clamp255x4(lo), clamp255x4(hi));
                }
                steps.Get(A_R, lo, hi);
                diffuse.r = _mm_packs_epi32(clamp255x4(lo), clamp255x4(hi));
                steps.Get(A_G, lo, hi);
                diffuse.g = _mm_packs_epi32(clamp255x4(lo), clamp255x4(hi));
                steps.Get(A_B, lo, hi);
                diffuse.b = _mm_packs_epi32(clamp255x4(lo), clamp255x4(hi));
            }
            if (_mm_movemask_epi8(live) == 0)
                continue;

            Channels tex{splat16(255), splat16(255), splat16(255), splat16(255)};
            if constexpr (Tex != TEX_NONE) {
                if constexpr (Persp) {
                    const __m128 tiny = _mm_set1_ps(1.0e-30f), one = _mm_set1_ps(1.0f), huge = _mm_set1_ps(1.0e30f);
                    w0 = selectPs(_mm_cmpgt_ps(w0, tiny), _mm_div_ps(one, w0), huge);
                    w1 = selectPs(_mm_cmpgt_ps(w1, tiny), _mm_div_ps(one, w1), huge);
                    s0 = _mm_mul_ps(s0, w0), s1 = _mm_mul_ps(s1, w1);
                    t0 = _mm_mul_ps(t0, w0), t1 = _mm_mul_ps(t1, w1);
                }
                if constexpr (Tex == TEX_LINEAR)
                    tex = sampleLinear8<F>(s, s0, s1, t0, t1, needAlpha || keyDiscard);
                else
                    tex = samplePoint8<F>(s, s0, s1, t0, t1);
                if (keyDiscard)
                    live = _mm_andnot_si128(_mm_cmpeq_epi16(tex.a, _mm_setzero_si128()), live);
            }

            __m128i a = _mm_setzero_si128(), r, g, b;
            if constexpr (Pipe == kPipeAny) {
                if (needAlpha)
                    a = combine8(alphaStage, tex.a, diffuse.a);
                r = combine8(colorStage, tex.r, diffuse.r), g = combine8(colorStage, tex.g, diffuse.g),
                b = combine8(colorStage, tex.b, diffuse.b);
            } else {
                constexpr int kColor = pipeColor(Pipe), kAlpha = pipeAlpha(Pipe);
                if (needAlpha)
                    a = stage8<kAlpha>(alphaStage, tex.a, diffuse.a);
                r = stage8<kColor>(colorStage, tex.r, diffuse.r), g = stage8<kColor>(colorStage, tex.g, diffuse.g),
                b = stage8<kColor>(colorStage, tex.b, diffuse.b);
            }
            const __m128i old = load8(cp + i, m);
            if constexpr (blendOn) {
                // Source alpha 255 over inverse source alpha leaves the source as it is: skip the
                // target's unpacking and the products (the opaque pixels of most draws).
                constexpr int kKind = Pipe == kPipeAny ? -1 : pipeBlend(Pipe);
                const bool opaque =
                    (kKind == BK_SRCALPHA_INVSRCALPHA || (kKind < 0 && s.blendKind == BK_SRCALPHA_INVSRCALPHA)) &&
                    _mm_movemask_epi8(_mm_cmpeq_epi16(a, splat16(255))) == 0xFFFF;
                if (!opaque)
                    blend8<kKind>(s, old, a, r, g, b);
            }
            store8(cp + i, selectSi(live, pack565x8(r, g, b), old), m);
            if (depthWrite)
                store8(dp + i, selectSi(live, zval, zold), m);
        }
    };

    if (n <= 16) {
        JointSteps steps(start, step);
        blocks(steps);
        return;
    }
    ChainSteps steps;
    if (depthAny)
        steps.c[A_Z].Start(start[A_Z], step[A_Z]);
    if constexpr (Tex != TEX_NONE) {
        if constexpr (Persp)
            steps.c[A_RHW].Start(start[A_RHW], step[A_RHW]);
        steps.c[A_S].Start(start[A_S], step[A_S]);
        steps.c[A_T].Start(start[A_T], step[A_T]);
    }
    if (!flat) {
        if (needAlpha)
            steps.c[A_A].Start(start[A_A], step[A_A]);
        steps.c[A_R].Start(start[A_R], step[A_R]);
        steps.c[A_G].Start(start[A_G], step[A_G]);
        steps.c[A_B].Start(start[A_B], step[A_B]);
    }
    blocks(steps);
}

#if CORVEL_RASTER_WIDE

// ---- Wide spans: sixteen pixels at a time, chosen at run time ----
//
// Built twice: for AVX2, and for AVX-512 where the processor has it. Neither
// contracts a multiply and an add: -ffp-contract=off holds for the AVX-512
// build too, whose instruction set brings FMA with it.

#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide256 {
#define CORVEL_WIDE_512 0
#include "platform/raster_wide.h"
#include "platform/raster_small.h"
#undef CORVEL_WIDE_512
} // namespace wide256
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl,avx512bw,avx512dq")
namespace wide512 {
#define CORVEL_WIDE_512 1
#include "platform/raster_wide.h"
#include "platform/raster_small.h"
#undef CORVEL_WIDE_512
} // namespace wide512
#pragma GCC pop_options

#endif // CORVEL_RASTER_WIDE

// The span of one pipe: sixteen pixels a block where the processor has AVX2,
// built for AVX-512 where it has that.
template <int Tex, bool Persp, PixelFormat F, int Pipe>
SpanFn pipeSpan()
{
#if CORVEL_RASTER_WIDE
    if (gWideSpans.load(std::memory_order_relaxed)) {
        if (gAvx512Spans.load(std::memory_order_relaxed))
            return wide512::shadeSpan16<Tex, Persp, F, Pipe>;
        return wide256::shadeSpan16<Tex, Persp, F, Pipe>;
    }
#endif
    return shadeSpan8<Tex, Persp, F, DEPTH_RUNTIME, FLAT_RUNTIME, true, Pipe>;
}

// The blend pair of the game's pipe for the draw's stages and blending, or -1
// when they need the general pipe.
int pipeKindOf(const Setup& s)
{
    const int color = stageMode(s.colorStage), alpha = stageMode(s.alphaStage);
    const int kind = s.blend ? int(s.blendKind) : int(BK_ONE_ZERO);
    if (color == SM_ANY)
        return -1;
    const bool byAlpha = kind == BK_SRCALPHA_INVSRCALPHA || kind == BK_SRCALPHA_ONE;
    if (byAlpha && alpha == SM_ANY)
        return -1;
    if (!byAlpha && kind != BK_ONE_ZERO)
        return -1;
    return kind;
}

// The draw's small-triangle paths (s.small, s.smallOpaque) for an untextured
// draw in the game's states where the processor has AVX2; else nullptr.
void chooseSmallTriangles(Setup& s)
{
    s.small = s.smallOpaque = nullptr;
    s.smallFrom = nullptr;
#if CORVEL_RASTER_WIDE
    if (!gWideSpans.load(std::memory_order_relaxed) || !gVectorSpans.load(std::memory_order_relaxed) ||
        (s.needTexture && s.texture))
        return;
#define CORVEL_SMALL(NS)                                                     \
    switch (s.pipeKind) {                                                    \
    case BK_ONE_ZERO:                                                        \
        s.small = s.smallOpaque = NS::smallTriangle<BK_ONE_ZERO, true>;      \
        s.smallFrom = NS::smallFromVertices<BK_ONE_ZERO>;                    \
        break;                                                               \
    case BK_SRCALPHA_ONE:                                                    \
        s.small = s.smallOpaque = NS::smallTriangle<BK_SRCALPHA_ONE, false>; \
        s.smallFrom = NS::smallFromVertices<BK_SRCALPHA_ONE>;                \
        break;                                                               \
    case BK_SRCALPHA_INVSRCALPHA:                                            \
        s.small = NS::smallTriangle<BK_SRCALPHA_INVSRCALPHA, false>;         \
        s.smallOpaque = NS::smallTriangle<BK_SRCALPHA_INVSRCALPHA, true>;    \
        s.smallFrom = NS::smallFromVertices<BK_SRCALPHA_INVSRCALPHA>;        \
        break;                                                               \
    default: break;                                                          \
    }
    if (gAvx512Spans.load(std::memory_order_relaxed)) {
        CORVEL_SMALL(wide512)
    } else {
        CORVEL_SMALL(wide256)
    }
#undef CORVEL_SMALL
#endif
}

// The small-triangle path for one triangle of the draw: the opaque one where
// alpha is 255 everywhere, which leaves the source as it is.
RASTER_INLINE SmallTriangleFn smallTriangleFor(const Setup& s, const Planes& p)
{
    const bool opaque =
        s.flat ? s.flatColor.a == 255 : p.ddx[A_A] == 0.0f && p.ddyd[A_A] == 0.0 && p.base[A_A] == 255.0;
    return opaque ? s.smallOpaque : s.small;
}

// The pipe span for the game's states, or nullptr for the general one.
template <int Tex, bool Persp, PixelFormat F>
SpanFn pipeSpanFor(const Setup& s)
{
    const int color = stageMode(s.colorStage), alpha = stageMode(s.alphaStage);
    const int kind = s.pipeKind;
    if (kind < 0)
        return nullptr;
#define CORVEL_PIPE(C, A, K) pipeSpan<Tex, Persp, F, pipeOf(C, A, K)>()
    if constexpr (Tex == TEX_NONE) {
        // The missing texture reads as white: texture times diffuse is the diffuse.
        switch (kind) {
        case BK_SRCALPHA_INVSRCALPHA: return CORVEL_PIPE(SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA);
        case BK_SRCALPHA_ONE: return CORVEL_PIPE(SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_ONE);
        default: return CORVEL_PIPE(SM_DIFFUSE, SM_DIFFUSE, BK_ONE_ZERO);
        }
    } else {
        const bool cm = color == SM_MODULATE, am = alpha == SM_MODULATE;
        switch (kind) {
        case BK_SRCALPHA_INVSRCALPHA:
            if (cm)
                return am ? CORVEL_PIPE(SM_MODULATE, SM_MODULATE, BK_SRCALPHA_INVSRCALPHA)
                          : CORVEL_PIPE(SM_MODULATE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA);
            return am ? CORVEL_PIPE(SM_DIFFUSE, SM_MODULATE, BK_SRCALPHA_INVSRCALPHA)
                      : CORVEL_PIPE(SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA);
        case BK_SRCALPHA_ONE:
            if (cm)
                return am ? CORVEL_PIPE(SM_MODULATE, SM_MODULATE, BK_SRCALPHA_ONE)
                          : CORVEL_PIPE(SM_MODULATE, SM_DIFFUSE, BK_SRCALPHA_ONE);
            return am ? CORVEL_PIPE(SM_DIFFUSE, SM_MODULATE, BK_SRCALPHA_ONE)
                      : CORVEL_PIPE(SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_ONE);
        default:
            return cm ? CORVEL_PIPE(SM_MODULATE, SM_DIFFUSE, BK_ONE_ZERO)
                      : CORVEL_PIPE(SM_DIFFUSE, SM_DIFFUSE, BK_ONE_ZERO);
        }
    }
#undef CORVEL_PIPE
}

#endif // __SSE2__

// The scalar span for the primitive's texture path and the draw's depth,
// shading and blending.
template <int Tex, bool Persp, PixelFormat F>
SpanFn scalarSpanFor(const Setup& s)
{
#define CORVEL_SPANS(FN, D)                                                      \
    {                                                                            \
        {FN<Tex, Persp, F, D, false, false>, FN<Tex, Persp, F, D, false, true>}, \
        {                                                                        \
            FN<Tex, Persp, F, D, true, false>, FN<Tex, Persp, F, D, true, true>  \
        }                                                                        \
    }
    static constexpr SpanFn table[3][2][2] = {CORVEL_SPANS(shadeSpan, DEPTH_OFF), CORVEL_SPANS(shadeSpan, DEPTH_TEST),
                                              CORVEL_SPANS(shadeSpan, DEPTH_TEST_WRITE)};
    const int depth = s.depthWrite ? DEPTH_TEST_WRITE : (s.depthTest ? DEPTH_TEST : DEPTH_OFF);
    return table[depth][s.flat ? 1 : 0][s.blend ? 1 : 0];
}

// The span function for the primitive's texture path and the draw's states.
template <int Tex, bool Persp, PixelFormat F>
SpanFn spanForPath(const Setup& s)
{
#if defined(__SSE2__)
    if (gVectorSpans.load(std::memory_order_relaxed)) {
        // The game's textures are 1555 and filtered.
        if constexpr (Tex == TEX_NONE || (Tex == TEX_LINEAR && F == PixelFormat::ARGB1555)) {
            if (const SpanFn fn = pipeSpanFor<Tex, Persp, F>(s))
                return fn;
        }
        static constexpr SpanFn vectorTable[3][2][2] = {CORVEL_SPANS(shadeSpan8, DEPTH_OFF),
                                                        CORVEL_SPANS(shadeSpan8, DEPTH_TEST),
                                                        CORVEL_SPANS(shadeSpan8, DEPTH_TEST_WRITE)};
        const int depth = s.depthWrite ? DEPTH_TEST_WRITE : (s.depthTest ? DEPTH_TEST : DEPTH_OFF);
        return vectorTable[depth][s.flat ? 1 : 0][s.blend ? 1 : 0];
    }
#endif
#undef CORVEL_SPANS
    return scalarSpanFor<Tex, Persp, F>(s);
}

template <int Tex, bool Persp>
SpanFn spanForFormat(const Setup& s)
{
    switch (s.texture->format) {
    case PixelFormat::ARGB1555: return spanForPath<Tex, Persp, PixelFormat::ARGB1555>(s);
    case PixelFormat::ARGB4444: return spanForPath<Tex, Persp, PixelFormat::ARGB4444>(s);
    default: return spanForPath<Tex, Persp, PixelFormat::RGB565>(s);
    }
}

SpanFn spanFor(const Setup& s)
{
    if (!(s.needTexture && s.texture))
        return spanForPath<TEX_NONE, false, PixelFormat::RGB565>(s);
    if (s.filter == TFILTER_LINEAR)
        return s.perspective ? spanForFormat<TEX_LINEAR, true>(s) : spanForFormat<TEX_LINEAR, false>(s);
    return s.perspective ? spanForFormat<TEX_POINT, true>(s) : spanForFormat<TEX_POINT, false>(s);
}

bool usesTexture(TextureOp op, TextureArg a1, TextureArg a2)
{
    switch (op) {
    case TOP_SELECTARG1: return a1 == TA_TEXTURE;
    case TOP_SELECTARG2: return a2 == TA_TEXTURE;
    case TOP_MODULATE:
    case TOP_MODULATE2X:
    case TOP_ADD: return a1 == TA_TEXTURE || a2 == TA_TEXTURE;
    default: return false;
    }
}

Clip clipOf(const RasterTarget& t)
{
    int64_t x0 = t.viewport.x, y0 = t.viewport.y;
    int64_t x1 = x0 + t.viewport.width, y1 = y0 + t.viewport.height;
    Clip c;
    c.x0 = int(x0 < 0 ? 0 : (x0 > t.width ? t.width : x0));
    c.y0 = int(y0 < 0 ? 0 : (y0 > t.height ? t.height : y0));
    c.x1 = int(x1 > t.width ? t.width : x1);
    c.y1 = int(y1 > t.height ? t.height : y1);
    if (c.x1 < c.x0)
        c.x1 = c.x0;
    if (c.y1 < c.y0)
        c.y1 = c.y0;
    return c;
}

bool usableTexture(const RasterTexture* t)
{
    return t && t->pixels && t->width > 0 && t->height > 0 && t->pitch >= 2 * t->width &&
           (t->format == PixelFormat::RGB565 || t->format == PixelFormat::ARGB1555 ||
            t->format == PixelFormat::ARGB4444);
}

bool finiteVertex(const TLVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Converts the vertices of one primitive to screen-linear attributes.
// Perspective division is only used when the rhw values differ and are all
// positive and finite; otherwise u and v are interpolated as they stand.
void toVtx(const TLVertex* const* in, int n, Vtx* out, bool& perspective)
{
    bool valid = true, differ = false;
    for (int i = 0; i < n; ++i) {
        float r = in[i]->rhw;
        if (!(std::isfinite(r) && r > 0.0f))
            valid = false;
        if (r != in[0]->rhw)
            differ = true;
    }
    perspective = valid && differ;
    for (int i = 0; i < n; ++i) {
        const TLVertex& v = *in[i];
        Vtx& o = out[i];
        o.x = v.x;
        o.y = v.y;
        o.at[A_Z] = v.z;
        if (perspective) {
            o.at[A_RHW] = v.rhw;
            o.at[A_S] = v.u * v.rhw;
            o.at[A_T] = v.v * v.rhw;
        } else {
            o.at[A_RHW] = 1.0f;
            o.at[A_S] = v.u;
            o.at[A_T] = v.v;
        }
        Argb c = unpackArgb(v.diffuse);
        o.at[A_A] = float(c.a);
        o.at[A_R] = float(c.r);
        o.at[A_G] = float(c.g);
        o.at[A_B] = float(c.b);
    }
}

// ---- Triangles ----

// floor(x * 16 + 0.5) for a position inside the guard band; exact, and no
// library call on targets without a rounding instruction.
inline int64_t snapToSub(float x)
{
    const double d = double(x) * double(kSub) + 0.5;
    const int64_t i = int64_t(d);
    return double(i) > d ? i - 1 : i;
}

void rasterTriangle(const Setup& s, const Vtx& v0, const Vtx& v1, const Vtx& v2)
{
    const Vtx* v[3] = {&v0, &v1, &v2};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = snapToSub(v[i]->x);
        Y[i] = snapToSub(v[i]->y);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Nothing to set up for a triangle wholly outside the clip rectangle.
    int64_t minX = X[0], maxX = X[0], minY = Y[0], maxY = Y[0];
    for (int i = 1; i < 3; ++i) {
        minX = X[i] < minX ? X[i] : minX;
        maxX = X[i] > maxX ? X[i] : maxX;
        minY = Y[i] < minY ? Y[i] : minY;
        maxY = Y[i] > maxY ? Y[i] : maxY;
    }
    const int64_t half = kSub / 2;
    const int64_t colFirst = ceilDiv(minX - half, kSub), colLast = floorDiv(maxX - half, kSub);
    if (ceilDiv(minY - half, kSub) > s.clip.y1 - 1 || floorDiv(maxY - half, kSub) < s.clip.y0 ||
        colFirst > s.clip.x1 - 1 || colLast < s.clip.x0)
        return;

    // Attribute planes from the snapped positions, for the attributes the
    // spans read; the rest stay 0.
    Planes p{};
    p.x0 = double(X[0]) / kSub, p.y0 = double(Y[0]) / kSub;
    const double ex1 = double(X[1] - X[0]) / kSub, ey1 = double(Y[1] - Y[0]) / kSub;
    const double ex2 = double(X[2] - X[0]) / kSub, ey2 = double(Y[2] - Y[0]) / kSub;
    const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
    for (int i = 0; i < s.rowAttrCount; ++i) {
        const int k = s.rowAttrs[i];
        double a0 = v[0]->at[k];
        double d1 = double(v[1]->at[k]) - a0, d2 = double(v[2]->at[k]) - a0;
        p.base[k] = a0;
        p.ddx[k] = float((d1 * ey2 - d2 * ey1) * inv);
        p.ddxd[k] = p.ddx[k];
        p.ddyd[k] = float((d2 * ex1 - d1 * ex2) * inv);
    }
    const double* base = p.base;
    const double* ddxd = p.ddxd;
    const double* ddyd = p.ddyd;

    // The draw's set-up, copied only where this triangle changes its filter.
    Setup filtered;
    const Setup* use = &s;
    if (s.needTexture && s.texture && s.state->magFilter != s.state->minFilter) {
        // Minifying when one pixel step covers more than one texel, judged at
        // the first vertex.
        double rhw = base[A_RHW] > 0.0 ? base[A_RHW] : 1.0;
        double u = base[A_S] / rhw, vv = base[A_T] / rhw;
        double dudx = (ddxd[A_S] - u * ddxd[A_RHW]) / rhw * s.texture->width;
        double dvdx = (ddxd[A_T] - vv * ddxd[A_RHW]) / rhw * s.texture->height;
        double dudy = (ddyd[A_S] - u * ddyd[A_RHW]) / rhw * s.texture->width;
        double dvdy = (ddyd[A_T] - vv * ddyd[A_RHW]) / rhw * s.texture->height;
        double rho = std::fmax(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
        filtered = s;
        filtered.filter = rho > 1.0 ? s.state->minFilter : s.state->magFilter;
        use = &filtered;
    }
    const Setup& local = *use;

    // Up to sixteen columns: rows side by side, where the processor has the
    // instructions for it.
    const SmallTriangleFn small =
        s.small &&
                (colLast < s.clip.x1 - 1 ? colLast : s.clip.x1 - 1) - (colFirst > s.clip.x0 ? colFirst : s.clip.x0) < 16
            ? smallTriangleFor(local, p)
            : nullptr;

    // Edges, as bounds on x stepped from row to row.
    EdgeBound bound[3];
    int64_t rowFirst = ceilDiv(minY - half, kSub);
    int64_t rowLast = floorDiv(maxY - half, kSub);
    if (rowFirst < s.clip.y0)
        rowFirst = s.clip.y0;
    if (rowLast > s.clip.y1 - 1)
        rowLast = s.clip.y1 - 1;
    if (rowFirst > rowLast)
        return;

    const int64_t py0 = rowFirst * kSub + half;
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        const int64_t dx = X[j] - X[k], dy = Y[j] - Y[k];
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        const int64_t bias = topLeft ? 0 : 1;
        const int64_t K = dx * (py0 - Y[k]) + dy * X[k];
        const int64_t kStep = dx * kSub;
        EdgeBound& b = bound[k];
        // Every field is set in turn: zeroing the record first costs more
        // than the rest of the edge.
        b.q = b.r = b.qs = b.rs = 0;
        if (dy == 0) {
            b.kind = 0;
            b.n = b.nStep = b.den = 0;
            b.hk = K;
            b.hkStep = kStep;
            b.hbias = bias;
            continue;
        }
        b.hk = b.hkStep = b.hbias = 0;
        int64_t n;
        if (dy < 0) {
            // ceil(a / d) = -floor(-a / d)
            b.kind = -1;
            b.den = -dy * kSub;
            n = -(bias - K + half * dy);
        } else {
            b.kind = 1;
            b.den = dy * kSub;
            n = K - half * dy - bias;
        }
        b.n = n;
        b.nStep = kStep;
        // The small-triangle path divides for all its rows at once.
        if (small)
            continue;
        b.q = floorDiv(n, b.den);
        b.r = n - b.q * b.den;
        b.qs = floorDiv(kStep, b.den);
        b.rs = kStep - b.qs * b.den;
    }

    if (small) {
        small(local, bound, rowFirst, rowLast, p);
        return;
    }
    const SpanFn span = spanFor(local);
    // Attributes no span of this draw reads stay 0.
    float at[A_COUNT] = {};
    for (int64_t y = rowFirst; y <= rowLast; ++y) {
        int64_t xl, xr;
        nextRow(bound, s.clip, xl, xr);
        if (xl > xr)
            continue;
        const double cx = double(xl) + 0.5 - p.x0, cy = double(y) + 0.5 - p.y0;
        for (int i = 0; i < s.rowAttrCount; ++i) {
            const int k = s.rowAttrs[i];
            at[k] = float(base[k] + ddxd[k] * cx + ddyd[k] * cy);
        }
        uint16_t* cp = colorRow(*s.target, int(y)) + xl;
        uint16_t* dr = depthRow(*s.target, int(y));
        span(local, cp, dr ? dr + xl : nullptr, int(xr - xl + 1), at, p.ddx);
    }
}

// Cuts a polygon to the guard band; returns the vertex count left.
int clipToGuard(const Vtx* in, int n, Vtx* out)
{
    Vtx bufA[10], bufB[10];
    const Vtx* src = in;
    int count = n;
    Vtx* dstBuf[2] = {bufA, bufB};
    int which = 0;
    for (int plane = 0; plane < 4; ++plane) {
        auto dist = [plane](const Vtx& v) -> float {
            switch (plane) {
            case 0: return v.x + kGuard;
            case 1: return kGuard - v.x;
            case 2: return v.y + kGuard;
            default: return kGuard - v.y;
            }
        };
        Vtx* dst = dstBuf[which];
        int m = 0;
        for (int i = 0; i < count && m < 9; ++i) {
            const Vtx& a = src[i];
            const Vtx& b = src[(i + 1) % count];
            float da = dist(a), db = dist(b);
            if (da >= 0.0f)
                dst[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f) && m < 10) {
                float t = da / (da - db);
                Vtx c;
                c.x = a.x + (b.x - a.x) * t;
                c.y = a.y + (b.y - a.y) * t;
                for (int k = 0; k < A_COUNT; ++k)
                    c.at[k] = a.at[k] + (b.at[k] - a.at[k]) * t;
                // Land exactly on the plane.
                if (plane == 0)
                    c.x = -kGuard;
                else if (plane == 1)
                    c.x = kGuard;
                else if (plane == 2)
                    c.y = -kGuard;
                else
                    c.y = kGuard;
                dst[m++] = c;
            }
        }
        count = m;
        if (count < 3)
            return 0;
        src = dst;
        which ^= 1;
    }
    for (int i = 0; i < count; ++i)
        out[i] = src[i];
    return count;
}

bool insideGuard(const Vtx& v) { return v.x >= -kGuard && v.x <= kGuard && v.y >= -kGuard && v.y <= kGuard; }

// Wholly above or below the rows being drawn, as most are for a worker
// drawing one band of the screen: a row is covered only where its centre is
// inside, and snapping moves a vertex by 1/32 pixel at most. Not a number
// compares false and is left to drawTriangle. Tested before the call, which
// costs more than the test.
RASTER_INLINE bool outsideRows(const Setup& s, const TLVertex& a, const TLVertex& b, const TLVertex& c)
{
    const float top = a.y < b.y ? (a.y < c.y ? a.y : c.y) : (b.y < c.y ? b.y : c.y);
    const float bottom = a.y > b.y ? (a.y > c.y ? a.y : c.y) : (b.y > c.y ? b.y : c.y);
    return bottom < float(s.clip.y0) - 1.0f || top > float(s.clip.y1) + 1.0f;
}

void drawTriangle(Setup& s, const TLVertex& a, const TLVertex& b, const TLVertex& c, const TLVertex& provoking)
{
    if (!finiteVertex(a) || !finiteVertex(b) || !finiteVertex(c))
        return;
    // Winding as seen on the screen (y down): positive cross product is clockwise.
    double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
    if (s.state->cullMode == CULL_CW && cross > 0.0)
        return;
    if (s.state->cullMode == CULL_CCW && cross < 0.0)
        return;
    if (s.flat)
        s.flatColor = unpackArgb(provoking.diffuse);
    if (s.smallFrom && s.smallFrom(s, a, b, c))
        return;
    const TLVertex* in[3] = {&a, &b, &c};
    Vtx v[3];
    toVtx(in, 3, v, s.perspective);
    if (insideGuard(v[0]) && insideGuard(v[1]) && insideGuard(v[2])) {
        rasterTriangle(s, v[0], v[1], v[2]);
        return;
    }
    Vtx poly[10];
    int n = clipToGuard(v, 3, poly);
    for (int i = 1; i + 1 < n; ++i)
        rasterTriangle(s, poly[0], poly[i], poly[i + 1]);
}

// ---- Lines ----

void drawLine(Setup& s, const TLVertex& a, const TLVertex& b)
{
    if (!finiteVertex(a) || !finiteVertex(b))
        return;
    const TLVertex* in[2] = {&a, &b};
    Vtx v[2];
    toVtx(in, 2, v, s.perspective);
    if (s.flat)
        s.flatColor = unpackArgb(a.diffuse);
    const double dx = double(v[1].x) - v[0].x, dy = double(v[1].y) - v[0].y;
    if (dx == 0.0 && dy == 0.0)
        return;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    // Major axis: pixel centres from the start (inclusive) to the end (exclusive).
    const double p0 = xMajor ? v[0].x : v[0].y, p1 = xMajor ? v[1].x : v[1].y;
    const double q0 = xMajor ? v[0].y : v[0].x, dq = xMajor ? dy : dx;
    const double dp = p1 - p0;
    const int lo = xMajor ? s.clip.x0 : s.clip.y0, hi = (xMajor ? s.clip.x1 : s.clip.y1) - 1;
    const int minorLo = xMajor ? s.clip.y0 : s.clip.x0, minorHi = (xMajor ? s.clip.y1 : s.clip.x1) - 1;
    if (hi < lo || minorHi < minorLo)
        return;
    auto clampIdx = [](double d, double l, double h) { return d < l ? l : (d > h ? h : d); };
    double first, last;
    int step;
    if (dp > 0.0) {
        first = std::ceil(p0 - 0.5);
        last = std::ceil(p1 - 0.5) - 1.0;
        step = 1;
        first = clampIdx(first, lo, double(hi) + 1.0);
        last = clampIdx(last, double(lo) - 1.0, hi);
    } else {
        first = std::floor(p0 - 0.5);
        last = std::floor(p1 - 0.5) + 1.0;
        step = -1;
        first = clampIdx(first, double(lo) - 1.0, hi);
        last = clampIdx(last, lo, double(hi) + 1.0);
    }
    const int iFirst = int(first), iLast = int(last);
    if ((step > 0 && iFirst > iLast) || (step < 0 && iFirst < iLast))
        return;
    const SpanFn span = spanFor(s);
    const float noStep[A_COUNT] = {};
    float at[A_COUNT];
    for (int i = iFirst;; i += step) {
        const double t = (double(i) + 0.5 - p0) / dp;
        const double q = q0 + dq * t;
        const double minor = std::floor(q);
        if (minor >= minorLo && minor <= minorHi) {
            for (int k = 0; k < A_COUNT; ++k)
                at[k] = float(double(v[0].at[k]) + (double(v[1].at[k]) - v[0].at[k]) * t);
            const int px = xMajor ? i : int(minor), py = xMajor ? int(minor) : i;
            uint16_t* dr = depthRow(*s.target, py);
            span(s, colorRow(*s.target, py) + px, dr ? dr + px : nullptr, 1, at, noStep);
        }
        if (i == iLast)
            break;
    }
}

} // namespace

RasterState Raster_StateFrom(const uint32_t* rs, const uint32_t* ts)
{
    auto r = [rs](RenderState k) { return rs[static_cast<uint32_t>(k)]; };
    auto t = [ts](TextureStageState k) { return ts[static_cast<uint32_t>(k)]; };
    RasterState s;
    s.cullMode = CullMode(r(RenderState::CullMode));
    s.shadeMode = ShadeMode(r(RenderState::ShadeMode));
    s.zEnable = r(RenderState::ZEnable) != 0;
    s.zWriteEnable = r(RenderState::ZWriteEnable) != 0;
    s.zFunc = CmpFunc(r(RenderState::ZFunc));
    s.alphaBlendEnable = r(RenderState::AlphaBlendEnable) != 0;
    s.srcBlend = Blend(r(RenderState::SrcBlend));
    s.destBlend = Blend(r(RenderState::DestBlend));
    s.colorKeyEnable = r(RenderState::ColorKeyEnable) != 0;
    s.colorOp = TextureOp(t(TextureStageState::ColorOp));
    s.colorArg1 = TextureArg(t(TextureStageState::ColorArg1));
    s.colorArg2 = TextureArg(t(TextureStageState::ColorArg2));
    s.alphaOp = TextureOp(t(TextureStageState::AlphaOp));
    s.alphaArg1 = TextureArg(t(TextureStageState::AlphaArg1));
    s.alphaArg2 = TextureArg(t(TextureStageState::AlphaArg2));
    s.addressMode = TextureAddress(t(TextureStageState::AddressMode));
    s.magFilter = TextureFilter(t(TextureStageState::MagFilter));
    s.minFilter = TextureFilter(t(TextureStageState::MinFilter));
    return s;
}

uint16_t Raster_PackRGB565(uint32_t argb)
{
    return pack565(int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255));
}

bool Raster_UseVectorSpans(bool on)
{
#if defined(__SSE2__)
    return gVectorSpans.exchange(on);
#else
    (void)on;
    return false;
#endif
}

bool Raster_UseWideSpans(bool on)
{
#if CORVEL_RASTER_WIDE
    return gWideSpans.exchange(on && cpuHasAvx2());
#else
    (void)on;
    return false;
#endif
}

bool Raster_UseAvx512Spans(bool on)
{
#if CORVEL_RASTER_WIDE
    return gAvx512Spans.exchange(on && cpuHasAvx512());
#else
    (void)on;
    return false;
#endif
}

uint16_t Raster_DepthFromZ(float z) { return depthFromZ(z); }

void Raster_Draw(const RasterTarget& target, const RasterState& state, const RasterTexture* texture, PrimitiveType type,
                 const TLVertex* vertices, int count)
{
    Raster_DrawRows(target, state, texture, type, vertices, count, 0, target.height);
}

void Raster_DrawRows(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                     PrimitiveType type, const TLVertex* vertices, int count, int rowBegin, int rowEnd)
{
    if (!target.color || !vertices || count <= 0 || target.width <= 0 || target.height <= 0)
        return;
    Setup s{};
    s.target = &target;
    s.state = &state;
    s.texture = usableTexture(texture) ? texture : nullptr;
    s.clip = clipOf(target);
    s.clip.y0 = rowBegin > s.clip.y0 ? rowBegin : s.clip.y0;
    s.clip.y1 = rowEnd < s.clip.y1 ? rowEnd : s.clip.y1;
    if (s.clip.x0 >= s.clip.x1 || s.clip.y0 >= s.clip.y1)
        return;
    s.needTexture = usesTexture(state.colorOp, state.colorArg1, state.colorArg2) ||
                    usesTexture(state.alphaOp, state.alphaArg1, state.alphaArg2);
    s.flat = state.shadeMode == SHADE_FLAT;
    s.depthTest = state.zEnable && target.depth != nullptr;
    s.depthWrite = s.depthTest && state.zWriteEnable;
    s.filter = state.magFilter;
    s.zPass = depthPassMask(state.zFunc);
    s.keyDiscard = state.colorKeyEnable;
    s.keyTexel = state.colorKeyEnable && s.texture && s.texture->hasColorKey;
    s.keyValue = s.texture ? s.texture->colorKey : 0;
    s.blend = state.alphaBlendEnable;
    s.colorStage = stageOf(state.colorOp, state.colorArg1, state.colorArg2);
    s.alphaStage = stageOf(state.alphaOp, state.alphaArg1, state.alphaArg2);
    s.blendKind = blendKindOf(state.srcBlend, state.destBlend);
    s.srcBlend = state.srcBlend;
    s.destBlend = state.destBlend;
    s.address = state.addressMode;
    s.texW = s.texture ? float(s.texture->width) : 0.0f;
    s.texH = s.texture ? float(s.texture->height) : 0.0f;
    s.texPitch16 = s.texture ? s.texture->pitch / 2 : 0;
    s.pairFetch = s.texture && s.texture->pitch % 2 == 0 && s.texPitch16 < 32768 && s.texture->height < 32768;
    s.wrapX = s.wrapY = -1;
    if (s.texture && state.addressMode == TADDRESS_WRAP) {
        const auto pow2 = [](int n) { return (n & (n - 1)) == 0; };
        if (pow2(s.texture->width))
            s.wrapX = s.texture->width - 1;
        if (pow2(s.texture->height))
            s.wrapY = s.texture->height - 1;
    }

    const auto rowAttr = [&s](int k) { s.rowAttrs[s.rowAttrCount++] = k; };
    if (s.depthTest)
        rowAttr(A_Z);
    if (s.needTexture && s.texture)
        rowAttr(A_RHW), rowAttr(A_S), rowAttr(A_T);
    if (!s.flat) {
        if (s.blend)
            rowAttr(A_A);
        rowAttr(A_R), rowAttr(A_G), rowAttr(A_B);
    }
    s.pipeKind = pipeKindOf(s);
    chooseSmallTriangles(s);

    const TLVertex* v = vertices;
    switch (type) {
    case PrimitiveType::TriangleList:
        for (int i = 0; i + 2 < count; i += 3)
            if (!outsideRows(s, v[i], v[i + 1], v[i + 2]))
                drawTriangle(s, v[i], v[i + 1], v[i + 2], v[i]);
        break;
    case PrimitiveType::TriangleStrip:
        for (int i = 0; i + 2 < count; ++i) {
            if (outsideRows(s, v[i], v[i + 1], v[i + 2]))
                continue;
            // Every second triangle is taken in reverse so all keep the strip's winding.
            if (i & 1)
                drawTriangle(s, v[i + 1], v[i], v[i + 2], v[i]);
            else
                drawTriangle(s, v[i], v[i + 1], v[i + 2], v[i]);
        }
        break;
    case PrimitiveType::TriangleFan:
        for (int i = 0; i + 2 < count; ++i)
            if (!outsideRows(s, v[0], v[i + 1], v[i + 2]))
                drawTriangle(s, v[0], v[i + 1], v[i + 2], v[i + 1]);
        break;
    case PrimitiveType::LineList:
        for (int i = 0; i + 1 < count; i += 2)
            drawLine(s, v[i], v[i + 1]);
        break;
    case PrimitiveType::LineStrip:
        for (int i = 0; i + 1 < count; ++i)
            drawLine(s, v[i], v[i + 1]);
        break;
    default: break;
    }
}

void Raster_Clear(const RasterTarget& target, const RasterRect* rects, int count, uint32_t flags, uint32_t argb,
                  float z)
{
    if (target.width <= 0 || target.height <= 0)
        return;
    const Clip vp = clipOf(target);
    const uint16_t color = Raster_PackRGB565(argb);
    const uint16_t depth = Raster_DepthFromZ(z);
    const int n = (rects && count > 0) ? count : 1;
    for (int i = 0; i < n; ++i) {
        Clip c = vp;
        if (rects && count > 0) {
            c.x0 = rects[i].x0 > vp.x0 ? rects[i].x0 : vp.x0;
            c.y0 = rects[i].y0 > vp.y0 ? rects[i].y0 : vp.y0;
            c.x1 = rects[i].x1 < vp.x1 ? rects[i].x1 : vp.x1;
            c.y1 = rects[i].y1 < vp.y1 ? rects[i].y1 : vp.y1;
        }
        for (int y = c.y0; y < c.y1; ++y) {
            if ((flags & RASTER_CLEAR_TARGET) && target.color) {
                uint16_t* p = colorRow(target, y);
                for (int x = c.x0; x < c.x1; ++x)
                    p[x] = color;
            }
            if ((flags & RASTER_CLEAR_ZBUFFER) && target.depth) {
                uint16_t* p = depthRow(target, y);
                for (int x = c.x0; x < c.x1; ++x)
                    p[x] = depth;
            }
        }
    }
}

} // namespace plat
