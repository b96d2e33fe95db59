// The vector spans' stepped attributes against the serial float sums they
// stand for, over the values spans meet and the awkward ones.
#include "platform/raster_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#if defined(__SSE2__)

using plat::raster_detail::ChainPlan;
using plat::raster_detail::floatBits;
using plat::raster_detail::StepChain;

namespace {

bool sameSum(float got, float serial)
{
    return floatBits(got) == floatBits(serial) || (got == 0.0f && serial == 0.0f) ||
           (std::isnan(got) && std::isnan(serial));
}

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
            if (!sameSum(got[k], serial))
                return ::testing::AssertionFailure()
                       << "a " << a << " s " << s << " pixel " << b * 8 + k << ": " << got[k] << " vs " << serial;
            serial = serial + s;
        }
    }
    return ::testing::AssertionSuccess();
}

// The plan as the sixteen-pixel spans take it, in scalar floats: a closed-form
// run sets its block's lanes to a + j s' and adds lanes * s' to each lane
// block after block; the next block starts from the lane after the last.
// Elsewhere blocks are the serial sums.
::testing::AssertionResult planMatchesSerial(float a, float s, int lanes, int blocks)
{
    ChainPlan plan;
    plan.Start(s);
    float lane[16], step = 0.0f, next = a, serial = a;
    int fast = 0;
    for (int b = 0; b < blocks; ++b) {
        float got[16];
        if (fast == 0) {
            float sp;
            fast = plan.Blocks(next, lanes, sp);
            if (fast > 0) {
                for (int j = 0; j < lanes; ++j)
                    lane[j] = next + float(j) * sp;
                step = sp * float(lanes);
            }
        }
        if (fast > 0) {
            --fast;
            for (int j = 0; j < lanes; ++j) {
                got[j] = lane[j];
                lane[j] = lane[j] + step;
            }
            next = lane[0];
        } else {
            for (int j = 0; j < lanes; ++j) {
                got[j] = next;
                next = next + s;
            }
        }
        for (int k = 0; k < lanes; ++k) {
            if (!sameSum(got[k], serial))
                return ::testing::AssertionFailure() << "a " << a << " s " << s << " lanes " << lanes << " pixel "
                                                     << b * lanes + k << ": " << got[k] << " vs " << serial;
            serial = serial + s;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Case {
    float a, s;
};

// Starts and steps the spans meet: colour channels, depth and rhw, texture
// coordinates, and values over many binades.
std::vector<Case> randomCases(int count)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> colour(-20.0f, 300.0f), unit(-0.2f, 1.2f), small(-2.0f, 2.0f);
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: cases.push_back({colour(gen), small(gen)}); break;
        case 1: cases.push_back({unit(gen), small(gen) * 1.0e-3f}); break;
        case 2: cases.push_back({small(gen) * 40.0f, small(gen) * 0.05f}); break;
        default:
            cases.push_back(
                {std::ldexp(small(gen), int(gen() % 40) - 20), std::ldexp(small(gen), int(gen() % 40) - 30)});
        }
    }
    return cases;
}

// Binade edges, half-way steps and values no closed form holds for.
std::vector<Case> awkwardCases()
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float u128 = std::ldexp(1.0f, -16); // spacing of floats in 128..256
    return {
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
        {3.0e38f, -1.0e31f},           // in the top binade, steps far below it
        {inf, 1.0f},
        {nan, 1.0f},
        {1.0f, nan},
        {1.0f, inf},
        {16777216.0f, 1.0f}, // steps too small to change the value
        {16777216.0f, 1.5f}, // rounds to a spacing of two
    };
}

} // namespace

TEST(RasterChain, RandomStartsAndStepsGiveTheSerialSums)
{
    for (const Case& c : randomCases(20000))
        ASSERT_TRUE(matchesSerial(c.a, c.s, 40));
}

TEST(RasterChain, BinadeEdgesHalfWayStepsAndOddValues)
{
    for (const Case& c : awkwardCases())
        EXPECT_TRUE(matchesSerial(c.a, c.s, 30));
}

// The plan itself, for blocks of eight and of sixteen lanes.
TEST(RasterChain, PlannedBlocksOfEightAndSixteenGiveTheSerialSums)
{
    std::vector<Case> cases = awkwardCases();
    const std::vector<Case> random = randomCases(20000);
    cases.insert(cases.end(), random.begin(), random.end());
    for (const int lanes : {8, 16})
        for (const Case& c : cases)
            ASSERT_TRUE(planMatchesSerial(c.a, c.s, lanes, 30));
}

#endif
