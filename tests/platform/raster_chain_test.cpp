// The vector spans' stepped attributes against the serial float sums they
// stand for, over the values spans meet and the awkward ones.
#include "platform/raster_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#if defined(__SSE2__)

using plat::raster_detail::floatBits;
using plat::raster_detail::StepChain;

namespace {

// Runs blocks of eight from (a, s) and checks each value bit for bit, zeros of
// either sign counted equal (no use of an attribute can tell them apart).
::testing::AssertionResult matchesSerial(float a, float s, int blocks)
{
    StepChain chain;
    chain.Start(a, s);
    float serial = a;
    for (int b = 0; b < blocks; ++b) {
        __m128 lo, hi;
        chain.Next(lo, hi);
        alignas(16) float got[8];
        _mm_store_ps(got, lo);
        _mm_store_ps(got + 4, hi);
        for (int k = 0; k < 8; ++k) {
            const bool same = floatBits(got[k]) == floatBits(serial) || (got[k] == 0.0f && serial == 0.0f) ||
                              (std::isnan(got[k]) && std::isnan(serial));
            if (!same)
                return ::testing::AssertionFailure()
                       << "a " << a << " s " << s << " pixel " << b * 8 + k << ": " << got[k] << " vs " << serial;
            serial = serial + s;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RasterChain, RandomStartsAndStepsGiveTheSerialSums)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> colour(-20.0f, 300.0f), unit(-0.2f, 1.2f), small(-2.0f, 2.0f);
    for (int i = 0; i < 20000; ++i) {
        const int kind = i % 4;
        float a, s;
        if (kind == 0) {
            a = colour(gen), s = small(gen); // colour channels
        } else if (kind == 1) {
            a = unit(gen), s = small(gen) * 1.0e-3f; // depth, rhw
        } else if (kind == 2) {
            a = small(gen) * 40.0f, s = small(gen) * 0.05f; // texture coordinates
        } else {
            a = std::ldexp(small(gen), int(gen() % 40) - 20), s = std::ldexp(small(gen), int(gen() % 40) - 30);
        }
        ASSERT_TRUE(matchesSerial(a, s, 40));
    }
}

TEST(RasterChain, BinadeEdgesHalfWayStepsAndOddValues)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float u128 = std::ldexp(1.0f, -16); // spacing of floats in 128..256
    struct Case {
        float a, s;
    } cases[] = {
        {128.0f, -0.3f * u128},        // at the binade's lower end, sliding below by less than a spacing
        {128.0f + u128, -0.6f * u128}, // steps round to one spacing down onto 128 and past it
        {200.0f, 0.5f * u128},         // half-way: rounds by parity
        {200.0f, 1.5f * u128},         // half-way above one spacing
        {255.9f, 0.01f},               // crosses into 256..512
        {1.0f, -0.0625f},              // walks down through binades to zero and below
        {0.0f, 1.0e-3f},               // starts at zero
        {-0.0f, 0.0f},                 // constant negative zero
        {0.5f, 0.0f},                  // constant power of two
        {1.0e-40f, 1.0e-41f},          // subnormal
        {3.0e38f, 1.0e38f},            // overflows to infinity
        {inf, 1.0f},
        {nan, 1.0f},
        {1.0f, nan},
        {1.0f, inf},
        {16777216.0f, 1.0f}, // steps too small to change the value
        {16777216.0f, 1.5f}, // rounds to a spacing of two
    };
    for (const Case& c : cases)
        EXPECT_TRUE(matchesSerial(c.a, c.s, 30));
}

#endif
