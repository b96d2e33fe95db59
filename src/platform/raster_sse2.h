// Eight-lane pixel arithmetic: the SSE2 spans' helpers, which the sixteen-
// pixel spans and the small triangles also use for their short rows and for
// texels outside the texture. Included by raster_sse2.cpp and the wide span
// files, each compiling its own copy (see raster_internal.h).
//
// Colour channels, weights and depth live in 16-bit lanes; float attributes
// in two halves of four. Every operation is the scalar one lane by lane:
// integer where the scalar code is integer, the same float operations in the
// same order otherwise. Texel addresses go through the scalar addressing
// whenever a lane leaves the texture.
#pragma once

#if defined(__SSE2__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/raster_chain.h"
#include "platform/raster_internal.h"

namespace plat::raster_detail {

namespace {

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

} // namespace

} // namespace plat::raster_detail

#endif // __SSE2__
