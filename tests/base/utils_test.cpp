/*
 * Checks the base utilities against fixed numbers, most of them worked out by hand in 4096ths of a
 * unit and 4096 steps to a turn. The random generators, the light list, the vblank counters and
 * the flash are global state, so those tests seed, clear or read a starting value before they
 * measure. The pure functions run from tables of cases, with odd starting values in the outputs so
 * that an unwritten or wrongly written component shows. The wait test swaps in a backend whose
 * clock moves by itself, and the callback test installs a service that counts its runs; both put
 * the global state back at the end.
 */
#include "base/utils.h"

#include <gtest/gtest.h>

#include "runtime/globals.h"
#include "pc/d3dtimer.h"
#include "platform/clock.h"
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/matrix.h"
#include "support/reset.h"
#include "base/services.h"

namespace {

constexpr int kUnit = 4096;

// The random tables come from tests/base/random_expected.py, which follows the
// generator's steps independently of this code.
TEST(UtilsRandom, MainSequenceAfterTheLevelSeed)
{
    // The list holds for the level seed and a range of 32767 only. With a range of 32768 the third
    // draw is 26682 instead of 26681, as the next test shows, so changing the seed or the range
    // here means generating the list again.
    const std::vector<int> expected = {32586, 20644, 26681, 179,   25985, 28283, 21265, 29979,
                                       22082, 6539,  29487, 14737, 2890,  5575,  7186,  21986,
                                       19056, 10727, 6552,  1689,  19978, 18852, 827,   27180};
    // The second run catches state that a reseed leaves behind, which a single run from a fresh
    // process would miss.
    for (int run = 0; run < 2; run++) { // every reseed starts the same sequence again
        Utils_SeedRandom(kUtilsLevelSeed);
        std::vector<int> got;
        for (size_t i = 0; i < expected.size(); i++)
            got.push_back(Utils_Random(32767));
        EXPECT_EQ(got, expected);
    }
}

// Callers that share the generator stay in step only if a draw advances it by one step whatever n
// is. Skipping the step for n of 0 or 1 would shift the later results.
TEST(UtilsRandom, EveryDrawStepsWhateverItsRange)
{
    // 1 and 0 always give 0 but still step; past 32768 the 32-bit product can
    // overflow into negative values; a negative n gives a value in n+1..0.
    const int n[] = {1, 0, 32768, 100, 65536, 100000, -7, 2, 32767, 1, 4096, 3};
    // The entries line up with the main sequence. The ninth, for 32767, is again 22082, so the
    // eight draws before it stepped once each. For 65536 the fifth draw would be 51973, which
    // wraps to 51973 - 65536 = -13563; for 100000 the sixth would be 86315, which wraps to 20779.
    // For -7 the seventh is about -4.5 and rounds down to -5, not toward zero.
    const int expected[] = {0, 0, 26682, 0, -13563, 20779, -5, 1, 22082, 0, 3686, 1};
    Utils_SeedRandom(kUtilsLevelSeed);
    for (size_t i = 0; i < std::size(n); i++)
        EXPECT_EQ(Utils_Random(n[i]), expected[i]) << "draw " << i << " n " << n[i];

    // 32768 is the widest range in the table above that does not wrap, so the bounds 0 and 32767
    // are tested at the edge where an overflow would first show as a negative value.
    Utils_SeedRandom(12345);
    for (int i = 0; i < 2000; i++) {
        const int v = Utils_Random(32768);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(UtilsRandom, SecondGeneratorHasItsOwnState)
{
    // Both lists come from the same steps seen through different ranges: the fourth wide draw,
    // 18920 of 32767, is 2.3 quarters of the range and gives 2 in the small list, and the seventh,
    // 28147, gives 3.
    const std::vector<int> expectedSmall = {0, 0, 0, 2, 2, 1, 3, 3, 1, 3, 3, 1, 0, 2, 0, 1};
    const std::vector<int> expectedWide = {1797, 7877, 1566, 18920, 22953, 10636, 28147, 25905};

    Utils_SeedRandom2(kUtilsSecondSeed);
    Utils_SeedRandom(kUtilsLevelSeed);
    std::vector<int> small;
    for (size_t i = 0; i < expectedSmall.size(); i++) {
        // Sixteen draws are taken here, one for each small value, which is why the check after the
        // loop expects the seventeenth value of the main sequence.
        Utils_Random(100); // draws on the main generator leave the second alone
        small.push_back(Utils_Random2(4));
    }
    EXPECT_EQ(small, expectedSmall);
    // ... and the other way round.
    EXPECT_EQ(Utils_Random(32767), 19056); // the 17th draw of the main sequence

    // Reseeding starts the second sequence over, so the wide list can be compared from its first
    // draw.
    Utils_SeedRandom2(kUtilsSecondSeed);
    std::vector<int> wide;
    for (size_t i = 0; i < expectedWide.size(); i++)
        wide.push_back(Utils_Random2(32767));
    EXPECT_EQ(wide, expectedWide);
}

TEST(UtilsAngles, ArcCosTruncatesTheDoublePrecisionAngle)
{
    // A cosine of 4096 is 1.0 and a full turn is 4096, so the results run from 2048 down to 0. For
    // -2048 the angle is 120 degrees, 1365.33, cut to 1365. For 1 it is 1023.84, cut to 1023,
    // while -1 gives 1024.16 and stays at 1024; rounding to nearest would break the first of
    // these.
    const int c[] = {-4096, -4095, -2048, -1, 0, 1, 1024, 2048, 2896, 4095, 4096};
    const int expected[] = {2048, 2033, 1365, 1024, 1024, 1023, 859, 682, 512, 14, 0};
    for (size_t i = 0; i < std::size(c); i++)
        EXPECT_EQ(Utils_ArcCos(c[i]), expected[i]) << c[i];
    // Outside the cosine's range the nearest end answers instead of an undefined value.
    EXPECT_EQ(Utils_ArcCos(5000), 0);
    EXPECT_EQ(Utils_ArcCos(-5000), 2048);
}

TEST(UtilsAngles, TurnTowardsTakesTheShortWayRound)
{
    // The gain is a fraction of 256: 256 takes the whole wrapped difference as the acceleration
    // and 128 takes half of it.
    struct Case {
        int16_t currentX, currentY, targetX, targetY;
        int gain;
        int16_t accX, accY;
    };
    // The wrapped difference lies in -2048..2048 with both ends kept, so 2049 becomes 2049 - 4096
    // = -2047 while 2048 is left alone. Pitch and yaw are wrapped separately, which is why one row
    // can test two differences.
    const Case cases[] = {
        {0, 4000, 0, 100, 256, 0, 196},        // 100 - 4000 = -3900, wrapped to 196
        {0, 100, 0, 4000, 128, 0, -98},        // 3900 wrapped to -196, halved
        {0, 0, 2048, -2048, 256, 2048, -2048}, // exactly half a turn stays as it is
        {0, 0, 2049, -2049, 256, -2047, 2047},
        {-30000, 0, 30000, 0, 256, -1440, 0}, // 60000 kept to 16 bits: -5536, + 4096
        {0, 0, 196, -196, 3, 2, -3},          // arithmetic shift: -588 >> 8 = -3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.currentX << "," << c.currentY << " -> " << c.targetX << "," << c.targetY);
        CSVector current{c.currentX, c.currentY, 0};
        CSVector target{c.targetX, c.targetY, 0};
        // The starting values all differ, so a component copied from the wrong place or cleared by
        // mistake is told apart from one that was left alone.
        CSVector vel{11, 22, 33};
        CSVector acc{44, 55, 77};
        Utils_TurnTowards(current, &vel, &acc, target, c.gain);
        EXPECT_EQ(acc.vx, c.accX);
        EXPECT_EQ(acc.vy, c.accY);
        EXPECT_EQ(acc.vz, 77);
        EXPECT_EQ(vel.vx, 11); // left alone while turning
        EXPECT_EQ(vel.vy, 22);
        EXPECT_EQ(vel.vz, 33);
    }

    // On target: the turn stops; the acceleration and the z components stay.
    CSVector vel{11, 22, 33};
    CSVector acc{44, 55, 77};
    // The z components differ, 9 against -9, and the turn still counts as finished: only x and y
    // decide it. The velocity is zeroed in x and y alone, and the old acceleration stays as it
    // was.
    Utils_TurnTowards(CSVector{100, 4096 + 5, 9}, &vel, &acc, CSVector{100, 4096 + 5, -9}, 256);
    EXPECT_EQ(vel.vx, 0);
    EXPECT_EQ(vel.vy, 0);
    EXPECT_EQ(vel.vz, 33);
    EXPECT_EQ(acc.vx, 44);
    EXPECT_EQ(acc.vy, 55);
}

TEST(UtilsAngles, AnglesToStraightUpAndDownNeedNoTrigonometry)
{
    // The start lies away from the origin with a different value on each axis, so using a point's
    // own coordinates in place of the difference would fail.
    CVector from{5 * kUnit, 7 * kUnit, -2 * kUnit};
    struct Case {
        int dy;
        int16_t pitch;
    };
    // With no horizontal distance there is no direction to take a yaw from, and the result is
    // fixed at 1024 for both cases. The return value is the horizontal distance, hence 0 although
    // the points are five units apart in y. A pitch of -1024 masked to 12 bits is 4096 - 1024 =
    // 3072.
    for (const Case c : {Case{5, 1024}, Case{-5, 3072}}) { // -1024 kept to 12 bits
        CVector to = from;
        to.vy += c.dy * kUnit;
        CSVector out{1, 2, 3};
        EXPECT_EQ(Utils_AnglesTo(&out, &from, &to), 0);
        EXPECT_EQ(out.vx, c.pitch);
        EXPECT_EQ(out.vy, 1024);
        EXPECT_EQ(out.vz, 0);
    }
}

// Expected values come from the table
// values rsin(256) = 1567, rcos(256) = 3784, rsin(512) = rcos(512) = 2896,
// rcos(0) = 4096, rsin(0) = 0 and catan(2048) = trunc(atan(0.5) * 651.8986...) = 302.
TEST(UtilsGeometry, RotateYAndVectorFromAngles)
{
    struct Rot {
        CVector src;
        int angle;
        CVector dst;
    };
    // The 12 fraction bits of the sine come off in two parts, 3 before the product and 9 after it,
    // so the low three bits of x and z are lost even at angle 0: 4101 >> 3 = 512 and 512 * 4096 >>
    // 9 = 4096. The results are x cos + z sin and z cos - x sin, and y passes through whole. An
    // angle of 4096 is a full turn and must equal 0.
    const Rot rotations[] = {
        {{8192, 100, 0}, 512, {5792, 100, -5792}}, // 1024 * 2896 >> 9
        {{4096, 0, 4096}, 256, {5351, 0, 2217}},   // 3784 + 1567, 3784 - 1567
        {{4101, 7, -4101}, 0, {4096, 7, -4104}},   // >> 3 drops 5; -4101 >> 3 = -513
        {{4101, 7, -4101}, 4096, {4096, 7, -4104}},
    };
    for (const Rot& r : rotations) {
        CVector dst{-1, -1, -1};
        Utils_RotateY(&dst, &r.src, r.angle);
        EXPECT_EQ(dst.vx, r.dst.vx) << r.angle;
        EXPECT_EQ(dst.vy, r.dst.vy);
        EXPECT_EQ(dst.vz, r.dst.vz);
    }

    struct Dir {
        int n;
        CSVector angles;
        CVector out;
    };
    // The horizontal length is cut to whole units before the yaw is applied, while y keeps its
    // fraction. With n 10 and pitch 256, y is 10 * 1567 = 15670, but the length 37840 >> 12 is 9
    // and gives z = -9 * 4096 = -36864.
    const Dir dirs[] = {
        {10, {0, 0, 0}, {0, 0, -40960}}, // yaw 0 along -z
        {10, {0, 512, 0}, {-28960, 0, -28960}},
        {10, {256, 0, 0}, {0, 15670, -36864}},            // (10 * 3784) >> 12 = 9
        {10, {4096 + 256, -4096, 0}, {0, 15670, -36864}}, // masked to 12 bits
    };
    for (const Dir& d : dirs) {
        CVector out;
        Utils_VectorFromAngles(&out, d.n, &d.angles);
        EXPECT_EQ(out.vx, d.out.vx) << d.angles.vx << "," << d.angles.vy;
        EXPECT_EQ(out.vy, d.out.vy);
        EXPECT_EQ(out.vz, d.out.vz);
    }
}

TEST(UtilsGeometry, DistancesNormalizeAndAnglesTo)
{
    // The default constructor has to give zeros, since the distances below are measured from this
    // point.
    const CVector origin;
    // The height of 100 units must not count: the result 5 comes from 3 and 4 alone.
    const CVector a{3 * kUnit, 100 * kUnit, 4 * kUnit};
    EXPECT_EQ(Utils_DistXZ(&a, &origin), 5);
    const CVector b{3 * kUnit, 4 * kUnit, 0};
    EXPECT_EQ(Utils_Dist(&b, &origin), 5);
    // The difference is shifted down to whole units before squaring, and -1 >> 12 is -1, so a gap
    // of a single 4096th comes out as a distance of 1.
    const CVector tiny{-1, 0, 0}; // whole part -1, not 0
    EXPECT_EQ(Utils_Dist(&tiny, &origin), 1);

    struct Norm {
        CVector src;
        CVector dst;
    };
    // The length is taken in whole units: 3 and 4 give 5, and 3 * 4096 / 5 = 2457.6 is cut to
    // 2457. In the last row the whole parts are 0, so the length is 0 and the answer is a zero
    // vector, not a division by zero.
    const Norm norms[] = {
        {{3 * kUnit, 0, 4 * kUnit}, {2457, 0, 3276}},
        {{-3 * kUnit, 0, 4 * kUnit}, {-2457, 0, 3276}}, // truncated toward zero
        {{100, 200, 4095}, {0, 0, 0}},                  // under one unit: zero
    };
    for (const Norm& n : norms) {
        CVector dst{9, 9, 9};
        Utils_Normalize(&dst, &n.src);
        EXPECT_EQ(dst.vx, n.dst.vx);
        EXPECT_EQ(dst.vy, n.dst.vy);
        EXPECT_EQ(dst.vz, n.dst.vz);
    }

    struct Aim {
        CVector to;
        int16_t pitch, yaw;
        int distance;
    };
    // The last row fixes which distance the pitch uses. The horizontal length is cut from 22.36 to
    // 22, so 11 / 22 is exactly one half and gives 302, the same as the yaw from 10 / 20; the
    // uncut length would give a smaller pitch.
    const Aim aims[] = {
        {{0, 0, -10 * kUnit}, 0, 0, 10}, // yaw 0 faces -z
        {{0, 0, 10 * kUnit}, 0, 2048, 10},
        {{10 * kUnit, 0, 0}, 0, 3072, 10},                      // +x: -1024
        {{-10 * kUnit, 0, 0}, 0, 1024, 10},                     // yaw 1024 faces -x
        {{-10 * kUnit, 11 * kUnit, -20 * kUnit}, 302, 302, 22}, // sqrt(500) = 22
    };
    for (const Aim& a : aims) {
        CSVector out{1, 2, 3};
        EXPECT_EQ(Utils_AnglesTo(&out, &origin, &a.to), a.distance);
        EXPECT_EQ(out.vx, a.pitch);
        EXPECT_EQ(out.vy, a.yaw);
        EXPECT_EQ(out.vz, 0);
    }
}

TEST(UtilsGeometry, ApproxDistSortsTheDifferences)
{
    struct Case {
        CVector a, b;
        int expected;
    };
    // The estimate is the largest difference plus half the middle one plus a quarter of the
    // smallest, cut to whole units: 4 + 1.5 = 5.5 gives 5, and 17.5 gives 17. The last row differs
    // by 4095, just under one unit, and gives 0.
    const Case cases[] = {
        {{3 * kUnit, 4 * kUnit, 0}, {0, 0, 0}, 5},             // (4 + 1.5 + 0) units
        {{0, -3 * kUnit, 4 * kUnit}, {0, 0, 0}, 5},            // order and sign do not matter
        {{10 * kUnit, 10 * kUnit, 10 * kUnit}, {0, 0, 0}, 17}, // 10 + 5 + 2.5
        {{5 * kUnit, 0, 0}, {5 * kUnit + 4095, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils_ApproxDist(&c.a, &c.b), c.expected);
}

TEST(UtilsMisc, TriangleWave)
{
    struct Case {
        int t, period, amplitude, expected;
    };
    // The rising half is t * amplitude / half and the falling half (period - t) * amplitude /
    // half, with half = period / 2 in whole numbers. An odd period therefore overshoots: period 7
    // has a half of 3, so t = 3 already falls and gives 13 for an amplitude of 10. A t below 0 or
    // at the period gives 0.
    const Case cases[] = {
        {0, 60, 100, 0},  {30, 60, 100, 100},  {45, 60, 100, 50}, {60, 60, 100, 0},
        {-1, 60, 100, 0}, {15, 60, 100, 50},   {59, 60, 100, 3},  {3, 7, 10, 13}, // (7 - 3) * 10 / 3
        {1, 7, 10, 3},    {44, 60, -100, -53},                                    // truncated toward zero, not down
        {0, 1, 5, 0}, // a period below 2 has no slope to divide by
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils_TriangleWave(c.t, c.period, c.amplitude), c.expected)
            << c.t << " " << c.period << " " << c.amplitude;
}

TEST(UtilsMisc, StrNEqualNoCase)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
        bool expected;
    };
    // A count of 0 or below sets no limit and compares to the terminators, which is why "abc" and
    // "abd" differ at 0 but match at 2. A count longer than the strings stops at their end. Null
    // equals only null. The last two pairs are 0x20 apart, as upper and lower case letters are, so
    // folding by that bit alone would wrongly match them.
    const Case cases[] = {
        {"Garage", "GARAGE2", 6, true},
        {"Garage", "GARAGE2", 7, false},
        {"ab", "ab", 10, true},
        {nullptr, nullptr, 3, true},
        {nullptr, "a", 3, false},
        {"a", nullptr, 3, false},
        {"abc", "ABC", 0, true},
        {"abc", "abd", 0, false},
        {"abc", "abd", 2, true},
        {"abc", "ab", -1, false},
        {"", "", 5, true},
        {"[", "{", 1, false}, // only A-Z fold
        {"@", "`", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils_StrNEqualNoCase(c.a, c.b, c.n), c.expected)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null") << " " << c.n;
}

TEST(UtilsMisc, LightListReplacesTheFirstLowerPriorityOnceFull)
{
    Utils_ClearLights();
    const CVector p{1, 2, 3};
    Utils_AddLight(&p, 10, 11, 12, 3);
    Utils_AddLight(&p, 20, 21, 22, 7);
    Utils_AddLight(&p, 30, 31, 32, 1);
    ASSERT_EQ(Utils_LightCount, 3);
    // The slots are read afresh at each call, so one lambda serves after each step.
    auto priorities = [] {
        return std::vector<int>{Utils_Lights[0].mPriority, Utils_Lights[1].mPriority, Utils_Lights[2].mPriority};
    };
    struct Step {
        int priority;
        std::vector<int> after;
    };
    // The search takes the first slot with a lower priority, not the lowest: 5 replaces the 3 in
    // slot 0 although slot 2 holds a 1. Later 8 replaces the 5 in slot 0 and leaves the lower 2
    // alone. The rows depend on each other and must stay in this order.
    const Step steps[] = {
        {5, {5, 7, 1}},                 // first slot below 5
        {2, {5, 7, 2}}, {2, {5, 7, 2}}, // equal priority replaces nothing
        {1, {5, 7, 2}}, {8, {8, 7, 2}},
    };
    for (const Step& s : steps) {
        Utils_AddLight(&p, s.priority, 0, 0, s.priority);
        EXPECT_EQ(priorities(), s.after) << s.priority;
        EXPECT_EQ(Utils_LightCount, 3);
    }
    // The first value passed in a step is its priority, so 8 shows that the whole light was
    // replaced and not just its priority. Slot 1 was not replaced and still has the values of the
    // second light.
    EXPECT_EQ(Utils_Lights[0].mP1, 8);
    EXPECT_EQ(Utils_Lights[1].mP1, 20);
    EXPECT_EQ(Utils_Lights[1].mP3, 22);
    EXPECT_EQ(Utils_Lights[1].mPos.vz, 3);

    Utils_ClearLights();
    EXPECT_EQ(Utils_LightCount, 0);
    const CVector q{4, 5, 6};
    Utils_AddLight(&q, 1, 2, 3, 0);
    EXPECT_EQ(Utils_LightCount, 1);
    EXPECT_EQ(Utils_Lights[0].mPos.vx, 4);
}

} // namespace

namespace {
// A clock that moves 1/60 s on every read, as the headless backend's does.
struct SteppedClockBackend : plat::HeadlessBackend {
    // A loop that waits on this clock ends without real time passing, since the loop's own reads
    // move it on by 16667 microseconds, about one vblank.
    uint64_t ProcessClockMicros() override { return now += 16667; }
    uint64_t now = 0;
};
} // namespace

TEST(UtilsWait, WaitVblanksEndsOnTheClockFallback)
{
    ResetScope reset;
    SteppedClockBackend stepped;
    // The backend is a local object, so it has to be uninstalled before the test returns or the
    // platform layer would be left pointing at a dead object.
    plat::InstallBackend(stepped);
    SimVblank();
    const uint32_t start = Vblanks.load();
    // The test raises no vblank while the wait runs, so the five blanks come from the stepped
    // clock. The return value is the count the wait ended on; a wait for 0 returns the present
    // count at once.
    EXPECT_EQ(Utils_WaitVblanks(5), start + 5);
    EXPECT_GE(Vblanks.load(), start + 5);
    EXPECT_EQ(Utils_WaitVblanks(0), Vblanks.load());
    plat::UninstallBackend();
}

namespace {

int gServiceRuns = 0;
void countService() { ++gServiceRuns; }

TEST(UtilsWait, VblankCallbackCountsBlanksRunsTheServiceAndTheFlash)
{
    SBaseServices services;
    services.displayService = countService;
    Base_InstallServices(services);
    gServiceRuns = 0;
    Utils_VblankFlash = {};
    // Earlier tests may have moved both counters, so the checks are made relative to their present
    // values.
    const uint32_t v0 = Vblanks.load();
    const int32_t g0 = GameVblanks.load();

    Utils_VblankCallback();
    EXPECT_EQ(Vblanks.load(), v0 + 1);
    EXPECT_EQ(GameVblanks.load(), g0 + 1);
    EXPECT_EQ(gServiceRuns, 1);

    // Game time stands still while paused or frozen; all time goes on.
    for (auto* flag : {&GPaused, &GFrozen}) {
        // The flags are raised one at a time, so either of them alone has to hold game time. Two
        // callbacks run here, which takes the total to v0 + 3 while game time stays at g0 + 1.
        flag->store(1);
        Utils_VblankCallback();
        flag->store(0);
    }
    EXPECT_EQ(Vblanks.load(), v0 + 3);
    EXPECT_EQ(GameVblanks.load(), g0 + 1);

    // The flash counts down only while enabled, and stops at 0.
    Utils_VblankFlash = {3, 0, 2};
    Utils_VblankCallback();
    EXPECT_EQ(Utils_VblankFlash.mCount, 3);
    EXPECT_EQ(Utils_VblankFlash.mSoundCount, 2);
    Utils_VblankFlash.mEnabled = 1;
    // The two counters run out separately: the sound count reaches 0 on the second blank while the
    // flash still has one to go. The fourth blank checks that neither goes below 0.
    const int32_t expectCount[] = {2, 1, 0, 0};
    const int32_t expectSound[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        Utils_VblankCallback();
        EXPECT_EQ(Utils_VblankFlash.mCount, expectCount[i]) << i;
        EXPECT_EQ(Utils_VblankFlash.mSoundCount, expectSound[i]) << i;
    }
    // The service ran on every callback, whether paused, frozen or flashing: 1 + 2 + 1 + 4 = 8.
    EXPECT_EQ(gServiceRuns, 8);
    Utils_VblankFlash = {};
    // Empty services replace the counting one, so later tests do not run this function from their
    // vblanks.
    Base_InstallServices({});
}

} // namespace

namespace {

constexpr int kOne = 4096;

TEST(UtilsGeometry, WholeUnitRotationEaseAndAngleAtAPoint)
{
    // Whole units in, 20.12 out: a quarter turn takes +x to -z.
    const CVector x(10 * kOne + 123, 7, 0);
    CVector r;
    Utils_RotateYWhole(&r, &x, 1024);
    // The x of 10 units and 123 parts counts as 10, and the product with a sine or cosine in
    // 4096ths is left unshifted, so the result regains its 12 fraction bits. The y is copied as it
    // is.
    EXPECT_EQ(r.vx, 10 * rcos(1024));
    EXPECT_EQ(r.vy, 7);
    EXPECT_EQ(r.vz, -10 * rsin(1024));
    Utils_RotateYWhole(&r, &x, 0);
    EXPECT_EQ(r.vx, 10 * kOne) << "the fraction is dropped before the product";

    // The weight is the squared sine in 4096ths, which leaves from at angle 0 and reaches to at
    // 1024. At 512 it is 2896 * 2896 >> 12 = 2047, and 100 * 2047 >> 12 = 49 takes -50 to -1, just
    // short of the middle. The INT32_MAX row needs a 64-bit product.
    struct {
        int from, to, angle, expected;
    } ease[] = {
        {100, 200, 0, 100},
        {100, 200, 1024, 100 + (100 * ((rsin(1024) * rsin(1024)) >> 12) >> 12)},
        {-50, 50, 512, -50 + (100 * ((rsin(512) * rsin(512)) >> 12) >> 12)},
        {0, INT32_MAX, 1024, int((int64_t(INT32_MAX) * ((rsin(1024) * rsin(1024)) >> 12)) >> 12)},
    };
    for (const auto& e : ease)
        EXPECT_EQ(Utils_EaseInt(e.from, e.to, e.angle), e.expected) << e.angle;
    CVector from(0, 4096, -4096), to(4096, 4096, 4096), out;
    Utils_EaseVector(&out, &from, &to, 0);
    EXPECT_EQ(out, from);

    // The angle is measured at the middle argument, so the arms are taken relative to this point.
    // It is off the origin to catch a missing subtraction.
    const CVector at(kOne, kOne, kOne);
    const CVector alongX(11 * kOne, kOne, kOne), alongZ(kOne, kOne, 21 * kOne), back(-9 * kOne, kOne, kOne);
    const CVector far(50000 * kOne, kOne, kOne);
    EXPECT_EQ(Utils_CosAngleAt(&alongX, &at, &alongZ), 0);
    EXPECT_EQ(Utils_CosAngleAt(&alongX, &at, &back), -4096);
    EXPECT_EQ(Utils_CosAngleAt(&alongX, &at, &alongX), 4096);
    // 10000 lies outside the cosine's range of -4096..4096, so a caller can tell "no answer" from
    // a real cosine. It comes back for an arm that is too long as well as for one of no length.
    EXPECT_EQ(Utils_CosAngleAt(&far, &at, &alongX), 10000);
    EXPECT_EQ(Utils_CosAngleAt(&at, &at, &alongX), 10000) << "no angle at a point with itself";
}

TEST(UtilsMisc, StringCopyAndShuffleKeepEveryValue)
{
    char buf[8];
    EXPECT_EQ(Utils_StrCpy(buf, "garage"), buf);
    EXPECT_STREQ(buf, "garage");

    // Ten different values are used so that the sorted copy shows a lost or doubled entry. The
    // check says nothing about the order the shuffle produces.
    int16_t v[10];
    for (int i = 0; i < 10; ++i)
        v[i] = int16_t(i * 3);
    Utils_SeedRandom(312921176);
    Utils_Shuffle(v, 10);
    std::vector<int16_t> sorted(v, v + 10);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sorted[size_t(i)], i * 3);
    Utils_Shuffle(v, 0); // nothing to do
}

} // namespace
