// The rasteriser steps each attribute along a span by adding its per-pixel
// step in float, pixel after pixel: a, a + s, (a + s) + s, ... Vector spans
// need eight of those values at once and must get exactly the same floats.
//
// While a run of values stays inside one binade (same sign and exponent, so
// one spacing u between floats), adding s to a multiple of u always rounds
// to the same multiple s' of u (the multiple nearest s), unless s lies
// exactly half-way between two multiples, where round-half-to-even makes the
// result depend on the value. So inside a binade the serial sums are a + j s',
// exact in float. A block falls back to the serial sums whenever it would
// leave the binade, touch its lower end 2^e (below which the spacing halves),
// meet a half-way step, a zero, a subnormal or a non-finite value.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::raster_detail {

inline uint32_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

#if defined(__SSE2__)

class StepChain {
public:
    // shortRun: one block or so to come, not worth setting up the closed form.
    void Start(float value, float step, bool shortRun = false)
    {
        a_ = value;
        s_ = step;
        binade_ = 0;
        fast_ = 0;
        constant_ = step == 0.0f;
        shortRun_ = shortRun;
    }

    // The next eight values of the serial sums: lanes 0..3 in lo, 4..7 in hi.
    inline __attribute__((always_inline)) void Next(__m128& lo, __m128& hi)
    {
        if (fast_ > 0) {
            // Inside the binade: eight spacings on from the last block, exact.
            --fast_;
            lo = lo_;
            hi = hi_;
            lo_ = _mm_add_ps(lo_, d8_);
            hi_ = _mm_add_ps(hi_, d8_);
            a_ = a_ + s8_;
            return;
        }
        if (constant_) {
            // a + 0 is a (a zero may change sign, which no use of it can see).
            lo = hi = _mm_set1_ps(a_);
            return;
        }
        if (shortRun_) {
            Serial(lo, hi);
            return;
        }
        Slow(lo, hi);
    }

private:
    // Where the closed form holds, counts the blocks it holds for from here
    // on (each block's first value and the next block's first value inside
    // the binade, neither at its lower end) and starts them; else serial.
    void Slow(__m128& lo, __m128& hi)
    {
        if (!shortRun_) {
            const uint32_t ab = floatBits(a_);
            const uint32_t es = ab & 0xFF800000u;
            if (es != binade_)
                Prepare(es);
            if (binade_ != 0) {
                // Magnitudes in spacings of the binade: 2^23 .. 2^24 - 1.
                const int64_t m = int64_t((ab & 0x7FFFFFu) | 0x800000u);
                const int64_t d = (ab & 0x80000000u) ? -q8_ : q8_;
                int64_t blocks;
                if (d > 0)
                    blocks = (int64_t(0xFFFFFF) - m) / d;
                else if (d < 0)
                    blocks = (m - int64_t(0x800001)) / -d;
                else
                    blocks = int64_t(1) << 30;
                if (m == 0x800000)
                    blocks = 0;
                if (blocks > 0) {
                    fast_ = int(blocks > (int64_t(1) << 30) ? (int64_t(1) << 30) : blocks);
                    const __m128 va = _mm_set1_ps(a_);
                    lo_ = _mm_add_ps(va, j0_);
                    hi_ = _mm_add_ps(va, j1_);
                    Next(lo, hi);
                    return;
                }
            }
        }
        Serial(lo, hi);
    }

    void Prepare(uint32_t es)
    {
        binade_ = 0;
        const uint32_t exponent = (es >> 23) & 0xFF;
        if (exponent == 0 || exponent == 0xFF)
            return;
        const float a1 = a_ + s_;
        if ((floatBits(a1) & 0xFF800000u) != es)
            return;
        const float sp = a1 - a_; // exact: both in one binade
        // Half-way steps round by the parity of the value: no closed form.
        // Half the spacing, 2^(exponent - 151), built as a double's bits.
        const uint64_t halfBits = uint64_t(int64_t(exponent) - 151 + 1023) << 52;
        double halfSpacing;
        std::memcpy(&halfSpacing, &halfBits, sizeof halfSpacing);
        if (std::fabs(double(s_) - double(sp)) == halfSpacing)
            return;
        const __m128 vs = _mm_set1_ps(sp);
        j0_ = _mm_mul_ps(_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f), vs);
        j1_ = _mm_mul_ps(_mm_set_ps(7.0f, 6.0f, 5.0f, 4.0f), vs);
        s8_ = sp * 8.0f;
        d8_ = _mm_set1_ps(s8_);
        // Eight steps in spacings, signed as the step (the spacing is 2 * halfSpacing).
        q8_ = int64_t(double(s8_) / (2.0 * halfSpacing));
        binade_ = es;
    }

    inline __attribute__((always_inline)) void Serial(__m128& lo, __m128& hi)
    {
        alignas(16) float v[8];
        float a = a_;
        for (float& x : v) {
            x = a;
            a = a + s_;
        }
        a_ = a;
        lo = _mm_load_ps(v);
        hi = _mm_load_ps(v + 4);
    }

    float a_ = 0.0f, s_ = 0.0f, s8_ = 0.0f;
    int fast_ = 0;        // blocks left that the closed form gives by adding d8_
    int64_t q8_ = 0;      // s8_ in spacings of the binade
    uint32_t binade_ = 0; // sign and exponent the closed form holds for; 0 = none
    bool constant_ = false;
    bool shortRun_ = false;
    __m128 j0_ = _mm_setzero_ps(), j1_ = _mm_setzero_ps(), d8_ = _mm_setzero_ps();
    __m128 lo_ = _mm_setzero_ps(), hi_ = _mm_setzero_ps();
};

#endif

} // namespace plat::raster_detail
