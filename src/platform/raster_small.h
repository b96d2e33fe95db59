// Small triangles, rows side by side: a triangle a few pixels wide costs more
// in starting its short spans than in its pixels. Here the eight lanes of a
// vector are eight rows: lane r steps row r's serial sums from the row's
// first pixel, so every value is its span's own; eight steps of the eight rows
// are then transposed into eight rows of up to eight pixels.
//
// Included by raster.cpp only, inside a namespace and a target region per
// instruction set (AVX2, and AVX2 with AVX-512's registers); it uses the
// rasteriser's set-up types and helpers around it.

constexpr int kRows = 8;
using VF = __m256;
using VI = __m256i;
using VD = __m256d;
using HI = __m128i;
using MaskD = __m256d;

RASTER_INLINE VF setF(float x) { return _mm256_set1_ps(x); }
RASTER_INLINE VF addF(VF a, VF b) { return _mm256_add_ps(a, b); }
RASTER_INLINE VF zeroF() { return _mm256_setzero_ps(); }
RASTER_INLINE VI setI(int x) { return _mm256_set1_epi32(x); }
RASTER_INLINE VI zeroI() { return _mm256_setzero_si256(); }
RASTER_INLINE VI orI(VI a, VI b) { return _mm256_or_si256(a, b); }
RASTER_INLINE VI shiftI(VI v, int right, int left) { return _mm256_slli_epi32(_mm256_srli_epi32(v, right), left); }
RASTER_INLINE VI clampChannel(VF f)
{
    const VF c = _mm256_min_ps(_mm256_max_ps(f, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(c, _mm256_set1_ps(0.5f)));
}
RASTER_INLINE VI depthOf(VF z)
{
    const VF c = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
}
// p in the low 128-bit half, q in the high one.
RASTER_INLINE VI narrowPair(VI p, VI q) { return _mm256_permute4x64_epi64(_mm256_packus_epi32(p, q), 0xD8); }
RASTER_INLINE VI unpackLo16(VI a, VI b) { return _mm256_unpacklo_epi16(a, b); }
RASTER_INLINE VI unpackHi16(VI a, VI b) { return _mm256_unpackhi_epi16(a, b); }
RASTER_INLINE VI unpackLo32(VI a, VI b) { return _mm256_unpacklo_epi32(a, b); }
RASTER_INLINE VI unpackHi32(VI a, VI b) { return _mm256_unpackhi_epi32(a, b); }
RASTER_INLINE VI unpackLo64(VI a, VI b) { return _mm256_unpacklo_epi64(a, b); }
RASTER_INLINE VI unpackHi64(VI a, VI b) { return _mm256_unpackhi_epi64(a, b); }
RASTER_INLINE __m128i firstOf(VI v, int) { return _mm256_castsi256_si128(v); }
RASTER_INLINE __m128i secondOf(VI v, int) { return _mm256_extracti128_si256(v, 1); }

RASTER_INLINE VD setD(double x) { return _mm256_set1_pd(x); }
RASTER_INLINE VD addD(VD a, VD b) { return _mm256_add_pd(a, b); }
RASTER_INLINE VD subD(VD a, VD b) { return _mm256_sub_pd(a, b); }
RASTER_INLINE VD mulD(VD a, VD b) { return _mm256_mul_pd(a, b); }
RASTER_INLINE VD minD(VD a, VD b) { return _mm256_min_pd(a, b); }
RASTER_INLINE VD maxD(VD a, VD b) { return _mm256_max_pd(a, b); }
RASTER_INLINE VD floorD(VD a) { return _mm256_floor_pd(a); }
RASTER_INLINE VD laneIndexD() { return _mm256_setr_pd(0, 1, 2, 3); }
RASTER_INLINE MaskD lessD(VD a, VD b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
RASTER_INLINE MaskD notGreaterD(VD a, VD b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
RASTER_INLINE MaskD notLessD(VD a, VD b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
RASTER_INLINE VD selectD(MaskD m, VD a, VD b) { return _mm256_blendv_pd(b, a, m); }
RASTER_INLINE VD andD(MaskD m, VD a) { return _mm256_and_pd(m, a); }
RASTER_INLINE HI toIntD(VD a) { return _mm256_cvtpd_epi32(a); }
RASTER_INLINE VF joinF(VD lo, VD hi) { return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo)); }
RASTER_INLINE unsigned rowsAbove(HI lo, HI hi, int first)
{
    const __m128i f = _mm_set1_epi32(first);
    return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(lo, f)))) |
           unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(hi, f)))) << 4;
}
RASTER_INLINE int mostOf(HI lo, HI hi)
{
    const __m128i m = _mm_max_epi32(lo, hi);
    const __m128i m2 = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    return _mm_cvtsi128_si32(_mm_max_epi32(m2, _mm_shuffle_epi32(m2, 0xB1)));
}
// Read at 8 - n: the first n of eight sixteen-bit lanes set.
alignas(16) const uint16_t kFirstLanes[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                              0,      0,      0,      0,      0,      0,      0,      0};

constexpr int kHalf = kRows / 2;

// Sixteen-bit lanes, in each 128-bit lane: m[j] lane r becomes m[r] lane j.
RASTER_INLINE void transpose8x8(VI (&m)[8])
{
    const VI t0 = unpackLo16(m[0], m[1]), t1 = unpackHi16(m[0], m[1]);
    const VI t2 = unpackLo16(m[2], m[3]), t3 = unpackHi16(m[2], m[3]);
    const VI t4 = unpackLo16(m[4], m[5]), t5 = unpackHi16(m[4], m[5]);
    const VI t6 = unpackLo16(m[6], m[7]), t7 = unpackHi16(m[6], m[7]);
    const VI u0 = unpackLo32(t0, t2), u1 = unpackHi32(t0, t2);
    const VI u2 = unpackLo32(t1, t3), u3 = unpackHi32(t1, t3);
    const VI u4 = unpackLo32(t4, t6), u5 = unpackHi32(t4, t6);
    const VI u6 = unpackLo32(t5, t7), u7 = unpackHi32(t5, t7);
    m[0] = unpackLo64(u0, u4), m[1] = unpackHi64(u0, u4);
    m[2] = unpackLo64(u1, u5), m[3] = unpackHi64(u1, u5);
    m[4] = unpackLo64(u2, u6), m[5] = unpackHi64(u2, u6);
    m[6] = unpackLo64(u3, u7), m[7] = unpackHi64(u3, u7);
}

// The 565 pixel of 0..255 int32 channels.
RASTER_INLINE VI pack565(VI r, VI g, VI b) { return orI(orI(shiftI(r, 3, 11), shiftI(g, 2, 5)), shiftI(b, 3, 0)); }

// The edges' x bounds for the rows: each row's stepped floor(n / den) is
// floor((n0 + i * step) / den), all exact integers in double; the quotient
// from the reciprocal is off by at most one, which the remainder puts right.
struct RowEdges {
    struct Edge {
        int kind;
        VD n, step, den, inv;
    } edge[3];
    VD clipLeft, clipRight, lastRow;

    RowEdges(const Setup& s, const EdgeBound (&bound)[3], int64_t rows)
    {
        for (int k = 0; k < 3; ++k) {
            const EdgeBound& b = bound[k];
            Edge& e = edge[k];
            e.kind = b.kind;
            if (b.kind != 0) {
                e.n = setD(double(b.n));
                e.step = setD(double(b.nStep));
                e.den = setD(double(b.den));
                e.inv = setD(1.0 / double(b.den));
            } else {
                // A horizontal edge: the row is in while K + i * step >= bias.
                e.n = setD(double(b.hk));
                e.step = setD(double(b.hkStep));
                e.den = setD(double(b.hbias));
                e.inv = setD(0.0);
            }
        }
        clipLeft = setD(s.clip.x0);
        clipRight = setD(s.clip.x1 - 1);
        lastRow = setD(double(rows - 1));
    }

    // For rows i (one half): xl in double and as int, and the count of
    // covered pixels; both clamped into the clip rectangle, so they fit an
    // int. Rows past the last have none.
    RASTER_INLINE VD Bounds(VD i, HI& left, HI& count) const
    {
        const VD one = setD(1.0), zero = setD(0.0);
        VD xl = clipLeft, xr = clipRight;
        for (const Edge& e : edge) {
            const VD n = addD(e.n, mulD(i, e.step));
            if (e.kind == 0) {
                xr = selectD(lessD(n, e.den), subD(xl, one), xr);
                continue;
            }
            VD q = floorD(mulD(n, e.inv));
            const VD rem = subD(n, mulD(q, e.den));
            q = subD(q, andD(lessD(rem, zero), one));
            q = addD(q, andD(notLessD(rem, e.den), one));
            if (e.kind < 0)
                xl = maxD(xl, subD(zero, q));
            else
                xr = minD(xr, q);
        }
        xl = minD(xl, addD(clipRight, one));
        left = toIntD(xl);
        count = toIntD(andD(notGreaterD(i, lastRow), maxD(addD(subD(xr, xl), one), zero)));
        return xl;
    }
};

// Kind: the blend pair of an untextured pipe (its stages give the diffuse
// colour). Opaque: the source replaces the target, which it does for no
// blending, and for source alpha over inverse source alpha with alpha 255.
template <int Kind, bool Opaque>
void smallTriangle(const Setup& s, const EdgeBound (&bound)[3], int64_t rowFirst, int64_t rowLast, const Planes& p)
{
    const bool depthTest = s.depthTest, depthWrite = s.depthWrite, flat = s.flat;
    const RasterTarget& target = *s.target;
    const VF dz = setF(p.ddx[A_Z]), da = setF(p.ddx[A_A]), dr = setF(p.ddx[A_R]), dg = setF(p.ddx[A_G]),
             db = setF(p.ddx[A_B]);
    const VI flatA = setI(s.flatColor.a), flatR = setI(s.flatColor.r), flatG = setI(s.flatColor.g),
             flatB = setI(s.flatColor.b);
    const VD half = setD(0.5), planeX = setD(p.x0), planeY = setD(p.y0);
    const RowEdges edges(s, bound, rowLast - rowFirst + 1);
    const __m128i zLess = _mm_set1_epi16(short((s.zPass & 1) ? -1 : 0));
    const __m128i zEqual = _mm_set1_epi16(short((s.zPass & 2) ? -1 : 0));
    const __m128i zGreater = _mm_set1_epi16(short((s.zPass & 4) ? -1 : 0));
    const __m128i sign = splat16(0x8000);

    for (int64_t top = rowFirst; top <= rowLast; top += kRows) {
        const VD i0 = addD(setD(double(top - rowFirst)), laneIndexD()), i1 = addD(i0, setD(double(kHalf)));
        HI left0, left1, count0, count1;
        const VD xl0 = edges.Bounds(i0, left0, count0), xl1 = edges.Bounds(i1, left1, count1);
        const int most = mostOf(count0, count1);
        if (most == 0)
            continue;
        alignas(64) int xl[kRows], len[kRows];
        std::memcpy(xl, &left0, sizeof left0);
        std::memcpy(xl + kHalf, &left1, sizeof left1);
        std::memcpy(len, &count0, sizeof count0);
        std::memcpy(len + kHalf, &count1, sizeof count1);

        // Each row's start as its span gets it: float(base + ddx * cx + ddy * cy).
        const VD cx0 = subD(addD(xl0, half), planeX), cx1 = subD(addD(xl1, half), planeX);
        const VD y = setD(double(top));
        const VD cy0 = subD(addD(addD(y, laneIndexD()), half), planeY);
        const VD cy1 = subD(addD(addD(addD(y, laneIndexD()), setD(double(kHalf))), half), planeY);
        const auto rowStarts = [&](int k) __attribute__((always_inline))
        {
            const VD b = setD(p.base[k]), dx = setD(p.ddxd[k]), dy = setD(p.ddyd[k]);
            return joinF(addD(addD(b, mulD(dx, cx0)), mulD(dy, cy0)), addD(addD(b, mulD(dx, cx1)), mulD(dy, cy1)));
        };
        VF vz = zeroF(), va = vz, vr = vz, vg = vz, vb = vz;
        if (depthTest)
            vz = rowStarts(A_Z);
        if (!flat) {
            if (!Opaque)
                va = rowStarts(A_A);
            vr = rowStarts(A_R), vg = rowStarts(A_G), vb = rowStarts(A_B);
        }

        for (int first = 0; first < most; first += 8) {
            const int steps = most - first < 8 ? most - first : 8;
            // Opaque: colour and depth. Otherwise red and green, blue and
            // alpha, depth twice.
            VI m0[8], m1[8], m2[8];
            for (int j = 0; j < 8; ++j) {
                if (j >= steps) {
                    m0[j] = m1[j] = m2[j] = zeroI();
                    continue;
                }
                const VI z = depthTest ? depthOf(vz) : zeroI();
                VI a = flatA, r = flatR, g = flatG, b = flatB;
                if (!flat) {
                    if (!Opaque)
                        a = clampChannel(va);
                    r = clampChannel(vr), g = clampChannel(vg), b = clampChannel(vb);
                }
                if constexpr (Opaque) {
                    m0[j] = narrowPair(pack565(r, g, b), z);
                } else {
                    m0[j] = narrowPair(r, g);
                    m1[j] = narrowPair(b, a);
                    m2[j] = narrowPair(z, z);
                }
                vz = addF(vz, dz);
                va = addF(va, da);
                vr = addF(vr, dr);
                vg = addF(vg, dg);
                vb = addF(vb, db);
            }
            transpose8x8(m0);
            if constexpr (!Opaque) {
                transpose8x8(m1);
                transpose8x8(m2);
            }

            char* const colorTop = reinterpret_cast<char*>(target.color) + ptrdiff_t(top) * target.colorPitch;
            char* const depthTop =
                depthTest ? reinterpret_cast<char*>(target.depth) + ptrdiff_t(top) * target.depthPitch : nullptr;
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
                const VI& colorPair = m0[r & 7];
                uint16_t* const cp =
                    reinterpret_cast<uint16_t*>(colorTop + ptrdiff_t(r) * target.colorPitch) + xl[r] + first;
                uint16_t* const dp =
                    depthTest ? reinterpret_cast<uint16_t*>(depthTop + ptrdiff_t(r) * target.depthPitch) + xl[r] + first
                              : nullptr;
                __m128i zval;
                if constexpr (Opaque)
                    zval = secondOf(colorPair, r);
                else
                    zval = firstOf(m2[r & 7], r);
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
                if constexpr (Opaque) {
                    src = firstOf(colorPair, r);
                } else {
                    const Channels d = unpack565x8(old);
                    const __m128i a = secondOf(m1[r & 7], r);
                    __m128i rr = firstOf(colorPair, r), gg = secondOf(colorPair, r), bb = firstOf(m1[r & 7], r);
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
                    src = pack565x8(rr, gg, bb);
                }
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
        }
    }
}
