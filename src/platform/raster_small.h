// Small triangles, rows side by side: a triangle a few pixels wide costs more
// in starting its short spans than in its pixels. Here the eight lanes of a
// vector are eight rows: lane r steps row r's serial sums from the row's
// first pixel, so every value is its span's own; eight steps of the eight rows
// are then transposed into eight rows of up to eight pixels.
//
// Included by raster_avx2_small.cpp and raster_avx512_small.cpp only, right
// after raster_wide.h and inside the same namespace (AVX2, and AVX2 with
// AVX-512's registers); it uses the rasteriser's set-up types and the wide
// spans' helpers.

namespace {

// depthFromZ on eight lanes, as int32 (see wdepth).
RASTER_INLINE __m256i wdepth8(__m256 z)
{
    const __m256 c = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
}

#if !CORVEL_WIDE_512
// Read at 8 - n: the first n of eight sixteen-bit lanes set (AVX-512 has masks).
alignas(16) const uint16_t kFirstLanes[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                              0,      0,      0,      0,      0,      0,      0,      0};
#endif

// Sixteen-bit lanes, in each 128-bit lane: m[j] lane r becomes m[r] lane j.
RASTER_INLINE void transpose8x8(__m256i (&m)[8])
{
    const __m256i t0 = _mm256_unpacklo_epi16(m[0], m[1]), t1 = _mm256_unpackhi_epi16(m[0], m[1]);
    const __m256i t2 = _mm256_unpacklo_epi16(m[2], m[3]), t3 = _mm256_unpackhi_epi16(m[2], m[3]);
    const __m256i t4 = _mm256_unpacklo_epi16(m[4], m[5]), t5 = _mm256_unpackhi_epi16(m[4], m[5]);
    const __m256i t6 = _mm256_unpacklo_epi16(m[6], m[7]), t7 = _mm256_unpackhi_epi16(m[6], m[7]);
    const __m256i u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi32(t4, t6), u5 = _mm256_unpackhi_epi32(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi32(t5, t7), u7 = _mm256_unpackhi_epi32(t5, t7);
    m[0] = _mm256_unpacklo_epi64(u0, u4), m[1] = _mm256_unpackhi_epi64(u0, u4);
    m[2] = _mm256_unpacklo_epi64(u1, u5), m[3] = _mm256_unpackhi_epi64(u1, u5);
    m[4] = _mm256_unpacklo_epi64(u2, u6), m[5] = _mm256_unpackhi_epi64(u2, u6);
    m[6] = _mm256_unpacklo_epi64(u3, u7), m[7] = _mm256_unpackhi_epi64(u3, u7);
}

// The 565 pixel of 0..255 int32 channels.
RASTER_INLINE __m256i pack565x32(__m256i r, __m256i g, __m256i b)
{
#if CORVEL_WIDE_512
    // Each channel shifted to its field, the fields taken by bit selects.
    const __m256i rg = wbits(wsplat32(0xF800), _mm256_slli_epi32(r, 8), _mm256_slli_epi32(g, 3));
    return wbits(wsplat32(0xFFE0), rg, _mm256_srli_epi32(b, 3));
#else
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(r, 3), 11), _mm256_slli_epi32(_mm256_srli_epi32(g, 2), 5)),
        _mm256_srli_epi32(b, 3));
#endif
}

// Bits of the rows (lanes of lo, then hi) whose count is above first.
RASTER_INLINE unsigned rowsAbove(__m128i lo, __m128i hi, int first)
{
    const __m128i f = _mm_set1_epi32(first);
    return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(lo, f)))) |
           unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(hi, f)))) << 4;
}

// The largest of eight int32 lanes.
RASTER_INLINE int mostOf(__m128i lo, __m128i hi)
{
    const __m128i m = _mm_max_epi32(lo, hi);
    const __m128i m2 = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    return _mm_cvtsi128_si32(_mm_max_epi32(m2, _mm_shuffle_epi32(m2, 0xB1)));
}

// The edges' x bounds for the rows: each row's stepped floor(n / den) is
// floor((n0 + i * step) / den), all exact integers in double; the quotient
// from the reciprocal is off by at most one, which the remainder puts right.
struct RowEdges {
    struct Edge {
        int kind;
        __m256d n, step, den, inv;
    } edge[3];
    __m256d clipLeft, clipRight, lastRow;

    RowEdges(const Setup& s, const EdgeBound (&bound)[3], int64_t rows)
    {
        for (int k = 0; k < 3; ++k) {
            const EdgeBound& b = bound[k];
            Edge& e = edge[k];
            e.kind = b.kind;
            if (b.kind != 0) {
                e.n = _mm256_set1_pd(double(b.n));
                e.step = _mm256_set1_pd(double(b.nStep));
                e.den = _mm256_set1_pd(double(b.den));
                e.inv = _mm256_set1_pd(1.0 / double(b.den));
            } else {
                // A horizontal edge: the row is in while K + i * step >= bias.
                e.n = _mm256_set1_pd(double(b.hk));
                e.step = _mm256_set1_pd(double(b.hkStep));
                e.den = _mm256_set1_pd(double(b.hbias));
                e.inv = _mm256_set1_pd(0.0);
            }
        }
        Limits(s, rows);
    }

    // From edges worked out side by side: kind, and n, step, den, inv as above.
    RowEdges(const Setup& s, const int (&kind)[3], const double* n, const double* step, const double* den,
             const double* inv, int64_t rows)
    {
        for (int k = 0; k < 3; ++k) {
            Edge& e = edge[k];
            e.kind = kind[k];
            e.n = _mm256_broadcast_sd(n + k);
            e.step = _mm256_broadcast_sd(step + k);
            e.den = _mm256_broadcast_sd(den + k);
            e.inv = _mm256_broadcast_sd(inv + k);
        }
        Limits(s, rows);
    }

    RASTER_INLINE void Limits(const Setup& s, int64_t rows)
    {
        clipLeft = _mm256_set1_pd(s.clip.x0);
        clipRight = _mm256_set1_pd(s.clip.x1 - 1);
        lastRow = _mm256_set1_pd(double(rows - 1));
    }

    // For rows i (one half): xl in double and as int, and the count of
    // covered pixels; both clamped into the clip rectangle, so they fit an
    // int. Rows past the last have none.
    RASTER_INLINE __m256d Bounds(__m256d i, __m128i& left, __m128i& count) const
    {
        const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_set1_pd(0.0);
        __m256d xl = clipLeft, xr = clipRight;
        for (const Edge& e : edge) {
            const __m256d n = _mm256_add_pd(e.n, _mm256_mul_pd(i, e.step));
            if (e.kind == 0) {
                // Left of the clip rectangle, so no later bound or clamp of
                // xl can bring the row back.
                xr = _mm256_blendv_pd(xr, _mm256_sub_pd(clipLeft, one), _mm256_cmp_pd(n, e.den, _CMP_LT_OQ));
                continue;
            }
            // |n| < 2^52, so n * inv is within |n| / den * 2^-52 of n / den,
            // closer than the 1 / den between a quotient that is not whole
            // and the integers: the floor is only ever one short, where n / den
            // is whole and the product lands below it.
            __m256d q = _mm256_floor_pd(_mm256_mul_pd(n, e.inv));
            q = _mm256_add_pd(
                q, _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(n, _mm256_mul_pd(q, e.den)), e.den, _CMP_GE_OQ), one));
            if (e.kind < 0)
                xl = _mm256_max_pd(xl, _mm256_sub_pd(zero, q));
            else
                xr = _mm256_min_pd(xr, q);
        }
        xl = _mm256_min_pd(xl, _mm256_add_pd(clipRight, one));
        left = _mm256_cvtpd_epi32(xl);
        count = _mm256_cvtpd_epi32(_mm256_and_pd(_mm256_cmp_pd(i, lastRow, _CMP_LE_OQ),
                                                 _mm256_max_pd(_mm256_add_pd(_mm256_sub_pd(xr, xl), one), zero)));
        return xl;
    }
};

#if CORVEL_WIDE_512
// The lanes of live where z passes the depth test against the stored value:
// one compare, its predicate picked by the draw's test (bit 0 less, bit 1
// equal, bit 2 greater).
RASTER_INLINE __mmask8 depthPass8(__mmask8 live, __m128i z, __m128i stored, unsigned zPass)
{
    switch (zPass) {
    case 0: return 0;
    case 1: return _mm_mask_cmp_epu16_mask(live, z, stored, _MM_CMPINT_LT);
    case 2: return _mm_mask_cmp_epu16_mask(live, z, stored, _MM_CMPINT_EQ);
    case 3: return _mm_mask_cmp_epu16_mask(live, z, stored, _MM_CMPINT_LE);
    case 4: return _mm_mask_cmp_epu16_mask(live, z, stored, _MM_CMPINT_NLE);
    case 5: return _mm_mask_cmp_epu16_mask(live, z, stored, _MM_CMPINT_NE);
    case 6: return _mm_mask_cmp_epu16_mask(live, z, stored, _MM_CMPINT_NLT);
    default: return live;
    }
}
#endif

// One row of eight source pixels blended over the target's pixels old.
template <int Kind>
RASTER_INLINE __m128i blendRow(__m128i old, __m128i rr, __m128i gg, __m128i bb, __m128i a)
{
    const Channels d = unpack565x8(old);
    if constexpr (Kind == BK_SRCALPHA_INVSRCALPHA) {
        const __m128i ia = _mm_sub_epi16(splat16(255), a);
        rr = sat255x8(_mm_add_epi16(mul8x8(rr, a), mul8x8(d.r, ia)));
        gg = sat255x8(_mm_add_epi16(mul8x8(gg, a), mul8x8(d.g, ia)));
        bb = sat255x8(_mm_add_epi16(mul8x8(bb, a), mul8x8(d.b, ia)));
    } else {
        rr = sat255x8(_mm_add_epi16(mul8x8(rr, a), d.r));
        gg = sat255x8(_mm_add_epi16(mul8x8(gg, a), d.g));
        bb = sat255x8(_mm_add_epi16(mul8x8(bb, a), d.b));
    }
    return pack565x8(rr, gg, bb);
}

// Kind: the blend pair of an untextured pipe (its stages give the diffuse
// colour). Opaque: the source replaces the target, which it does for no
// blending, and for source alpha over inverse source alpha with alpha 255.
template <int Kind, bool Opaque>
void smallRows(const Setup& s, const RowEdges& edges, int64_t rowFirst, int64_t rowLast, const Planes& p)
{
    const bool depthTest = s.depthTest, depthWrite = s.depthWrite, flat = s.flat;
    const RasterTarget& target = *s.target;
    const __m256 dz = _mm256_set1_ps(p.ddx[A_Z]), da = _mm256_set1_ps(p.ddx[A_A]), dr = _mm256_set1_ps(p.ddx[A_R]),
                 dg = _mm256_set1_ps(p.ddx[A_G]), db = _mm256_set1_ps(p.ddx[A_B]);
    const __m256i flatA = _mm256_set1_epi32(s.flatColor.a), flatR = _mm256_set1_epi32(s.flatColor.r),
                  flatG = _mm256_set1_epi32(s.flatColor.g), flatB = _mm256_set1_epi32(s.flatColor.b);
    const __m256d half = _mm256_set1_pd(0.5), planeX = _mm256_set1_pd(p.x0), planeY = _mm256_set1_pd(p.y0);
#if !CORVEL_WIDE_512
    const __m128i zLess = _mm_set1_epi16(short((s.zPass & 1) ? -1 : 0));
    const __m128i zEqual = _mm_set1_epi16(short((s.zPass & 2) ? -1 : 0));
    const __m128i zGreater = _mm_set1_epi16(short((s.zPass & 4) ? -1 : 0));
    const __m128i sign = splat16(0x8000);
#endif
    // Depth that does not change along x gives each row one value.
    const bool depthLevel = p.ddx[A_Z] == 0.0f;

    for (int64_t top = rowFirst; top <= rowLast; top += 8) {
        const __m256d i0 = _mm256_add_pd(_mm256_set1_pd(double(top - rowFirst)), _mm256_setr_pd(0, 1, 2, 3)),
                      i1 = _mm256_add_pd(i0, _mm256_set1_pd(double(4)));
        __m128i left0, left1, count0, count1;
        const __m256d xl0 = edges.Bounds(i0, left0, count0), xl1 = edges.Bounds(i1, left1, count1);
        const int most = mostOf(count0, count1);
        if (most == 0)
            continue;
        alignas(64) int xl[8], len[8];
        std::memcpy(xl, &left0, sizeof left0);
        std::memcpy(xl + 4, &left1, sizeof left1);
        std::memcpy(len, &count0, sizeof count0);
        std::memcpy(len + 4, &count1, sizeof count1);

        // Each row's start as its span gets it: float(base + ddx * cx + ddy * cy).
        const __m256d cx0 = _mm256_sub_pd(_mm256_add_pd(xl0, half), planeX),
                      cx1 = _mm256_sub_pd(_mm256_add_pd(xl1, half), planeX);
        const __m256d y = _mm256_set1_pd(double(top));
        const __m256d cy0 = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(y, _mm256_setr_pd(0, 1, 2, 3)), half), planeY);
        const __m256d cy1 = _mm256_sub_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(y, _mm256_setr_pd(0, 1, 2, 3)), _mm256_set1_pd(double(4))), half),
            planeY);
        const auto rowStarts = [&](int k) __attribute__((always_inline))
        {
            const __m256d b = _mm256_set1_pd(p.base[k]), dx = _mm256_set1_pd(p.ddxd[k]), dy = _mm256_set1_pd(p.ddyd[k]);
            const __m128 lo =
                _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(b, _mm256_mul_pd(dx, cx0)), _mm256_mul_pd(dy, cy0)));
            const __m128 hi =
                _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(b, _mm256_mul_pd(dx, cx1)), _mm256_mul_pd(dy, cy1)));
            return _mm256_set_m128(hi, lo);
        };
        __m256 vz = _mm256_setzero_ps(), va = vz, vr = vz, vg = vz, vb = vz;
        if (depthTest)
            vz = rowStarts(A_Z);
        if (!flat) {
            if (!Opaque)
                va = rowStarts(A_A);
            vr = rowStarts(A_R), vg = rowStarts(A_G), vb = rowStarts(A_B);
        }

        const __m256i rowDepth = depthTest && depthLevel ? wdepth8(vz) : _mm256_setzero_si256();
        for (int first = 0; first < most; first += 8) {
            const int steps = most - first < 8 ? most - first : 8;
            // Two fields a register, packed in each 128-bit half (rows 0..3,
            // then rows 4..7), so no lane crossing: opaque, colour and depth;
            // otherwise red and green, blue and alpha, depth twice.
            __m256i m0[8], m1[8], m2[8];
            for (int j = 0; j < 8; ++j) {
                if (j >= steps) {
                    m0[j] = m1[j] = m2[j] = _mm256_setzero_si256();
                    continue;
                }
                const __m256i z = depthTest ? (depthLevel ? rowDepth : wdepth8(vz)) : _mm256_setzero_si256();
                __m256i a = flatA, r = flatR, g = flatG, b = flatB;
                if (!flat) {
                    if (!Opaque)
                        a = wclamp255(va);
                    r = wclamp255(vr), g = wclamp255(vg), b = wclamp255(vb);
                }
                if constexpr (Opaque) {
                    m0[j] = _mm256_packus_epi32(pack565x32(r, g, b), z);
                } else {
                    m0[j] = _mm256_packus_epi32(r, g);
                    m1[j] = _mm256_packus_epi32(b, a);
                    m2[j] = _mm256_packus_epi32(z, z);
                }
                vz = _mm256_add_ps(vz, dz);
                va = _mm256_add_ps(va, da);
                vr = _mm256_add_ps(vr, dr);
                vg = _mm256_add_ps(vg, dg);
                vb = _mm256_add_ps(vb, db);
            }
            transpose8x8(m0);
            if constexpr (!Opaque) {
                transpose8x8(m1);
                transpose8x8(m2);
            }
            // Row r's eight steps of a field: register field * 4 + r % 4,
            // in its low half for rows 0..3 and its high half for 4..7.
            const auto rowOf = [](const __m256i(&m)[8], int field, int r) __attribute__((always_inline))
            {
                return _mm_load_si128(reinterpret_cast<const __m128i*>(&m[field * 4 + (r & 3)]) + (r >> 2));
            };

            char* const colorTop = reinterpret_cast<char*>(target.color) + intptr_t(top) * target.colorPitch;
            char* const depthTop =
                depthTest ? reinterpret_cast<char*>(target.depth) + intptr_t(top) * target.depthPitch : nullptr;
#if CORVEL_WIDE_512
            // Through masks: the lanes past a row's pixels are neither read
            // nor written, so no row needs room past its end.
            for (unsigned todo = rowsAbove(count0, count1, first); todo != 0; todo &= todo - 1) {
                const int r = __builtin_ctz(todo);
                const int n = len[r] - first < 8 ? len[r] - first : 8;
                uint16_t* const cp =
                    reinterpret_cast<uint16_t*>(colorTop + intptr_t(r) * target.colorPitch) + xl[r] + first;
                const __m128i zval = Opaque ? rowOf(m0, 1, r) : rowOf(m2, 0, r);
                __mmask8 live = __mmask8((1u << n) - 1u);
                uint16_t* dp = nullptr;
                if (depthTest) {
                    dp = reinterpret_cast<uint16_t*>(depthTop + intptr_t(r) * target.depthPitch) + xl[r] + first;
                    live = depthPass8(live, zval, _mm_maskz_loadu_epi16(live, dp), s.zPass);
                }
                __m128i src;
                if constexpr (Opaque)
                    src = rowOf(m0, 0, r);
                else
                    src = blendRow<Kind>(_mm_maskz_loadu_epi16(live, cp), rowOf(m0, 0, r), rowOf(m0, 1, r),
                                         rowOf(m1, 0, r), rowOf(m1, 1, r));
                _mm_mask_storeu_epi16(cp, live, src);
                if (depthWrite)
                    _mm_mask_storeu_epi16(dp, live, zval);
            }
#else
            // Rows with eight pixels from here are read and written back
            // whole (the lanes past their pixels keep their values, and a row
            // is only ever drawn by one thread), which spares a branch a
            // pixel; where the row ends sooner, lane by lane.
            const __m128i room = _mm_set1_epi32(target.width - first - 7);
            const unsigned wholeRows = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(room, left0)))) |
                                       unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(room, left1)))) << 4;
            for (unsigned todo = rowsAbove(count0, count1, first); todo != 0; todo &= todo - 1) {
                const int r = __builtin_ctz(todo);
                const int n = len[r] - first < 8 ? len[r] - first : 8;
                uint16_t* const cp =
                    reinterpret_cast<uint16_t*>(colorTop + intptr_t(r) * target.colorPitch) + xl[r] + first;
                uint16_t* const dp =
                    depthTest ? reinterpret_cast<uint16_t*>(depthTop + intptr_t(r) * target.depthPitch) + xl[r] + first
                              : nullptr;
                const __m128i zval = Opaque ? rowOf(m0, 1, r) : rowOf(m2, 0, r);
                const bool whole = (wholeRows >> r) & 1;
                __m128i live = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstLanes + 8 - n));
                __m128i zold = _mm_setzero_si128();
                if (depthTest) {
                    zold = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp)) : load8(dp, n);
                    const __m128i zs = _mm_xor_si128(zval, sign), os = _mm_xor_si128(zold, sign);
                    const __m128i lt = _mm_cmplt_epi16(zs, os), eq = _mm_cmpeq_epi16(zs, os),
                                  gt = _mm_cmpgt_epi16(zs, os);
                    live = _mm_and_si128(live,
                                         _mm_or_si128(_mm_or_si128(_mm_and_si128(lt, zLess), _mm_and_si128(eq, zEqual)),
                                                      _mm_and_si128(gt, zGreater)));
                }
                const __m128i old = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp)) : load8(cp, n);
                __m128i src;
                if constexpr (Opaque)
                    src = rowOf(m0, 0, r);
                else
                    src = blendRow<Kind>(old, rowOf(m0, 0, r), rowOf(m0, 1, r), rowOf(m1, 0, r), rowOf(m1, 1, r));
                if (whole) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(cp), selectSi(live, src, old));
                    if (depthWrite)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), selectSi(live, zval, zold));
                } else {
                    store8(cp, selectSi(live, src, old), n);
                    if (depthWrite)
                        store8(dp, selectSi(live, zval, zold), n);
                }
            }
#endif
        }
    }
}

template <int Kind, bool Opaque>
void smallTriangle(const Setup& s, const EdgeBound (&bound)[3], int64_t rowFirst, int64_t rowLast, const Planes& p)
{
    smallRows<Kind, Opaque>(s, RowEdges(s, bound, rowLast - rowFirst + 1), rowFirst, rowLast, p);
}

RASTER_INLINE double least3(const double* v)
{
    return v[1] < v[0] ? (v[2] < v[1] ? v[2] : v[1]) : (v[2] < v[0] ? v[2] : v[0]);
}
RASTER_INLINE double most3(const double* v)
{
    return v[1] > v[0] ? (v[2] > v[1] ? v[2] : v[1]) : (v[2] > v[0] ? v[2] : v[0]);
}

// A vertex's diffuse alpha, red, green and blue as doubles.
RASTER_INLINE __m256d channelsOf(uint32_t diffuse)
{
    const __m128i c =
        _mm_and_si128(_mm_srlv_epi32(_mm_set1_epi32(int(diffuse)), _mm_setr_epi32(24, 16, 8, 0)), _mm_set1_epi32(255));
    return _mm256_cvtepi32_pd(c);
}

// Sets up and draws a triangle straight from the draw's vertices where it
// lies inside the guard band and covers at most sixteen columns inside the
// clip rectangle; false leaves it to the general set-up. Every value is the
// one that set-up works out: positions, areas, bounds and edges are exact
// integers in double, and the planes take the same operations in the same
// order, alpha to blue side by side.
template <int Kind>
bool smallFromVertices(const Setup& s, const TLVertex& a, const TLVertex& b, const TLVertex& c)
{
    const __m128 fx = _mm_setr_ps(a.x, b.x, c.x, c.x), fy = _mm_setr_ps(a.y, b.y, c.y, c.y);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), guard = _mm_set1_ps(kGuard);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(fx, magnitude), guard),
                                  _mm_cmpgt_ps(_mm_and_ps(fy, magnitude), guard))) != 0)
        return false;
    // Snapped to 1/16 pixel: floor(x * 16 + 0.5).
    const __m256d sub = _mm256_set1_pd(double(kSub)), half = _mm256_set1_pd(0.5);
    __m256d X = _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(fx), sub), half));
    __m256d Y = _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(fy), sub), half));
    alignas(32) double xs[4], ys[4];
    _mm256_store_pd(xs, X);
    _mm256_store_pd(ys, Y);
    const double area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    if (area == 0.0)
        return true;
    const TLVertex* v1 = &b;
    const TLVertex* v2 = &c;
    if (area < 0.0) {
        const TLVertex* const v = v1;
        v1 = v2, v2 = v;
        const double x = xs[1], y = ys[1];
        xs[1] = xs[2], ys[1] = ys[2];
        xs[2] = x, ys[2] = y;
        X = _mm256_permute4x64_pd(X, _MM_SHUFFLE(3, 1, 2, 0));
        Y = _mm256_permute4x64_pd(Y, _MM_SHUFFLE(3, 1, 2, 0));
    }

    const Clip& clip = s.clip;
    const double half16 = double(kSub / 2);
    const double colFirst = __builtin_ceil((least3(xs) - half16) / double(kSub));
    const double colLast = __builtin_floor((most3(xs) - half16) / double(kSub));
    const double rowTop = __builtin_ceil((least3(ys) - half16) / double(kSub));
    const double rowBottom = __builtin_floor((most3(ys) - half16) / double(kSub));
    if (rowTop > clip.y1 - 1 || rowBottom < clip.y0 || colFirst > clip.x1 - 1 || colLast < clip.x0)
        return true;
    if ((colLast < clip.x1 - 1 ? colLast : clip.x1 - 1) - (colFirst > clip.x0 ? colFirst : clip.x0) >= 16)
        return false;
    const double rowFirst = rowTop > clip.y0 ? rowTop : clip.y0;
    const double rowLast = rowBottom < clip.y1 - 1 ? rowBottom : clip.y1 - 1;
    if (rowFirst > rowLast)
        return true;

    // Planes: depth, then alpha, red, green and blue side by side.
    Planes p;
    p.x0 = xs[0] / double(kSub), p.y0 = ys[0] / double(kSub);
    const double ex1 = (xs[1] - xs[0]) / double(kSub), ey1 = (ys[1] - ys[0]) / double(kSub);
    const double ex2 = (xs[2] - xs[0]) / double(kSub), ey2 = (ys[2] - ys[0]) / double(kSub);
    const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
    {
        const double z0 = a.z, d1 = double(v1->z) - z0, d2 = double(v2->z) - z0;
        p.base[A_Z] = z0;
        p.ddx[A_Z] = float((d1 * ey2 - d2 * ey1) * inv);
        p.ddxd[A_Z] = p.ddx[A_Z];
        p.ddyd[A_Z] = float((d2 * ex1 - d1 * ex2) * inv);
    }
    {
        const __m256d c0 = channelsOf(a.diffuse);
        const __m256d d1 = _mm256_sub_pd(channelsOf(v1->diffuse), c0), d2 = _mm256_sub_pd(channelsOf(v2->diffuse), c0);
        const __m256d vex1 = _mm256_set1_pd(ex1), vey1 = _mm256_set1_pd(ey1), vex2 = _mm256_set1_pd(ex2),
                      vey2 = _mm256_set1_pd(ey2), vinv = _mm256_set1_pd(inv);
        const __m128 ddx =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, vey2), _mm256_mul_pd(d2, vey1)), vinv));
        const __m128 ddy =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, vex1), _mm256_mul_pd(d1, vex2)), vinv));
        _mm256_storeu_pd(p.base + A_A, c0);
        _mm_storeu_ps(p.ddx + A_A, ddx);
        _mm256_storeu_pd(p.ddxd + A_A, _mm256_cvtps_pd(ddx));
        _mm256_storeu_pd(p.ddyd + A_A, _mm256_cvtps_pd(ddy));
    }

    // Edges k = 0..2 (vertex k to k + 1) in lanes: see EdgeBound.
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d dx = _mm256_sub_pd(_mm256_permute4x64_pd(X, _MM_SHUFFLE(3, 0, 2, 1)), X);
    const __m256d dy = _mm256_sub_pd(_mm256_permute4x64_pd(Y, _MM_SHUFFLE(3, 0, 2, 1)), Y);
    const __m256d up = _mm256_cmp_pd(dy, zero, _CMP_LT_OQ), down = _mm256_cmp_pd(dy, zero, _CMP_GT_OQ);
    const __m256d level = _mm256_cmp_pd(dy, zero, _CMP_EQ_OQ);
    // Pixels on an edge are in on a top or left edge only.
    const __m256d topLeft = _mm256_or_pd(up, _mm256_and_pd(level, _mm256_cmp_pd(dx, zero, _CMP_GT_OQ)));
    const __m256d bias = _mm256_andnot_pd(topLeft, one);
    const __m256d py0 = _mm256_set1_pd(rowFirst * double(kSub) + half16);
    const __m256d K = _mm256_add_pd(_mm256_mul_pd(dx, _mm256_sub_pd(py0, Y)), _mm256_mul_pd(dy, X));
    const __m256d den = _mm256_blendv_pd(_mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), dy), sub), bias, level);
    alignas(32) double n[4], step[4], dens[4], invs[4];
    _mm256_store_pd(n, _mm256_blendv_pd(
                           _mm256_sub_pd(_mm256_sub_pd(K, _mm256_mul_pd(dy, _mm256_set1_pd(half16))), bias), K, level));
    _mm256_store_pd(step, _mm256_mul_pd(dx, sub));
    _mm256_store_pd(dens, den);
    _mm256_store_pd(invs, _mm256_andnot_pd(level, _mm256_div_pd(one, _mm256_blendv_pd(den, one, level))));
    const int ups = _mm256_movemask_pd(up), downs = _mm256_movemask_pd(down);
    const int kind[3] = {(downs & 1) - (ups & 1), ((downs >> 1) & 1) - ((ups >> 1) & 1),
                         ((downs >> 2) & 1) - ((ups >> 2) & 1)};
    const int64_t first = int64_t(rowFirst), last = int64_t(rowLast);
    const RowEdges edges(s, kind, n, step, dens, invs, last - first + 1);

    if constexpr (Kind == BK_SRCALPHA_INVSRCALPHA) {
        // Alpha 255 at every vertex is 255 everywhere: the source as it is.
        const bool opaque = s.flat ? s.flatColor.a == 255 : (a.diffuse & b.diffuse & c.diffuse) >= 0xFF000000u;
        if (opaque)
            smallRows<Kind, true>(s, edges, first, last, p);
        else
            smallRows<Kind, false>(s, edges, first, last, p);
    } else {
        smallRows<Kind, Kind == BK_ONE_ZERO>(s, edges, first, last, p);
    }
    return true;
}

} // namespace

SmallTriangleFn smallTrianglePath(int blendKind, bool opaque)
{
    switch (blendKind) {
    case BK_ONE_ZERO: return smallTriangle<BK_ONE_ZERO, true>;
    case BK_SRCALPHA_ONE: return smallTriangle<BK_SRCALPHA_ONE, false>;
    case BK_SRCALPHA_INVSRCALPHA:
        return opaque ? smallTriangle<BK_SRCALPHA_INVSRCALPHA, true> : smallTriangle<BK_SRCALPHA_INVSRCALPHA, false>;
    default: return nullptr;
    }
}

SmallFromFn smallFromPath(int blendKind)
{
    switch (blendKind) {
    case BK_ONE_ZERO: return smallFromVertices<BK_ONE_ZERO>;
    case BK_SRCALPHA_ONE: return smallFromVertices<BK_SRCALPHA_ONE>;
    case BK_SRCALPHA_INVSRCALPHA: return smallFromVertices<BK_SRCALPHA_INVSRCALPHA>;
    default: return nullptr;
    }
}
