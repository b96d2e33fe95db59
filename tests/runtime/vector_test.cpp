// Known answers worked out by hand from the fixed-point rules; the few larger
// ones come from maths_expected.py beside this file.
#include "runtime/vector.h"

#include <gtest/gtest.h>

#include <climits>

#include "runtime/gte.h"

namespace {

// Plain ints, so one row type serves both vector classes and the expected numbers never pass
// through the constructors under test.
struct V3 {
    int x, y, z;
};

void expectVec(const CVector& v, V3 e)
{
    EXPECT_EQ(v.vx, e.x);
    EXPECT_EQ(v.vy, e.y);
    EXPECT_EQ(v.vz, e.z);
}

void expectSVec(const CSVector& v, V3 e)
{
    EXPECT_EQ(v.vx, e.x);
    EXPECT_EQ(v.vy, e.y);
    EXPECT_EQ(v.vz, e.z);
}

TEST(Vector, DefaultConstructionIsZero)
{
    CVector v;
    CSVector s;
    CFriction f;
    expectVec(v, {0, 0, 0});
    expectSVec(s, {0, 0, 0});
    EXPECT_EQ(f.vx + f.vy + f.vz, 0);
}

TEST(Vector, LengthUsesWrappedWholeParts)
{
    struct Case {
        V3 v;
        // The expected length is in whole units, rounded down: two sides of 30000 sum to
        // 1,800,000,000, which still fits 31 bits, and the root 42426.4 gives 42426.
        int length;
    } cases[] = {
        {{3 * 4096, 4 * 4096, 0}, 5},
        {{-1, 0, 0}, 1},   // whole part of -1 is -1
        {{4095, 0, 0}, 0}, // under one unit
        {{-3 * 4096, 0, -4 * 4096}, 5},
        {{30000 * 4096, 30000 * 4096, 0}, 42426},
        {{32767 * 4096, 32767 * 4096, 32767 * 4096}, 0}, // squares sum past 2^31 - 1
        {{65539 * 4096, 4 * 4096, 0}, 5},                // whole part 65539 is taken as 3
        {{40000 * 4096, 0, 0}, 25536},                   // 40000 is -25536 as 16 bits
    };
    for (const Case& c : cases) {
        CVector v(c.v.x, c.v.y, c.v.z);
        EXPECT_EQ(v.Length(), c.length) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(Vector, LengthSquaredAndRegistersLeftBehind)
{
    // The y part is -16379, which a shift by 12 takes down to -4. Division would give -3 and a sum
    // of 162, so the extra 5 tells the two roundings apart.
    CVector v(3 * 4096, -4 * 4096 + 5, 12 * 4096);
    // whole parts 3, -4, 12
    EXPECT_EQ(v.LengthSquared(), 169);
    // The register checks below read globals left by this call. Keep them directly after it, as
    // another vector operation in between could overwrite them.
    EXPECT_EQ(v.Length(), 13);
    EXPECT_EQ(_gte_reg_sv.vx, 9);
    EXPECT_EQ(_gte_reg_sv.vy, 16);
    EXPECT_EQ(_gte_reg_sv.vz, 144);
    EXPECT_EQ(_gte_reg_lv.vx, 9);
    EXPECT_EQ(_gte_reg_lv.vy, 16);
    EXPECT_EQ(_gte_reg_lv.vz, 144);

    // The same vector gives 0 from Length in the table above, while LengthSquared hands back the
    // wrapped negative sum as it is: 3221028867 less 2^32.
    CVector big(32767 * 4096, 32767 * 4096, 32767 * 4096);
    EXPECT_EQ(big.LengthSquared(), -1073938429); // 3 * 32767^2 wrapped
}

TEST(Vector, Normalize)
{
    struct Case {
        V3 in, out;
    } cases[] = {
        {{3 * 4096, 4 * 4096, 0}, {2457, 3276, 0}},
        {{-3 * 4096, 0, 4 * 4096}, {-2457, 0, 3276}}, // truncates toward zero
        {{0, 0, 0}, {0, 0, 0}},
        {{100, -200, 4095}, {100, -200, 4095}}, // length 0: unchanged
    };
    // The results match each raw component divided by the whole-unit length: 12288 / 5 is 2457.6,
    // cut to 2457, so 4096 stands for one. In the last row -200 has whole part -1, which by the
    // Length table makes a length of 1, and dividing by that changes nothing.
    for (const Case& c : cases) {
        CVector v(c.in.x, c.in.y, c.in.z);
        v.Normalize();
        expectVec(v, c.out);
    }
}

TEST(Vector, KillSmallBounds)
{
    // Each component is judged alone and the bound is inclusive: half a unit, 2048, goes to 0 in
    // both signs and 2049 stays.
    CVector v(2048, -2048, 2049);
    v.KillSmall();
    expectVec(v, {0, 0, 2049});
    CVector w(-2049, 1, 0);
    w.KillSmall();
    expectVec(w, {-2049, 0, 0});

    // The 16-bit vector has a far tighter bound: 1 and -1 go to 0, and 2 already stays.
    CSVector s(1, -1, 2);
    s.KillSmall();
    expectSVec(s, {0, 0, 2});
    CSVector t(-2, 0, 5);
    t.KillSmall();
    expectSVec(t, {-2, 0, 5});
}

TEST(Vector, FrictionDecaySequences)
{
    // Count 2: positives below 4 never decay, negatives creep to 0.
    CVector v(4, 3, -3);
    // The expected values follow v - (v >> count). With count 2, 4 loses 1 and becomes 3, then 3
    // >> 2 is 0 and nothing more is lost; -3 >> 2 is -1, so a negative value moves up by 1 each
    // time until it reaches 0.
    const CFriction f(2, 2, 2);
    v %= f;
    expectVec(v, {3, 3, -2});
    v %= f;
    expectVec(v, {3, 3, -1});
    v %= f;
    expectVec(v, {3, 3, 0});

    // Count 0 zeroes, 1 halves (rounding toward minus infinity on the shift).
    CVector w(1000, -7, 7);
    w %= CFriction(0, 1, 1);
    expectVec(w, {0, -3, 4});

    CSVector s(4, 3, -3);
    s %= f;
    expectSVec(s, {3, 3, -2});
    CSVector big(-32768, 32767, 100);
    // Count 31 shows that shifts past 16 bits work on short components: 100 >> 31 is 0, so 100 is
    // kept. Halving 32767 takes off 16383 and leaves 16384.
    big %= CFriction(1, 1, 31);
    expectSVec(big, {-16384, 16384, 100});
}

TEST(Vector, DivisionTruncatesShiftRounds)
{
    // The same inputs go through division and shift to show where they part. -4095 divided by
    // -4096 is 0, but shifted by 12 it is -1; values that divide evenly, such as -8 by 2, agree.
    CVector a(-4095, 4095, 8192);
    a /= -4096;
    expectVec(a, {0, 0, -2});
    CVector b(-4095, 4095, 8192);
    b >>= 12;
    expectVec(b, {-1, 0, 2});
    expectVec(CVector(-7, 7, -8) / 2, {-3, 3, -4});
    expectVec(CVector(-7, 7, -8) >> 1, {-4, 3, -4});
}

TEST(Vector, ArithmeticWrapsAt32Bits)
{
    // Signed overflow is undefined for plain int in C++, so these results hold only if the
    // operators wrap on purpose, for example through unsigned arithmetic.
    expectVec(CVector(INT_MAX, INT_MIN, 5) + CVector(1, -1, 0), {INT_MIN, INT_MAX, 5});
    expectVec(CVector(INT_MIN, 0, 0) - CVector(1, 0, 0), {INT_MAX, 0, 0});
    expectVec(CVector(0x40000000, -0x40000000, 3) * 4, {0, 0, 12});
    expectVec(3 * CVector(0x40000000, 1, -1), {-0x40000000, 3, -3});
    expectVec(CVector(1, -1, 0x12345678) << 31, {INT_MIN, INT_MIN, 0});
    expectVec(-CVector(INT_MIN, 1, -1), {INT_MIN, -1, 1});
    // INT_MIN / -1 does not fit an int, and the x86 divide instruction traps on it, so a plain
    // division in the operator could end the test run instead of giving INT_MIN.
    expectVec(CVector(INT_MIN, 6, -6) / -1, {INT_MIN, -6, 6});
    CVector c(1, 2, 3);
    c += CVector(10, 20, 30);
    c -= CVector(1, 1, 1);
    c *= -2;
    expectVec(c, {-20, -42, -64});
    c <<= 2;
    expectVec(c, {-80, -168, -256});
    EXPECT_TRUE(c == CVector(-80, -168, -256));
    EXPECT_TRUE(c != CVector(-80, -168, -255));
}

TEST(SVector, MaskAndAngleDifference)
{
    // Mask keeps the low 12 bits, so an angle lands in 0 to 4095: -1 becomes 4095 and 5000 becomes
    // 904.
    CSVector m(-1, 4096, 5000);
    m.Mask();
    expectSVec(m, {4095, 0, 904});

    struct Case {
        V3 a, b, d;
    } cases[] = {
        {{10, 4090, 2048}, {4090, 10, 0}, {16, -16, 2048}},
        {{0, 0, 2049}, {2048, 2049, 0}, {-2048, 2047, -2047}}, // -2048 stays, -2049 and 2049 wrap
        {{4095, 0, 1000}, {0, 4095, 1000}, {-1, 1, 0}},
        {{-32768, 32767, 0}, {32767, -32768, 0}, {1, -1, 0}}, // difference kept to 16 bits first
    };
    // AngSub gives the short way round a 4096-step turn: 10 - 4090 is -4080, and one turn added
    // makes 16. Exactly half a turn keeps its sign, as 2048 and -2048 both show.
    for (const Case& c : cases) {
        CSVector a(c.a.x, c.a.y, c.a.z), b(c.b.x, c.b.y, c.b.z);
        expectSVec(a.AngSub(b), c.d);
    }
}

TEST(SVector, ArithmeticKeeps16Bits)
{
    expectSVec(CSVector(32767, -32768, 1) + CSVector(1, -1, 1), {-32768, 32767, 2});
    expectSVec(CSVector(-32768, 0, 5) - CSVector(1, 1, 6), {32767, -1, -1});
    expectSVec(CSVector(300, -300, 2) * 300, {24464, -24464, 600}); // 90000 -> 24464
    expectSVec(2 * CSVector(16384, 3, -3), {-32768, 6, -6});
    expectSVec(CSVector(-32768, -7, 7) / -1, {-32768, 7, -7}); // 32768 narrows back
    expectSVec(CSVector(-7, 7, 100) / 2, {-3, 3, 50});
    expectSVec(CSVector(-7, 7, -1) >> 1, {-4, 3, -1});
    // A short is promoted to int before the shift, so a count of 16 is defined: the right shift
    // leaves only copies of the sign, and the left shift below moves every bit out of the 16 kept.
    expectSVec(CSVector(-7, 7, -32768) >> 16, {-1, 0, -1});
    expectSVec(CSVector(1, 3, -1) << 15, {-32768, -32768, -32768});
    expectSVec(CSVector(1, 3, -1) << 16, {0, 0, 0});
    expectSVec(-CSVector(-32768, 5, -5), {-32768, -5, 5});

    CSVector s(100, 200, 300);
    s += CSVector(1, 1, 1);
    s -= CSVector(2, 2, 2);
    s *= 3;
    s /= 2;
    // The first component runs 100, 101, 99, 297, then 148, as halving drops the remainder. The
    // shifts below then lose two low bits for good: 298 >> 2 is 74, and doubled it is 148, not
    // 149.
    expectSVec(s, {148, 298, 448});
    s >>= 2;
    s <<= 1;
    expectSVec(s, {74, 148, 224});
    EXPECT_TRUE(s == CSVector(74, 148, 224));
    EXPECT_TRUE(s != CSVector(74, 148, 225));
}

TEST(SVector, LengthOfRawComponents)
{
    EXPECT_EQ(CSVector(3, -4, 0).Length(), 5);
    EXPECT_EQ(CSVector(3, 4, 12).Length(), 13);
    EXPECT_EQ(CSVector(-32768, -32768, -32768).Length(), 0); // sum wraps negative
    // These read what the Length call just above left: the square 2^30 is kept whole in the long
    // register and capped at 32767 in the short one.
    EXPECT_EQ(_gte_reg_sv.vx, 32767);                        // sqr0 saturates IR
    EXPECT_EQ(_gte_reg_lv.vx, 1073741824);
}

} // namespace
