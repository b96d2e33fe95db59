// Sixteen-pixel spans for the game's pipes, the eight-pixel spans' lane
// arithmetic on twice the lanes; spans of one block or less go on to the
// eight-pixel ones (pipeSpan8).
//
// Included by the AVX2 files (CORVEL_WIDE_512 0) and the AVX-512 files
// (CORVEL_WIDE_512 1), each time inside that instruction set's namespace and
// compiled with its flags; raster.cpp picks one at run time. The spans' own
// files (raster_avx2.cpp, raster_avx512.cpp) set CORVEL_WIDE_SPANS to build
// them; the small triangles' files take the helpers alone. The AVX-512 build
// (F, VL, BW, DQ) works on the same 256-bit registers, and adds mask
// registers, sixteen more vector registers and three-input logic. Neither
// build lets a float operation contract (the build says -ffp-contract=off),
// though the AVX-512 flags bring FMA with them.
//
// No include guard: each wide file includes it inside its own namespace.

#if !defined(CORVEL_WIDE_512) || !defined(CORVEL_WIDE_SPANS)
#error "raster_wide.h is included by the wide span files with CORVEL_WIDE_512 and CORVEL_WIDE_SPANS set"
#endif

namespace {

RASTER_INLINE __m256i wsplat16(int x) { return _mm256_set1_epi16(short(x)); }
RASTER_INLINE __m256i wsplat32(int x) { return _mm256_set1_epi32(x); }

// Two sets of eight 0..65535 int32 lanes to sixteen 16-bit lanes in pixel
// order (the pack works within each half of the register).
RASTER_INLINE __m256i wpack32(__m256i lo, __m256i hi)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

// ---- Live lanes ----
//
// AVX2 keeps them as a vector of all-ones lanes, AVX-512 in a mask register,
// where partial blocks also load and store through the mask.

#if CORVEL_WIDE_512

using WMask = __mmask16;
RASTER_INLINE WMask wfirst(int m) { return WMask((1u << m) - 1u); }
RASTER_INLINE bool wnone(WMask k) { return k == 0; }
// Lanes of v that are 0.
RASTER_INLINE WMask wzeroLanes(__m256i v) { return _mm256_testn_epi16_mask(v, v); }
RASTER_INLINE WMask wandNot(WMask a, WMask b) { return WMask(~a & b); }
RASTER_INLINE __m256i wselect(WMask k, __m256i a, __m256i b) { return _mm256_mask_blend_epi16(k, b, a); }
RASTER_INLINE __m256i wload(const uint16_t* p, int m)
{
    if (m == 16)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_maskz_loadu_epi16(wfirst(m), p);
}
// Writes v to the live lanes; old and m are for the AVX2 build.
RASTER_INLINE void wstore(uint16_t* p, __m256i v, WMask live, __m256i, int) { _mm256_mask_storeu_epi16(p, live, v); }
// The depth test: lanes where z (against the stored value) passes; zl, ze, zg
// are all-ones where less, equal, greater pass.
struct WDepthPass {
    WMask zl, ze, zg;
    explicit WDepthPass(unsigned zPass)
        : zl(WMask((zPass & 1) ? 0xFFFF : 0)), ze(WMask((zPass & 2) ? 0xFFFF : 0)), zg(WMask((zPass & 4) ? 0xFFFF : 0))
    {}
    RASTER_INLINE WMask operator()(__m256i z, __m256i stored) const
    {
        const WMask lt = _mm256_cmplt_epu16_mask(z, stored), eq = _mm256_cmpeq_epi16_mask(z, stored);
        return WMask((lt & zl) | (eq & ze) | (~(lt | eq) & zg));
    }
};
// Three-input logic: the table's bit for inputs (x, y, z) is at x * 4 + y * 2 + z,
// so x reads as 0xF0, y as 0xCC, z as 0xAA.
// (a | b) ^ c
RASTER_INLINE __m256i worXor(__m256i a, __m256i b, __m256i c)
{
    return _mm256_ternarylogic_epi32(a, b, c, (0xF0 | 0xCC) ^ 0xAA);
}
// Bits of a where m is set, of b elsewhere.
RASTER_INLINE __m256i wbits(__m256i m, __m256i a, __m256i b)
{
    return _mm256_ternarylogic_epi32(m, a, b, (0xF0 & 0xCC) | (~0xF0 & 0xAA));
}

#else

using WMask = __m256i;
RASTER_INLINE WMask wfirst(int m)
{
    const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_cmpgt_epi16(wsplat16(m), lanes);
}
RASTER_INLINE bool wnone(WMask k) { return _mm256_testz_si256(k, k) != 0; }
RASTER_INLINE WMask wzeroLanes(__m256i v) { return _mm256_cmpeq_epi16(v, _mm256_setzero_si256()); }
RASTER_INLINE WMask wandNot(WMask a, WMask b) { return _mm256_andnot_si256(a, b); }
RASTER_INLINE __m256i wselect(WMask k, __m256i a, __m256i b)
{
    return _mm256_or_si256(_mm256_and_si256(k, a), _mm256_andnot_si256(k, b));
}
// The first m lanes (1..16); the rest read 0.
RASTER_INLINE __m256i wload(const uint16_t* p, int m)
{
    if (m == 16)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (m > 8)
        return _mm256_set_m128i(load8(p + 8, m - 8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_set_m128i(_mm_setzero_si128(), load8(p, m));
}
// Writes the first m lanes: v where live, old elsewhere.
RASTER_INLINE void wstore(uint16_t* p, __m256i v, WMask live, __m256i old, int m)
{
    v = wselect(live, v, old);
    if (m == 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        return;
    }
    store8(p, _mm256_castsi256_si128(v), m < 8 ? m : 8);
    if (m > 8)
        store8(p + 8, _mm256_extracti128_si256(v, 1), m - 8);
}
struct WDepthPass {
    __m256i zl, ze, zg;
    explicit WDepthPass(unsigned zPass)
        : zl(wsplat16((zPass & 1) ? -1 : 0)), ze(wsplat16((zPass & 2) ? -1 : 0)), zg(wsplat16((zPass & 4) ? -1 : 0))
    {}
    RASTER_INLINE WMask operator()(__m256i z, __m256i stored) const
    {
        // Unsigned order through the signed compares.
        const __m256i sign = wsplat16(0x8000);
        const __m256i zs = _mm256_xor_si256(z, sign), os = _mm256_xor_si256(stored, sign);
        const __m256i lt = _mm256_cmpgt_epi16(os, zs), eq = _mm256_cmpeq_epi16(zs, os), gt = _mm256_cmpgt_epi16(zs, os);
        return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(lt, zl), _mm256_and_si256(eq, ze)),
                               _mm256_and_si256(gt, zg));
    }
};
RASTER_INLINE __m256i worXor(__m256i a, __m256i b, __m256i c) { return _mm256_xor_si256(_mm256_or_si256(a, b), c); }
RASTER_INLINE __m256i wbits(__m256i m, __m256i a, __m256i b)
{
    return _mm256_or_si256(_mm256_and_si256(m, a), _mm256_andnot_si256(m, b));
}

#endif

RASTER_INLINE WMask wand(WMask a, WMask b)
{
#if CORVEL_WIDE_512
    return WMask(a & b);
#else
    return _mm256_and_si256(a, b);
#endif
}

// ---- Stepped attributes ----

// StepChain on sixteen lanes, its state in 256-bit registers: pixels 0..7
// of a block in p0, 8..15 in p1.
class WChain {
public:
    void Start(float value, float step)
    {
        a_ = value;
        s_ = step;
        plan_.Start(step);
        fast_ = 0;
        started_ = false;
        constant_ = step == 0.0f;
        v0_ = v1_ = d16_ = _mm256_setzero_ps();
    }

    RASTER_INLINE void Next(__m256& p0, __m256& p1)
    {
        if (fast_ > 0) {
            // Inside the binade: sixteen spacings on from the last block, exact.
            --fast_;
            p0 = v0_;
            p1 = v1_;
            v0_ = _mm256_add_ps(v0_, d16_);
            v1_ = _mm256_add_ps(v1_, d16_);
            return;
        }
        if (constant_) {
            // a + 0 is a (a zero may change sign, which no use of it can see).
            p0 = p1 = _mm256_set1_ps(a_);
            return;
        }
        Slow(p0, p1);
    }

private:
    void Slow(__m256& p0, __m256& p1)
    {
        // After closed-form blocks the next block starts where the last one left off.
        if (started_)
            a_ = _mm256_cvtss_f32(v0_);
        float sp;
        const int blocks = plan_.Blocks(a_, 16, sp);
        if (blocks > 0) {
            // Exact: j sp has at most 24 significant bits while a + 16 sp stays in the binade.
            const __m256 vs = _mm256_set1_ps(sp), va = _mm256_set1_ps(a_);
            v0_ = _mm256_add_ps(va, _mm256_mul_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), vs));
            v1_ = _mm256_add_ps(va, _mm256_mul_ps(_mm256_setr_ps(8, 9, 10, 11, 12, 13, 14, 15), vs));
            d16_ = _mm256_set1_ps(sp * 16.0f);
            fast_ = blocks - 1;
            started_ = true;
            p0 = v0_;
            p1 = v1_;
            v0_ = _mm256_add_ps(v0_, d16_);
            v1_ = _mm256_add_ps(v1_, d16_);
            return;
        }
        started_ = false;
        alignas(32) float v[16];
        float a = a_;
        for (float& x : v) {
            x = a;
            a = a + s_;
        }
        a_ = a;
        p0 = _mm256_load_ps(v);
        p1 = _mm256_load_ps(v + 8);
    }

    __m256 v0_, v1_, d16_; // set by Start
    float a_ = 0.0f, s_ = 0.0f;
    int fast_ = 0;         // blocks left that the closed form gives by adding d16_
    bool started_ = false; // v0_ holds the value after the last closed-form block
    bool constant_ = false;
    raster_detail::ChainPlan plan_;
};

// clamp255 on eight lanes (see clamp255x4).
RASTER_INLINE __m256i wclamp255(__m256 f)
{
    const __m256 c = _mm256_min_ps(_mm256_max_ps(f, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(c, _mm256_set1_ps(0.5f)));
}

// depthFromZ on sixteen lanes, limited first as wclamp255 is.
RASTER_INLINE __m256i wdepth(__m256 z0, __m256 z1)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(65535.0f),
                 half = _mm256_set1_ps(0.5f);
    const __m256 c0 = _mm256_min_ps(_mm256_max_ps(z0, zero), one), c1 = _mm256_min_ps(_mm256_max_ps(z1, zero), one);
    return wpack32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c0, scale), half)),
                   _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c1, scale), half)));
}

RASTER_INLINE __m256i wchannel(WChain& c)
{
    __m256 p0, p1;
    c.Next(p0, p1);
    return wpack32(wclamp255(p0), wclamp255(p1));
}

// ---- Colour arithmetic ----

// a * b / 255 rounded, for 0..255 lanes.
RASTER_INLINE __m256i wmul8(__m256i a, __m256i b)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(a, b), wsplat16(128)), wsplat16(257));
}

RASTER_INLINE __m256i wsat255(__m256i v) { return _mm256_min_epi16(v, wsplat16(255)); }

struct WChannels {
    __m256i a, r, g, b;
};

// A 5-bit field f held as f * 2^k expands to (f << 3) | (f >> 2), which is
// floor(f * 8.25): one high multiply by 8.25 * 2^(16 - k). A 6-bit field to
// (f << 2) | (f >> 4), floor(f * 4.0625), the same way.
RASTER_INLINE __m256i wfield(__m256i held, int factor) { return _mm256_mulhi_epu16(held, wsplat16(factor)); }

// The target's pixels; alpha is not read.
RASTER_INLINE WChannels wunpack565(__m256i d)
{
    return WChannels{_mm256_setzero_si256(), wfield(_mm256_and_si256(d, wsplat16(0xF800)), 264),
                     wfield(_mm256_and_si256(d, wsplat16(0x07E0)), 8320), wfield(_mm256_slli_epi16(d, 11), 264)};
}

RASTER_INLINE __m256i wpack565(__m256i r, __m256i g, __m256i b)
{
    const __m256i rg = wbits(wsplat16(0xF800), _mm256_slli_epi16(r, 8), _mm256_slli_epi16(g, 3));
    return wbits(wsplat16(0xFFE0), rg, _mm256_srli_epi16(b, 3));
}

// 1555 channels of raw texels.
RASTER_INLINE __m256i wred1555(__m256i t) { return wfield(_mm256_and_si256(t, wsplat16(0x7C00)), 528); }
RASTER_INLINE __m256i wgreen1555(__m256i t) { return wfield(_mm256_and_si256(t, wsplat16(0x03E0)), 16896); }
RASTER_INLINE __m256i wblue1555(__m256i t) { return wfield(_mm256_slli_epi16(t, 11), 264); }
RASTER_INLINE __m256i walpha1555(__m256i t) { return _mm256_srli_epi16(_mm256_srai_epi16(t, 15), 8); }

// ---- Bilinear 1555 texels ----

// Lanes that are all non-negative and below n.
RASTER_INLINE bool wallBelow(__m256i lo, __m256i hi, int n)
{
    if (n <= 0)
        return false;
    // Compared unsigned, so negative lanes read as huge.
    const __m256i top = _mm256_set1_epi32(n - 1);
    const __m256i in = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(lo, top), top),
                                        _mm256_cmpeq_epi32(_mm256_max_epu32(hi, top), top));
    return _mm256_movemask_epi8(in) == -1;
}

// safeCoord then floor on eight lanes: the index, and the weight of the
// upper neighbour in 1/256 (as sampleLinear: int((c - floor) * 256)).
RASTER_INLINE __m256i wfloorWeight(__m256 c, __m256i& weight)
{
    // maxps answers its second operand for a NaN, which safeCoord also gives.
    c = _mm256_min_ps(_mm256_max_ps(c, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f));
    const __m256 f = _mm256_round_ps(c, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    weight = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(c, f), _mm256_set1_ps(256.0f)));
    return _mm256_cvttps_epi32(f);
}

// Weight pairs for _mm256_madd_epi16: 256 - w in the low half, w in the high.
RASTER_INLINE __m256i wweightPair(__m256i w)
{
    return _mm256_or_si256(_mm256_slli_epi32(w, 16), _mm256_sub_epi32(wsplat32(256), w));
}

// The texel pairs at eight texel offsets from p. AVX-512 processors gather
// them faster than they take eight loads into a register; for AVX2, whose
// processors' gathers range from fast to very slow, the eight loads.
RASTER_INLINE __m256i wpairs(const uint16_t* p, __m256i o)
{
#if CORVEL_WIDE_512
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), o, 2);
#else
    alignas(32) int off[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(off), o);
    uint32_t v[8];
    for (int k = 0; k < 8; ++k)
        std::memcpy(&v[k], p + off[k], sizeof v[k]);
    return _mm256_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]), int(v[7]));
#endif
}

// Texel offsets y * pitch + x, from one multiply-add of (x, y) by pitch = (1, texel pitch).
RASTER_INLINE __m256i woffsets(__m256i pitch, __m256i x, __m256i y)
{
    return _mm256_madd_epi16(_mm256_or_si256(x, _mm256_slli_epi32(y, 16)), pitch);
}

// Tap pairs of a wrapped row: left where not on the edge, else the high
// texel of left and the low texel of right.
RASTER_INLINE __m256i wacross(__m256i edge, __m256i left, __m256i right)
{
    const __m256i across = _mm256_or_si256(_mm256_srli_epi32(left, 16), _mm256_slli_epi32(right, 16));
    return _mm256_blendv_epi8(left, across, edge);
}

// One channel of sixteen pixels from its neighbour pairs, each 32-bit lane
// [left, right]: row y in (ta0: pixels 0..7, ta1: 8..15), row y + 1 in
// (tb0, tb1). The scalar mix,
//   ((l0 (256 - wx) + r0 wx) (256 - wy) + (l1 (256 - wx) + r1 wx) wy + 32768) >> 16,
// in whole integers: each row's sum comes from one multiply-add, then both
// rows, less 32768 so they read as signed 16-bit, meet in a second.
RASTER_INLINE __m256i wbilerp(__m256i ta0, __m256i ta1, __m256i tb0, __m256i tb1, __m256i wx0, __m256i wx1, __m256i wy0,
                              __m256i wy1)
{
    const __m256i flip = wsplat32(int(0x80008000u));
    const __m256i rows0 = worXor(_mm256_madd_epi16(ta0, wx0), _mm256_slli_epi32(_mm256_madd_epi16(tb0, wx0), 16), flip);
    const __m256i rows1 = worXor(_mm256_madd_epi16(ta1, wx1), _mm256_slli_epi32(_mm256_madd_epi16(tb1, wx1), 16), flip);
    // The rows' 32768s come back as 32768 * 256; with the rounding 32768.
    const __m256i bias = wsplat32(32768 * 256 + 32768);
    return wpack32(_mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(rows0, wy0), bias), 16),
                   _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(rows1, wy1), bias), 16));
}

// Channel C of raw 1555 texels: 0 alpha, 1 red, 2 green, 3 blue.
template <int C>
RASTER_INLINE __m256i wfield1555(__m256i t)
{
    if constexpr (C == 0)
        return walpha1555(t);
    else if constexpr (C == 1)
        return wred1555(t);
    else if constexpr (C == 2)
        return wgreen1555(t);
    else
        return wblue1555(t);
}

// Channel C of the taps (row y pixels 0..7 and 8..15, row y + 1 the same),
// mixed by the weight pairs (x, then y).
template <int C>
RASTER_INLINE __m256i wmix1555(const __m256i* taps, const __m256i* w)
{
    return wbilerp(wfield1555<C>(taps[0]), wfield1555<C>(taps[1]), wfield1555<C>(taps[2]), wfield1555<C>(taps[3]), w[0],
                   w[1], w[2], w[3]);
}

// Bilinear 1555 texels of sixteen lanes: (u0, v0) pixels 0..7, (u1, v1)
// 8..15. needAlpha false leaves the alpha lanes 0. Returns true where every
// tap is opaque (then alpha is 255 in every lane and not worked out).
RASTER_INLINE bool wsampleLinear(const Setup& s, __m256 u0, __m256 u1, __m256 v0, __m256 v1, bool needAlpha,
                                 WChannels& out)
{
    const RasterTexture& tex = *s.texture;
    const __m256 tw = _mm256_set1_ps(s.texW), th = _mm256_set1_ps(s.texH), half = _mm256_set1_ps(0.5f);
    __m256i wx0, wx1, wy0, wy1;
    const __m256i x0 = wfloorWeight(_mm256_sub_ps(_mm256_mul_ps(u0, tw), half), wx0);
    const __m256i x1 = wfloorWeight(_mm256_sub_ps(_mm256_mul_ps(u1, tw), half), wx1);
    const __m256i y0 = wfloorWeight(_mm256_sub_ps(_mm256_mul_ps(v0, th), half), wy0);
    const __m256i y1 = wfloorWeight(_mm256_sub_ps(_mm256_mul_ps(v1, th), half), wy1);
    // Wrapping by a mask gives every texel index as the scalar addressing does.
    const __m256i wrapX = _mm256_set1_epi32(s.wrapX), wrapY = _mm256_set1_epi32(s.wrapY);
    const __m256i ax0 = _mm256_and_si256(x0, wrapX), ax1 = _mm256_and_si256(x1, wrapX);
    const __m256i ay0 = _mm256_and_si256(y0, wrapY), ay1 = _mm256_and_si256(y1, wrapY);
    const __m256i pitch = _mm256_set1_epi32(s.texPitch16 << 16 | 1);
    __m256i ta0, ta1, tb0, tb1;
    if (s.pairFetch && wallBelow(ax0, ax1, tex.width - 1) && wallBelow(ay0, ay1, tex.height - 1)) {
        // All taps inside: each row's two taps are neighbours, read as one
        // 32-bit pair; the second row's a pitch on.
        const __m256i o0 = woffsets(pitch, ax0, ay0), o1 = woffsets(pitch, ax1, ay1);
        const uint16_t* below = tex.pixels + s.texPitch16;
        ta0 = wpairs(tex.pixels, o0), ta1 = wpairs(tex.pixels, o1);
        tb0 = wpairs(below, o0), tb1 = wpairs(below, o1);
    } else if (s.pairFetch && s.wrapX > 0 && s.wrapY >= 0) {
        // Wrapped power-of-two texture, two texels wide or more: a tap pair
        // on the last column is [w - 1, 0], made of the pairs at w - 2 and 0.
        const __m256i one = wsplat32(1);
        const __m256i by0 = _mm256_and_si256(_mm256_add_epi32(ay0, one), wrapY);
        const __m256i by1 = _mm256_and_si256(_mm256_add_epi32(ay1, one), wrapY);
        const __m256i edge0 = _mm256_cmpeq_epi32(ax0, wrapX), edge1 = _mm256_cmpeq_epi32(ax1, wrapX);
        const __m256i l0 = _mm256_add_epi32(ax0, edge0), l1 = _mm256_add_epi32(ax1, edge1);
        const __m256i r0 = _mm256_andnot_si256(edge0, ax0), r1 = _mm256_andnot_si256(edge1, ax1);
        const uint16_t* p = tex.pixels;
        ta0 = wacross(edge0, wpairs(p, woffsets(pitch, l0, ay0)), wpairs(p, woffsets(pitch, r0, ay0)));
        ta1 = wacross(edge1, wpairs(p, woffsets(pitch, l1, ay1)), wpairs(p, woffsets(pitch, r1, ay1)));
        tb0 = wacross(edge0, wpairs(p, woffsets(pitch, l0, by0)), wpairs(p, woffsets(pitch, r0, by0)));
        tb1 = wacross(edge1, wpairs(p, woffsets(pitch, l1, by1)), wpairs(p, woffsets(pitch, r1, by1)));
    } else {
        // The eight-lane addressing, half by half.
        const Channels a =
            sampleLinear8<PixelFormat::ARGB1555>(s, _mm256_castps256_ps128(u0), _mm256_extractf128_ps(u0, 1),
                                                 _mm256_castps256_ps128(v0), _mm256_extractf128_ps(v0, 1), needAlpha);
        const Channels b =
            sampleLinear8<PixelFormat::ARGB1555>(s, _mm256_castps256_ps128(u1), _mm256_extractf128_ps(u1, 1),
                                                 _mm256_castps256_ps128(v1), _mm256_extractf128_ps(v1, 1), needAlpha);
        out = WChannels{_mm256_set_m128i(b.a, a.a), _mm256_set_m128i(b.r, a.r), _mm256_set_m128i(b.g, a.g),
                        _mm256_set_m128i(b.b, a.b)};
        return false;
    }
    if (s.keyTexel) {
        // Keyed texels read as all zero.
        const __m256i key = wsplat16(s.keyValue);
        ta0 = _mm256_andnot_si256(_mm256_cmpeq_epi16(ta0, key), ta0);
        ta1 = _mm256_andnot_si256(_mm256_cmpeq_epi16(ta1, key), ta1);
        tb0 = _mm256_andnot_si256(_mm256_cmpeq_epi16(tb0, key), tb0);
        tb1 = _mm256_andnot_si256(_mm256_cmpeq_epi16(tb1, key), tb1);
    }
    const __m256i wxp0 = wweightPair(wx0), wxp1 = wweightPair(wx1);
    const __m256i wyp0 = wweightPair(wy0), wyp1 = wweightPair(wy1);
    const __m256i taps[4] = {ta0, ta1, tb0, tb1}, weights[4] = {wxp0, wxp1, wyp0, wyp1};
    out.r = wmix1555<1>(taps, weights);
    out.g = wmix1555<2>(taps, weights);
    out.b = wmix1555<3>(taps, weights);
    // Alpha 255 on all four taps mixes to 255.
    const __m256i all = _mm256_and_si256(_mm256_and_si256(ta0, ta1), _mm256_and_si256(tb0, tb1));
    const bool opaque = (_mm256_movemask_epi8(all) & int(0xAAAAAAAAu)) == int(0xAAAAAAAAu);
    if (opaque)
        out.a = wsplat16(255);
    else
        out.a = needAlpha ? wmix1555<0>(taps, weights) : _mm256_setzero_si256();
    return opaque;
}

template <int Mode>
RASTER_INLINE __m256i wstage(__m256i tex, __m256i diffuse)
{
    if constexpr (Mode == SM_MODULATE)
        return wmul8(tex, diffuse);
    else
        return diffuse;
}

// Lanes from m on (m < 16) take lane 0's value: the texel fetch then stays
// on texels the span reads.
RASTER_INLINE void wholdTail(__m256& v0, __m256& v1, int m)
{
    const __m256i lanes0 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                  lanes1 = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
    const __m256 first = _mm256_broadcastss_ps(_mm256_castps256_ps128(v0));
    const __m256i vm = _mm256_set1_epi32(m);
    v0 = _mm256_blendv_ps(first, v0, _mm256_castsi256_ps(_mm256_cmpgt_epi32(vm, lanes0)));
    v1 = _mm256_blendv_ps(first, v1, _mm256_castsi256_ps(_mm256_cmpgt_epi32(vm, lanes1)));
}

RASTER_INLINE __m256i wdepthNext(WChain& z)
{
    __m256 p0, p1;
    z.Next(p0, p1);
    return wdepth(p0, p1);
}

// The next sixteen diffuse colours; alpha 255 unless stepped.
RASTER_INLINE WChannels wdiffuse(const Setup& s, WChain* c, bool stepAlpha)
{
    if (s.flat)
        return WChannels{wsplat16(s.flatColor.a), wsplat16(s.flatColor.r), wsplat16(s.flatColor.g),
                         wsplat16(s.flatColor.b)};
    return WChannels{stepAlpha ? wchannel(c[A_A]) : wsplat16(255), wchannel(c[A_R]), wchannel(c[A_G]),
                     wchannel(c[A_B])};
}

template <int Tex, bool Persp, PixelFormat F, int Pipe>
void shadeSpan16(const Setup& s, uint16_t* cp, uint16_t* dp, int n, const float* start, const float* step)
{
    if (n <= 16) {
        pipeSpan8(pathOf(Tex, Persp, F), Pipe)(s, cp, dp, n, start, step);
        return;
    }
    static_assert(Tex == TEX_NONE || (Tex == TEX_LINEAR && F == PixelFormat::ARGB1555), "pipes only");
    constexpr int kKind = pipeBlend(Pipe), kColor = pipeColor(Pipe), kAlpha = pipeAlpha(Pipe);
    constexpr bool needAlpha = kKind == BK_SRCALPHA_INVSRCALPHA || kKind == BK_SRCALPHA_ONE;
    const bool depthAny = s.depthTest, depthWrite = s.depthWrite, flat = s.flat, keyDiscard = s.keyDiscard;
    const WDepthPass depthPass(s.zPass);
    const __m256i k255 = wsplat16(255);

    // Diffuse alpha 255 over the whole span (a step of 0 keeps the start):
    // then alpha is the texture's alone (x times 255 / 255 is x), or 255.
    const bool alphaFull =
        needAlpha && (flat ? s.flatColor.a == 255 : (step[A_A] == 0.0f && clamp255(start[A_A]) == 255));
    const bool stepAlpha = needAlpha && !alphaFull;

    WChain c[A_COUNT];
    if (depthAny)
        c[A_Z].Start(start[A_Z], step[A_Z]);
    if constexpr (Tex != TEX_NONE) {
        if constexpr (Persp)
            c[A_RHW].Start(start[A_RHW], step[A_RHW]);
        c[A_S].Start(start[A_S], step[A_S]);
        c[A_T].Start(start[A_T], step[A_T]);
    }
    if (!flat) {
        if (stepAlpha)
            c[A_A].Start(start[A_A], step[A_A]);
        c[A_R].Start(start[A_R], step[A_R]);
        c[A_G].Start(start[A_G], step[A_G]);
        c[A_B].Start(start[A_B], step[A_B]);
    }
    // Depth and diffuse colour that hold over the span are worked out once.
    const bool zConstant = depthAny && step[A_Z] == 0.0f;
    const bool diffuseConstant =
        flat || (step[A_R] == 0.0f && step[A_G] == 0.0f && step[A_B] == 0.0f && (!stepAlpha || step[A_A] == 0.0f));
    const __m256i zFixed = zConstant ? wdepthNext(c[A_Z]) : _mm256_setzero_si256();
    const WChannels diffuseFixed = diffuseConstant ? wdiffuse(s, c, stepAlpha) : WChannels{k255, k255, k255, k255};

    for (int i = 0; i < n; i += 16) {
        const int m = n - i < 16 ? n - i : 16;
        WMask live = wfirst(m);
        __m256i zval = _mm256_setzero_si256(), zold = _mm256_setzero_si256();
        if (depthAny) {
            zval = zConstant ? zFixed : wdepthNext(c[A_Z]);
            zold = wload(dp + i, m);
            live = wand(live, depthPass(zval, zold));
        }
        __m256 s0, s1, t0, t1, w0 = _mm256_setzero_ps(), w1 = _mm256_setzero_ps();
        if constexpr (Tex != TEX_NONE) {
            if constexpr (Persp)
                c[A_RHW].Next(w0, w1);
            c[A_S].Next(s0, s1);
            c[A_T].Next(t0, t1);
        }
        const WChannels diffuse = diffuseConstant ? diffuseFixed : wdiffuse(s, c, stepAlpha);
        if (wnone(live))
            continue;

        WChannels tex{k255, k255, k255, k255};
        bool texOpaque = true;
        if constexpr (Tex != TEX_NONE) {
            if constexpr (Persp) {
                const __m256 tiny = _mm256_set1_ps(1.0e-30f), one = _mm256_set1_ps(1.0f),
                             huge = _mm256_set1_ps(1.0e30f);
#if CORVEL_WIDE_512
                w0 = _mm256_mask_div_ps(huge, _mm256_cmp_ps_mask(w0, tiny, _CMP_GT_OQ), one, w0);
                w1 = _mm256_mask_div_ps(huge, _mm256_cmp_ps_mask(w1, tiny, _CMP_GT_OQ), one, w1);
#else
                w0 = _mm256_blendv_ps(huge, _mm256_div_ps(one, w0), _mm256_cmp_ps(w0, tiny, _CMP_GT_OQ));
                w1 = _mm256_blendv_ps(huge, _mm256_div_ps(one, w1), _mm256_cmp_ps(w1, tiny, _CMP_GT_OQ));
#endif
                s0 = _mm256_mul_ps(s0, w0), s1 = _mm256_mul_ps(s1, w1);
                t0 = _mm256_mul_ps(t0, w0), t1 = _mm256_mul_ps(t1, w1);
            }
            if (m < 16) {
                wholdTail(s0, s1, m);
                wholdTail(t0, t1, m);
            }
            texOpaque = wsampleLinear(s, s0, s1, t0, t1, needAlpha || keyDiscard, tex);
            if (keyDiscard && !texOpaque)
                live = wandNot(wzeroLanes(tex.a), live);
        }

        // Alpha 255 in every lane, known without looking.
        bool alphaOpaque = false;
        __m256i a = k255;
        if constexpr (needAlpha) {
            if (kAlpha == SM_DIFFUSE || texOpaque) {
                // Texture alpha 255 leaves the diffuse alpha (255 times x / 255 is x).
                alphaOpaque = alphaFull;
                a = diffuse.a;
            } else {
                a = alphaFull ? tex.a : wmul8(tex.a, diffuse.a);
            }
        }
        __m256i r = wstage<kColor>(tex.r, diffuse.r), g = wstage<kColor>(tex.g, diffuse.g),
                b = wstage<kColor>(tex.b, diffuse.b);
        constexpr bool readTarget = kKind != BK_ONE_ZERO || !CORVEL_WIDE_512;
        const __m256i old = readTarget ? wload(cp + i, m) : _mm256_setzero_si256();
        if constexpr (needAlpha) {
            // Alpha 255 leaves the source as it is over inverse source alpha,
            // and adds it whole over one.
            if (!alphaOpaque)
                alphaOpaque = _mm256_movemask_epi8(_mm256_cmpeq_epi16(a, k255)) == -1;
            if (kKind == BK_SRCALPHA_INVSRCALPHA && !alphaOpaque) {
                const WChannels d = wunpack565(old);
                const __m256i ia = _mm256_sub_epi16(k255, a);
                r = wsat255(_mm256_add_epi16(wmul8(r, a), wmul8(d.r, ia)));
                g = wsat255(_mm256_add_epi16(wmul8(g, a), wmul8(d.g, ia)));
                b = wsat255(_mm256_add_epi16(wmul8(b, a), wmul8(d.b, ia)));
            } else if (kKind == BK_SRCALPHA_ONE) {
                const WChannels d = wunpack565(old);
                if (!alphaOpaque)
                    r = wmul8(r, a), g = wmul8(g, a), b = wmul8(b, a);
                r = wsat255(_mm256_add_epi16(r, d.r));
                g = wsat255(_mm256_add_epi16(g, d.g));
                b = wsat255(_mm256_add_epi16(b, d.b));
            }
        }
        wstore(cp + i, wpack565(r, g, b), live, old, m);
        if (depthWrite)
            wstore(dp + i, zval, live, zold, m);
    }
}

} // namespace

#if CORVEL_WIDE_SPANS

SpanFn pipeSpan16(int path, int pipe)
{
#define CORVEL_PIPE(P, C, A, K) \
    case pipeKey(P, pipeOf(C, A, K)): return shadeSpan16<pathTex(P), pathPersp(P), pathFormat(P), pipeOf(C, A, K)>;
    switch (pipeKey(path, pipe)) {
        CORVEL_RASTER_PIPES(CORVEL_PIPE)
    default: return nullptr;
    }
#undef CORVEL_PIPE
}

#endif // CORVEL_WIDE_SPANS
