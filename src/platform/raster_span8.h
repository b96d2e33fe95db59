// The eight-pixel span (SSE2), for raster_sse2.cpp, which builds the general
// span of each texture path (it reads the stages and blending per span), and
// raster_sse2_pipes.cpp, which builds the spans of the game's pipes
// (CORVEL_RASTER_PIPES), whose stages and blend pair are fixed when compiled.
// Both read depth and shading per span.
#pragma once

#include "platform/raster_sse2.h"

#if defined(__SSE2__)

namespace plat::raster_detail {

namespace {

// Point sampling of eight pixels: u and v are scaled by the texture's size and floored to whole
// texel coordinates, then the rows are looked up and texels8 gathers one texel per lane. All eight
// lanes are fetched, including those past the end of a short block, so every lane needs a usable
// coordinate, not just the live ones.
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
    // The address mode is applied lane by lane, and only when some column fails the range test;
    // one such lane sends all eight through addressTexel. The rows below are tested separately, so
    // a block may need this along one axis only.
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

// Evaluates a texture stage on one channel, so the caller runs it once each for alpha, red, green
// and blue. An operation not listed passes the diffuse value through.
RASTER_INLINE __m128i combine8(const Stage& c, __m128i tex, __m128i diffuse)
{
    const __m128i x = c.arg1Tex ? tex : diffuse, y = c.arg2Tex ? tex : diffuse;
    switch (c.op) {
    case TOP_SELECTARG1: return x;
    case TOP_SELECTARG2: return y;
    case TOP_MODULATE: return mul8x8(x, y);
    // The doubling is done in sixteen bits, where it cannot wrap, and is clamped afterwards: a
    // product of 200 becomes 400, then 255.
    case TOP_MODULATE2X: return sat255x8(_mm_slli_epi16(mul8x8(x, y), 1));
    case TOP_ADD: return sat255x8(_mm_add_epi16(x, y));
    default: return diffuse;
    }
}

// Returns value already weighted by the factor, not the factor itself, so that one and zero cost
// no multiplication. The caller passes the source channel as value for the source side and the
// target channel for the destination side; srcChannel and dstChannel stay the same in both calls.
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
    // A 565 target stores no alpha, so destination alpha counts as 255: this factor keeps the
    // value whole and its inverse gives zero.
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
    // Leaves before the target is unpacked, since the source colour already is the result.
    if (kind == BK_ONE_ZERO)
        return;
    const Channels d = unpack565x8(dst);
    // With Kind fixed, kind is a constant and only one case remains in the compiled span. The
    // colour is updated in place; sums are formed in sixteen bits and clamped only at the end, so
    // 200 + 100 gives 255 rather than wrapping.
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
    // No clamp is needed here, as the target is only scaled down: a source channel of 255 leaves
    // 0, and a source channel of 0 leaves the target as it was.
    case BK_ZERO_INVSRCCOLOR:
        r = mul8x8(d.r, _mm_sub_epi16(k255, r)), g = mul8x8(d.g, _mm_sub_epi16(k255, g));
        b = mul8x8(d.b, _mm_sub_epi16(k255, b));
        return;
    default: {
        // Any other pair: each side is weighted on its own and the two are added. Alpha is read
        // only by the source alpha factors, which is why shadeSpan8 may pass zero for the rest.
        const Blend sb = s.srcBlend, db = s.destBlend;
        const __m128i rr = _mm_add_epi16(blendFactor8(sb, r, a, d.r, r), blendFactor8(db, r, a, d.r, d.r));
        const __m128i gg = _mm_add_epi16(blendFactor8(sb, g, a, d.g, g), blendFactor8(db, g, a, d.g, d.g));
        const __m128i bb = _mm_add_epi16(blendFactor8(sb, b, a, d.b, b), blendFactor8(db, b, a, d.b, d.b));
        r = sat255x8(rr), g = sat255x8(gg), b = sat255x8(bb);
        return;
    }
    }
}

// A pipe's fixed mode picks the operation at compile time, and c is then not read; any other mode
// falls back to combine8 and the stage from the set-up.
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
    // a0 and a1 hold the current pixel's attributes 0..3 and 4..7, s0 and s1 their steps along x.
    // They carry over from one Block to the next, so a span's blocks must be taken in order.
    __m128 a0, a1, s0, s1;
    // Filled by Block and read by Get: v[k][0] is attribute k at pixels 0..3 of the block, v[k][1]
    // at pixels 4..7.
    __m128 v[A_COUNT][2];
    JointSteps(const float* start, const float* step)
        : a0(_mm_loadu_ps(start)), a1(_mm_loadu_ps(start + 4)), s0(_mm_loadu_ps(step)), s1(_mm_loadu_ps(step + 4))
    {}
    // m: the block's pixels (1..8). Lanes past them repeat the last value,
    // which keeps the chain of dependent additions short on short spans.
    RASTER_INLINE void Block(int m)
    {
        // Needs m of at least 1, because the lanes past the block copy entry m - 1. With m = 3,
        // entries 0..2 hold a, a + s and (a + s) + s, and entries 3..7 repeat the third.
        __m128 p0[8], p1[8];
        for (int j = 0; j < m; ++j) {
            p0[j] = a0, p1[j] = a1;
            a0 = _mm_add_ps(a0, s0);
            a1 = _mm_add_ps(a1, s1);
        }
        for (int j = m; j < 8; ++j)
            p0[j] = p0[m - 1], p1[j] = p1[m - 1];
        // Before the transpose a vector holds four attributes of one pixel; after it, one
        // attribute of four pixels. Group g covers pixels 4g to 4g + 3.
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
    // Nothing to prepare: the chains move on in Get instead. Each Get takes the next eight values,
    // so a started chain must be read exactly once per block, even when the block draws nothing.
    RASTER_INLINE void Block(int) {}
    RASTER_INLINE void Get(int k, __m128& lo, __m128& hi) { c[k].Next(lo, hi); }
};

// Pipe: one of the game's pipes, or kPipeAny to read the stages and blending
// from the set-up. Depth and shading are read from it either way.
template <int Tex, bool Persp, PixelFormat F, int Pipe>
void shadeSpan8(const Setup& s, uint16_t* cp, uint16_t* dp, int n, const float* start, const float* step)
{
    // A few pixels go faster one by one; the pixels are the same either way.
    if (n < 4) {
        scalarSpan(pathOf(Tex, Persp, F))(s, cp, dp, n, start, step);
        return;
    }
    const bool depthAny = s.depthTest, depthWrite = s.depthWrite, flat = s.flat;
    const bool blendOn = Pipe == kPipeAny ? s.blend : pipeBlend(Pipe) != BK_ONE_ZERO;
    // Alpha only matters to blending that weighs by it.
    bool needAlpha = false;
    // When this stays false, the alpha chain is neither started nor read and the alpha stage is
    // skipped, leaving a at zero. A general pair needs alpha if either of its two factors weighs
    // by it.
    if constexpr (Pipe != kPipeAny) {
        needAlpha = pipeBlend(Pipe) == BK_SRCALPHA_INVSRCALPHA || pipeBlend(Pipe) == BK_SRCALPHA_ONE;
    } else if (s.blend) {
        const auto byAlpha = [](::plat::Blend f) { return f == BLEND_SRCALPHA || f == BLEND_INVSRCALPHA; };
        needAlpha = s.blendKind == BK_SRCALPHA_INVSRCALPHA || s.blendKind == BK_SRCALPHA_ONE ||
                    (s.blendKind == BK_GENERAL && (byAlpha(s.srcBlend) || byAlpha(s.destBlend)));
    }
    // The draw's depth test as three lane masks, one per outcome of the comparison. A zPass of 3
    // sets less and equal, so a pixel passes when its depth is less than or equal to the stored
    // one.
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
            // Lanes 0 to m - 1 start out live: a span of 13 gives blocks of 8 and 5, and the
            // second has lanes 0..4 set. Depth test and colour key can only clear lanes from here
            // on.
            __m128i live = _mm_cmplt_epi16(lanes, splat16(m));
            __m128 lo, hi;
            __m128i zval = _mm_setzero_si128(), zold = _mm_setzero_si128();
            if (depthAny) {
                steps.Get(A_Z, lo, hi);
                // SSE2 packs to and compares sixteen bits as signed, so depth is kept less 32768
                // until stored. A depth of 40000 travels as 7232, which the signed pack keeps
                // intact, and flipping the top bit gives 40000 again. The stored depth gets the
                // same flip, so signed order matches unsigned order.
                const __m128i zs = _mm_packs_epi32(depthBiasedx4(lo), depthBiasedx4(hi));
                zval = _mm_xor_si128(zs, sign);
                zold = load8(dp + i, m);
                const __m128i os = _mm_xor_si128(zold, sign);
                const __m128i lt = _mm_cmplt_epi16(zs, os), eq = _mm_cmpeq_epi16(zs, os), gt = _mm_cmpgt_epi16(zs, os);
                live =
                    _mm_and_si128(live, _mm_or_si128(_mm_or_si128(_mm_and_si128(lt, zLess), _mm_and_si128(eq, zEqual)),
                                                     _mm_and_si128(gt, zGreater)));
            }
            // All interpolated values are fetched before the early exit below, since ChainSteps
            // advances only when read; skipping a read on a hidden block would shift every later
            // block of the span.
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

            // Without a texture the stages see white with full alpha.
            Channels tex{splat16(255), splat16(255), splat16(255), splat16(255)};
            if constexpr (Tex != TEX_NONE) {
                if constexpr (Persp) {
                    // The coordinates were interpolated multiplied by rhw, so they are multiplied
                    // by its reciprocal: an rhw of 0.5 doubles them. Where rhw is not above the
                    // tiny limit, zero and NaN included, a large finite number replaces the
                    // quotient.
                    const __m128 tiny = _mm_set1_ps(1.0e-30f), one = _mm_set1_ps(1.0f), huge = _mm_set1_ps(1.0e30f);
                    w0 = selectPs(_mm_cmpgt_ps(w0, tiny), _mm_div_ps(one, w0), huge);
                    w1 = selectPs(_mm_cmpgt_ps(w1, tiny), _mm_div_ps(one, w1), huge);
                    s0 = _mm_mul_ps(s0, w0), s1 = _mm_mul_ps(s1, w1);
                    t0 = _mm_mul_ps(t0, w0), t1 = _mm_mul_ps(t1, w1);
                }
                // The colour key test reads the texel's alpha, so linear sampling must produce it
                // even when blending does not want it.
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
            // Needed without blending too: lanes that are not live are written back with their old
            // value.
            const __m128i old = load8(cp + i, m);
            if (blendOn) {
                // Source alpha 255 over inverse source alpha leaves the source as it is: skip the
                // target's unpacking and the products (the opaque pixels of most draws).
                constexpr int kKind = Pipe == kPipeAny ? -1 : pipeBlend(Pipe);
                // All eight lanes must have alpha 255, so a single 254 sends the whole block
                // through the blend.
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

    // Up to two blocks, stepping all the attributes together is used; from 17 pixels on, separate
    // chains are.
    if (n <= 16) {
        JointSteps steps(start, step);
        blocks(steps);
        return;
    }
    // Only the attributes this draw reads get a chain. These conditions must match those around
    // the Get calls in blocks, or a chain would be read without having been started.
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

} // namespace

} // namespace plat::raster_detail

#endif // __SSE2__
