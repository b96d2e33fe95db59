// Co-processor known answers: small ones by hand, the rest from
// maths_expected.py beside this file.
#include "runtime/gte.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The registers are globals shared by all the operations, so each test starts from a reset. An
// operation leaves its full 32-bit result in _gte_reg_lv (MAC) and a copy clamped to 16 bits in
// _gte_reg_sv (IR), which the two expect helpers read.
class Gte : public ::testing::Test {
protected:
    void SetUp() override { GTE_ResetRegisters(); }

    static void setMatrix(MATRIX& reg, const int16_t (&m)[3][3])
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                reg.m[r][c] = m[r][c];
    }
    // Matrix entries are fixed point with 12 fraction bits, so 4096 is 1.0.
    static void identityRT() { setMatrix(_gte_reg_rotm, {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}); }
    static void expectMac(int a, int b, int c)
    {
        EXPECT_EQ(_gte_reg_lv.vx, a);
        EXPECT_EQ(_gte_reg_lv.vy, b);
        EXPECT_EQ(_gte_reg_lv.vz, c);
    }
    static void expectIr(int a, int b, int c)
    {
        EXPECT_EQ(_gte_reg_sv.vx, a);
        EXPECT_EQ(_gte_reg_sv.vy, b);
        EXPECT_EQ(_gte_reg_sv.vz, c);
    }
    static int sx(uint32_t xy) { return static_cast<int16_t>(xy & 0xFFFF); }
    static int sy(uint32_t xy) { return static_cast<int16_t>(xy >> 16); }
    // Packs a screen point with x in the low half and y in the high half. Going through uint16_t
    // keeps the sign bits of a negative x out of y; sx and sy restore the signs.
    static uint32_t xy(int x, int y)
    {
        return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    }
};

TEST_F(Gte, SaturationKeepsMacAndClampsIr)
{
    identityRT();
    // The sf0 forms skip the shift by 12, so 10 * 4096 stays 40960. MAC keeps that value, while IR
    // stops at 32767.
    _gte_reg_sv = SVECTOR{10, -10, 1, 0};
    gte_rtir_sf0();
    expectMac(40960, -40960, 4096);
    expectIr(32767, -32768, 4096);

    _gte_reg_sv = SVECTOR{-200, 100, 0, 0};
    gte_sqr0();
    expectMac(40000, 10000, 0);
    expectIr(32767, 10000, 0);

    // The _lm1 forms clamp at 0 instead of -32768.
    setMatrix(_gte_reg_litcm, {{-4096, 0, 0}, {0, 4096, 0}, {0, 0, 8192}});
    // Here the products are shifted: 8192 * 20000 / 4096 = 40000, which again passes the limit of
    // IR.
    _gte_reg_v0 = SVECTOR{100, -100, 20000, 0};
    gte_lcv0();
    expectMac(-100, -100, 40000);
    expectIr(-100, -100, 32767);
    gte_lcv0_lm1();
    expectIr(0, 0, 32767);
}

TEST_F(Gte, MatrixSumsWrapAt32Bits)
{
    // Three products of 2^30 sum past 2^31 and wrap to -2^30.
    setMatrix(_gte_reg_rotm, {{-32768, -32768, -32768}, {-32768, -32768, -32768}, {-32768, -32768, -32768}});
    _gte_reg_v0 = SVECTOR{-32768, -32768, -32768, 0};
    gte_rtv0_sf0();
    expectMac(-1073741824, -1073741824, -1073741824);
    expectIr(-32768, -32768, -32768);
    // The shift comes after the wrap: -2^30 / 4096 = -262144. A wider sum would have come out
    // positive.
    gte_rtv0();
    expectMac(-262144, -262144, -262144);
}

TEST_F(Gte, MatrixVectorOperationsTable)
{
    const int16_t m[3][3] = {{1000, -2000, 3000}, {-4000, 5000, -6000}, {7000, 8000, -9000}};
    setMatrix(_gte_reg_rotm, m);
    _gte_reg_tr = VECTOR{1, -2, 100000, 0};
    // First row: 1000 * 123 + 2000 * 456 + 3000 * 789 = 3402000, shifted to 830, plus the
    // translation 1 gives 831. Shifts round down: the second row's -7506000 becomes -1833, and -2
    // more makes -1835.
    _gte_reg_v0 = SVECTOR{123, -456, 789, 0};
    gte_rt();
    expectMac(831, -1835, 97585);
    expectIr(831, -1835, 32767);
    gte_rtv0tr();
    expectMac(831, -1835, 97585);

    // The same row maths through the other matrices and inputs.
    setMatrix(_gte_reg_litsm, m);
    _gte_reg_sv = SVECTOR{3, -4, 5, 0};
    gte_llir_sf0();
    expectMac(26000, -62000, -56000);
    expectIr(26000, -32768, -32768);

    _gte_reg_bk = VECTOR{1, -2, 100000, 0};
    _gte_reg_sv = SVECTOR{123, -456, 789, 0};
    gte_llirbk();
    expectMac(831, -1835, 97585);

    setMatrix(_gte_reg_litcm, m);
    _gte_reg_sv = SVECTOR{123, -456, 789, 0};
    gte_lcirtr();
    expectMac(831, -1835, 97585);

    // V1 and V2 forms read their own register.
    _gte_reg_v1 = SVECTOR{123, -456, 789, 0};
    _gte_reg_v2 = SVECTOR{123, -456, 789, 0};
    gte_rtv1();
    expectMac(830, -1833, -2415);
    // IR is cleared so that a form reading it in place of V2 would produce zeros.
    _gte_reg_sv = SVECTOR{};
    gte_rtv2();
    expectMac(830, -1833, -2415);
    gte_llv1bk();
    expectMac(831, -1835, 97585);
    gte_llv2bk();
    expectMac(831, -1835, 97585);
}

TEST_F(Gte, InterpolationAndColourWrite)
{
    _gte_reg_rgb0.cd = 0x2C;
    _gte_reg_rgb2.cd = 0x3C;
    _gte_reg_dp = 2048;
    // Each component is scaled by dp / 4096, here one half, and the colour is MAC / 16 held to
    // 0..255: 2048 gives 128, -2048 gives 0 and 50 gives 3. All three colour registers receive it.
    _gte_reg_sv = SVECTOR{4096, -4096, 100, 0};
    gte_gpf12();
    expectIr(2048, -2048, 50);
    for (const CVECTOR* c : {&_gte_reg_rgb0, &_gte_reg_rgb1, &_gte_reg_rgb2}) {
        EXPECT_EQ(c->r, 128);
        EXPECT_EQ(c->g, 0);
        EXPECT_EQ(c->b, 3);
    }
    EXPECT_EQ(_gte_reg_rgb0.cd, 0x2C); // code bytes untouched
    EXPECT_EQ(_gte_reg_rgb2.cd, 0x3C);

    // The gpl forms add the scaled IR to what MAC already holds, so MAC is loaded again before
    // each. Unshifted, 100 + 2048 * 1 = 2148.
    _gte_reg_lv = VECTOR{100, 200, -300, 0};
    _gte_reg_dp = 2048;
    _gte_reg_sv = SVECTOR{1, -2, 3, 0};
    gte_gpl0();
    expectMac(2148, -3896, 5844);
    EXPECT_EQ(_gte_reg_rgb1.r, 134); // 2148 >> 4

    _gte_reg_lv = VECTOR{100, 200, -300, 0};
    _gte_reg_dp = 3000;
    // The shift rounds down for both signs: 3000 * 4000 / 4096 is 2929 and its negative is -2930,
    // giving 100 + 2929 = 3029 and 200 - 2930 = -2730.
    _gte_reg_sv = SVECTOR{4000, -4000, 7, 0};
    gte_gpl12();
    expectMac(3029, -2730, -295);

    // Colour channels clamp at 255.
    _gte_reg_dp = 4096;
    _gte_reg_sv = SVECTOR{5000, 4095, 16, 0};
    gte_gpf12();
    EXPECT_EQ(_gte_reg_rgb2.r, 255);
    EXPECT_EQ(_gte_reg_rgb2.g, 255);
    EXPECT_EQ(_gte_reg_rgb2.b, 1);
}

// One point with its camera settings and the expected results. The single and triple transforms
// agree on depth and y, and x differs only at the low clamp, -1024 against -1023.
struct ProjectCase {
    SVECTOR v;
    VECTOR tr;
    int h, ofx, ofy;
    int z;       // Z slot
    int x, y;    // gte_rtps
    int xTriple; // x from gte_rtpt where it differs
};

TEST_F(Gte, PerspectiveTransformTable)
{
    // The scale is h * 4096 / z, rounded down. First row: 256 * 4096 / 500 = 2097, so x = 160 +
    // (100 * 2097 >> 12) = 211 and y = 120 - 26 = 94. Fifth row: the scale is 4096000, and 32767
    // times that wraps to 1069645824; shifted it is 261144, whose low 16 bits read as -1000, and
    // 256 - 1000 = -744.
    const ProjectCase cases[] = {
        {{100, -50, 500, 0}, {0, 0, 0, 0}, 256, 160, 120, 500, 211, 94, 211},      // floor on negative y
        {{-2000, 0, 1000, 0}, {0, 0, 0, 0}, 1000, 0, 0, 1000, -1024, 0, -1023},    // clamp differs
        {{2000, 3000, 1000, 0}, {0, 0, 0, 0}, 1000, 0, 0, 1000, 1023, 1023, 1023}, // high clamp, both forms
        {{30000, 0, 30000, 0}, {0, 0, 50000, 0}, 1000, 0, 0, 65535, 454, 0, 454},  // depth clamps, divides by 65535
        {{32767, -32768, 1, 0}, {0, 0, 0, 0}, 1000, 256, 120, 1, -744, 120, -744}, // products wrap, then narrow
        {{10, 10, -5, 0}, {0, 0, 0, 0}, 1000, 0, 0, 0, 0, 0, 0},                   // behind: nothing
        {{10, 10, 0, 0}, {0, 0, 0, 0}, 1000, 0, 0, 0, 0, 0, 0},
    };
    for (const ProjectCase& c : cases) {
        SCOPED_TRACE(c.v.vx);
        GTE_ResetRegisters();
        identityRT();
        _gte_reg_tr = c.tr;
        _gte_reg_screen = c.h;
        _gte_reg_off = VECTOR{c.ofx, c.ofy, 0, 0};
        // Marker values show which slots are written: a single transform fills the last point and
        // clears the other two, and a point at or behind the viewer writes zeros instead of
        // leaving the markers.
        _gte_reg_sxy0 = _gte_reg_sxy1 = _gte_reg_sxy2 = 0xDEADBEEF;
        _gte_reg_sz3 = 777;
        _gte_reg_v0 = c.v;
        gte_rtps();
        EXPECT_EQ(_gte_reg_sz3, c.z);
        EXPECT_EQ(_gte_reg_sxy2, xy(c.x, c.y));
        EXPECT_EQ(_gte_reg_sxy0, 0u); // the FIFO is cleared, not shifted
        EXPECT_EQ(_gte_reg_sxy1, 0u);

        _gte_reg_v0 = _gte_reg_v1 = _gte_reg_v2 = c.v;
        gte_rtpt();
        for (uint32_t r : {_gte_reg_sxy0, _gte_reg_sxy1, _gte_reg_sxy2})
            EXPECT_EQ(r, xy(c.xTriple, c.y));
        EXPECT_EQ(_gte_reg_sz0, c.z);
        EXPECT_EQ(_gte_reg_sz2, c.z);
        // The triple form puts its depths in slots 0 to 2 and clears slot 3, which still held the
        // depth from the single transform.
        EXPECT_EQ(_gte_reg_sz3, 0);
    }
}

TEST_F(Gte, TripleTransformKeepsOrderAndLeavesV2)
{
    identityRT();
    _gte_reg_screen = 256;
    _gte_reg_off = VECTOR{160, 120, 0, 0};
    _gte_reg_v0 = SVECTOR{100, -50, 500, 0};
    _gte_reg_v1 = SVECTOR{-2000, 0, 1000, 0};
    // V2 lies behind the viewer, so its point and depth become 0, but MAC and IR still end up with
    // its transformed coordinates.
    _gte_reg_v2 = SVECTOR{0, 0, -1, 0};
    _gte_reg_sz3 = 55;
    gte_rtpt();
    EXPECT_EQ(sx(_gte_reg_sxy0), 211);
    EXPECT_EQ(sy(_gte_reg_sxy0), 94);
    // f = 256 * 4096 / 1000 = 1048; x = 160 + (-2000 * 1048 >> 12) = 160 - 512
    EXPECT_EQ(sx(_gte_reg_sxy1), -352);
    EXPECT_EQ(_gte_reg_sxy2, 0u);
    EXPECT_EQ(_gte_reg_sz0, 500);
    EXPECT_EQ(_gte_reg_sz1, 1000);
    EXPECT_EQ(_gte_reg_sz2, 0);
    EXPECT_EQ(_gte_reg_sz3, 0);
    expectMac(0, 0, -1);
    expectIr(0, 0, -1);
}

TEST_F(Gte, NormalClipAverageZAndLeadingBits)
{
    // The result is twice the signed area of the triangle: 10 * 10 = 100. Swapping two corners
    // turns it negative, and the third triangle needs its negative coordinates sign-extended.
    _gte_reg_sxy0 = xy(0, 0);
    _gte_reg_sxy1 = xy(10, 0);
    _gte_reg_sxy2 = xy(0, 10);
    gte_nclip();
    EXPECT_EQ(_gte_reg_mac0, 100);
    EXPECT_EQ(_gte_reg_opz, 100);
    _gte_reg_sxy1 = xy(0, 10);
    _gte_reg_sxy2 = xy(10, 0);
    gte_nclip();
    EXPECT_EQ(_gte_reg_opz, -100);
    _gte_reg_sxy0 = xy(-5, -5);
    _gte_reg_sxy1 = xy(5, -5);
    _gte_reg_sxy2 = xy(0, 5);
    gte_nclip();
    EXPECT_EQ(_gte_reg_mac0, 100);

    // The average is the sum of four depths divided by 16 and rounded down: 16 gives 1 and 15
    // gives 0. Four times 65535 is 262140, so the sum needs more than 16 bits, and it gives 16383.
    struct {
        uint16_t z[4];
        int otz;
    } avg[] = {{{1, 2, 3, 10}, 1}, {{15, 0, 0, 0}, 0}, {{65535, 65535, 65535, 65535}, 16383}};
    for (const auto& a : avg) {
        _gte_reg_sz0 = a.z[0];
        _gte_reg_sz1 = a.z[1];
        _gte_reg_sz2 = a.z[2];
        _gte_reg_sz3 = a.z[3];
        gte_avsz4();
        EXPECT_EQ(_gte_reg_otz, a.otz);
        EXPECT_EQ(_gte_reg_mac0, a.otz);
    }

    // Counts the leading bits that equal the sign bit, the sign included. So -1 and 0 both give
    // 32, 1 gives 31, and INT_MIN gives 1.
    struct {
        int32_t v;
        int lzc;
    } lz[] = {{-1, 32},     {1, 31},          {1 << 30, 1}, {-2, 31}, {INT_MIN, 1},
              {INT_MAX, 1}, {0x0000FFFF, 16}, {-65536, 16}, {0, 32}};
    for (const auto& l : lz) {
        gte_ldlzc(l.v);
        EXPECT_EQ(_gte_reg_lzc, l.lzc) << l.v;
    }
}

TEST_F(Gte, OuterProductOfDiagonalAndIr)
{
    setMatrix(_gte_reg_rotm, {{4096, 7, 7}, {7, 0, 7}, {7, 7, 0}}); // only the diagonal counts
    _gte_reg_sv = SVECTOR{0, 4096, 0, 0};
    gte_op12(); // x cross y = z
    expectMac(0, 0, 4096);
    expectIr(0, 0, 4096);
    // The first product overwrote IR, so it is loaded again. Without the shift 4096 * 4096 =
    // 16777216 stays in MAC and IR is clamped.
    _gte_reg_sv = SVECTOR{0, 4096, 0, 0};
    gte_op0();
    expectMac(0, 0, 16777216);
    expectIr(0, 0, 32767);

    setMatrix(_gte_reg_rotm, {{100, 0, 0}, {0, 200, 0}, {0, 0, -300}});
    _gte_reg_sv = SVECTOR{1, 2, 3, 0};
    gte_op0();
    // (200*3 - -300*2, -300*1 - 100*3, 100*2 - 200*1)
    expectMac(1200, -600, 0);
}

TEST_F(Gte, MvmvaDispatch)
{
    setMatrix(_gte_reg_rotm, {{8192, 0, 0}, {0, 4096, 0}, {0, 0, 4096}});
    _gte_reg_v0 = SVECTOR{3, 4, 5, 0};
    _gte_reg_tr = VECTOR{1000, 1000, 1000, 0};
    gte_mvmva(1, 2, 1, 2, 1); // sf 1: rtv0 whatever else, no translation
    expectMac(6, 4, 5);
    gte_mvmva(0, 0, 0, 0, 0);
    expectMac(24576, 16384, 20480);
    _gte_reg_sv = SVECTOR{-1, 2, 10, 0};
    // A third argument of 3 multiplies IR instead of V0: -1 * 8192, 2 * 4096 and 10 * 4096. The
    // values 1 and 2 below leave MAC and IR as this call set them.
    gte_mvmva(0, 0, 3, 0, 0);
    expectMac(-8192, 8192, 40960);
    expectIr(-8192, 8192, 32767);
    gte_mvmva(0, 0, 1, 0, 0); // does nothing
    gte_mvmva(0, 0, 2, 0, 0);
    expectMac(-8192, 8192, 40960);
    expectIr(-8192, 8192, 32767);
}

TEST_F(Gte, ShorthandsNarrowAndComposites)
{
    // 70000 does not fit 16 bits: V0 keeps 70000 - 65536 = 4464, while MAC takes the whole value.
    const VECTOR lv{70000, -3, 5, 0};
    gte_ldlv0(&lv);
    EXPECT_EQ(_gte_reg_v0.vx, 4464); // low 16 bits of 70000
    gte_ldlvnl(&lv);
    expectMac(70000, -3, 5);
    MATRIX m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}};
    gte_ldclmv(&m, 1);
    expectIr(2, 5, 8);
    gte_SetTransMatrix(&m);
    EXPECT_EQ(_gte_reg_tr.vz, 12);
    gte_SetRotMatrix(&m);
    MATRIX back{};
    gte_ReadRotMatrix(&back);
    EXPECT_EQ(back.m[2][1], 8);
    EXPECT_EQ(back.t[0], 0); // only the 3x3 part moves

    // (4096,0,0) x (0,4096,0) = (0,0,4096)
    const SVECTOR a{4096, 0, 0, 0}, b{0, 4096, 0, 0};
    VECTOR out{};
    gte_OuterProduct12(&a, &b, &out);
    EXPECT_EQ(out.vz, 4096);

    // The left matrix is 2.0 on the diagonal, so each entry of m doubles.
    MATRIX twice{{{8192, 0, 0}, {0, 8192, 0}, {0, 0, 8192}}, {}};
    MATRIX r{};
    gte_MulMatrix0(&twice, &m, &r);
    EXPECT_EQ(r.m[0][0], 2);
    EXPECT_EQ(r.m[2][2], 18);
}

} // namespace
