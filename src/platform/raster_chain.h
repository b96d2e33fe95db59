// The rasteriser steps each attribute along a span by adding its per-pixel
// step in float, pixel after pixel: a, a + s, (a + s) + s, ... Vector spans
// need eight or sixteen of those values at once and must get exactly the
// same floats.
//
// While a run of values stays inside one binade (same sign and exponent, so
// one spacing u between floats), adding s to a multiple of u always rounds
// to the same multiple s' of u (the multiple nearest s), unless s lies
// exactly half-way between two multiples, where round-half-to-even makes the
// result depend on the value. So inside a binade the serial sums are a + j s',
// exact in float. A block falls back to the serial sums whenever it would
// leave the binade, touch its lower end 2^e (below which the spacing halves),
// meet a half-way step, a zero, a subnormal or a non-finite value.
//
// Everything here has internal linkage: the span files that include it are
// compiled for different instruction sets (see raster_internal.h).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::raster_detail {

namespace {

inline uint32_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The scalar side of a chain, shared by every vector width: from a value a
// and the step s, how many blocks of `lanes` values the closed form a + j s'
// gives, and s'.
class ChainPlan {
public:
    void Start(float step)
    {
        s_ = step;
        binade_ = 0;
    }

    // Blocks from a on (each block's first value and the next block's first
    // value inside the binade, neither at its lower end), at most 2^30; 0
    // where the serial sums must be taken. Sets sp to s' where not 0.
    int Blocks(float a, int lanes, float& sp)
    {
        const uint32_t ab = floatBits(a);
        const uint32_t es = ab & 0xFF800000u;
        if (es != binade_)
            Prepare(a, es);
        if (binade_ == 0)
            return 0;
        // Magnitudes in spacings of the binade: 2^23 .. 2^24 - 1.
        const int64_t m = int64_t((ab & 0x7FFFFFu) | 0x800000u);
        if (m == 0x800000)
            return 0;
        const int64_t q = (ab & 0x80000000u) ? -q_ : q_; // one step, in spacings of the magnitude
        const int64_t d = q * lanes;
        int64_t blocks;
        if (d > 0)
            blocks = (int64_t(0xFFFFFF) - m) / d;
        else if (d < 0)
            blocks = (m - int64_t(0x800001)) / -d;
        else
            blocks = int64_t(1) << 30;
        if (blocks <= 0)
            return 0;
        sp = sp_;
        return int(blocks > (int64_t(1) << 30) ? (int64_t(1) << 30) : blocks);
    }

private:
    void Prepare(float a, uint32_t es)
    {
        binade_ = 0;
        const uint32_t exponent = (es >> 23) & 0xFF;
        // The top binades are left to the serial sums: sixteen steps there could overflow.
        if (exponent == 0 || exponent >= 0xF0)
            return;
        const float a1 = a + s_;
        if ((floatBits(a1) & 0xFF800000u) != es)
            return;
        const float sp = a1 - a; // exact: both in one binade
        // Half-way steps round by the parity of the value: no closed form.
        // Half the spacing, 2^(exponent - 151), built as a double's bits.
        const uint64_t halfBits = uint64_t(int64_t(exponent) - 151 + 1023) << 52;
        double halfSpacing;
        std::memcpy(&halfSpacing, &halfBits, sizeof halfSpacing);
        const double off = double(s_) - double(sp);
        if ((off < 0.0 ? -off : off) == halfSpacing)
            return;
        sp_ = sp;
        // The step in spacings, signed as the step (the spacing is 2 * halfSpacing).
        q_ = int64_t(double(sp) / (2.0 * halfSpacing));
        binade_ = es;
    }

    float s_ = 0.0f, sp_ = 0.0f;
    int64_t q_ = 0;       // sp_ in spacings of the binade
    uint32_t binade_ = 0; // sign and exponent the closed form holds for; 0 = none
};

#if defined(__SSE2__)

class StepChain {
public:
    // shortRun: one block or so to come, not worth setting up the closed form.
    void Start(float value, float step, bool shortRun = false)
    {
        a_ = value;
        s_ = step;
        plan_.Start(step);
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
    // Where the closed form holds, starts the blocks it holds for; else serial.
    void Slow(__m128& lo, __m128& hi)
    {
        // After a run of closed-form blocks the next block starts where the last one left off.
        if (started_)
            a_ = _mm_cvtss_f32(lo_);
        float sp;
        const int blocks = plan_.Blocks(a_, 8, sp);
        if (blocks > 0) {
            fast_ = blocks;
            const __m128 vs = _mm_set1_ps(sp), va = _mm_set1_ps(a_);
            d8_ = _mm_set1_ps(sp * 8.0f);
            lo_ = _mm_add_ps(va, _mm_mul_ps(_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f), vs));
            hi_ = _mm_add_ps(va, _mm_mul_ps(_mm_set_ps(7.0f, 6.0f, 5.0f, 4.0f), vs));
            started_ = true;
            Next(lo, hi);
            return;
        }
        started_ = false;
        Serial(lo, hi);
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

    float a_ = 0.0f, s_ = 0.0f;
    int fast_ = 0;         // blocks left that the closed form gives by adding d8_
    bool started_ = false; // lo_ holds the value after the last closed-form block
    bool constant_ = false;
    bool shortRun_ = false;
    ChainPlan plan_;
    __m128 d8_ = _mm_setzero_ps();
    __m128 lo_ = _mm_setzero_ps(), hi_ = _mm_setzero_ps();
};

#endif

} // namespace

} // namespace plat::raster_detail
