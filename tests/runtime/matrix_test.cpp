// Trig and matrix known answers; the floating-point ones come from
// maths_expected.py beside this file, the rest are worked by hand.
#include "runtime/matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "runtime/debug.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

using Rows = int[3][3];

void expectRows(const int16_t (&m)[3][3], const Rows& e)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m[r][c], e[r][c]) << "[" << r << "][" << c << "]";
}

// Builds a matrix from int rows so the tables can be written without casts. Entries are narrowed
// to 16 bits; the translation stays 32-bit.
MATRIX withRows(const Rows& e, int32_t tx = 0, int32_t ty = 0, int32_t tz = 0)
{
    MATRIX m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = static_cast<int16_t>(e[r][c]);
    m.t[0] = tx;
    m.t[1] = ty;
    m.t[2] = tz;
    return m;
}

const Rows kIdentity = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};

// A full turn is 4096 units and 1.0 is 4096. Fractions are dropped toward zero: the sine for 100
// is about 625.8 and gives 625, and for -100 it gives -625. Negative angles and angles past a full
// turn wrap.
TEST(Trig, SineAndCosineTable)
{
    struct {
        int a, s, c;
    } table[] = {
        {-512, -2896, 2896},  {-256, -1567, 3784},  {0, 0, 4096},        {256, 1567, 3784},   {512, 2896, 2896},
        {768, 3784, 1567},    {1280, 3784, -1567},  {1536, 2896, -2896}, {1792, 1567, -3784}, {2304, -1567, -3784},
        {2560, -2896, -2896}, {2816, -3784, -1567}, {3328, -3784, 1567}, {3584, -2896, 2896}, {3840, -1567, 3784},
        {4096, 0, 4096},      {4352, 1567, 3784},   {100, 625, 4047},    {-100, -625, 4047},
    };
    for (const auto& t : table) {
        EXPECT_EQ(rsin(t.a), t.s) << t.a;
        EXPECT_EQ(rcos(t.a), t.c) << t.a;
    }
    EXPECT_EQ(rcos(3000), -451);
    EXPECT_EQ(rcos(1024), 0);
    EXPECT_EQ(rcos(4096 + 512), rcos(512));
    // Exact quarter turns may come out one short of 4096 depending on precision.
    EXPECT_TRUE(rsin(1024) == 4095 || rsin(1024) == 4096);
    EXPECT_TRUE(rcos(2048) == -4095 || rcos(2048) == -4096);
}

// Results use the same units and also lose their fraction toward zero: 3 over 4 is about 419.5 and
// gives 419. catan takes a 4.12 ratio, so 2048 means 0.5, and -1 is too small to give any angle.
TEST(Trig, ArcTangents)
{
    struct {
        int y, x, a;
    } atan2s[] = {{1, 0, 1023},    {0, 1, 0},   {-1, 0, -1023},    {0, -1, 2047},
                  {-1, -1, -1535}, {3, 4, 419}, {-300, 1000, -190}};
    for (const auto& t : atan2s)
        EXPECT_EQ(ratan2(t.y, t.x), t.a) << t.y << "," << t.x;
    EXPECT_TRUE(ratan2(1, 1) == 511 || ratan2(1, 1) == 512);

    struct {
        int v, a;
    } atans[] = {{0, 0}, {4096, 511}, {-4096, -511}, {2048, 302}, {100000, 997}, {-1, 0}};
    for (const auto& t : atans)
        EXPECT_EQ(catan(t.v), t.a) << t.v;
}

// Roots round down, and negative input gives 0 instead of failing. 46340 squared is 2147395600, so
// one less drops to 46339. Both functions must agree on all rows.
TEST(Trig, SquareRoots)
{
    struct {
        int x, r;
    } table[] = {{0, 0},
                 {-5, 0},
                 {INT_MIN, 0},
                 {1, 1},
                 {15, 3},
                 {16, 4},
                 {INT_MAX, 46340},
                 {2147395600, 46340},
                 {2147395599, 46339}};
    for (const auto& t : table) {
        EXPECT_EQ(SquareRoot0(t.x), t.r) << t.x;
        EXPECT_EQ(ZKSTUB_SquareRoot(t.x), t.r) << t.x;
    }
}

TEST(Trig, VectorNormal)
{
    VECTOR in{3, 4, 0, 0}, out{};
    // The return value is the squared length, 9 + 16 = 25, not the length. The unit vector is in
    // 4.12 with fractions dropped: 3 * 4096 / 5 = 2457.
    EXPECT_EQ(VectorNormal(&in, &out), 25);
    EXPECT_EQ(out.vx, 2457);
    EXPECT_EQ(out.vy, 3276);
    EXPECT_EQ(out.vz, 0);
    VECTOR in2{1000, -2000, 2000, 0};
    // Input and output may be the same vector: the length is 3000, and -2000 * 4096 / 3000 gives
    // -2730, toward zero.
    EXPECT_EQ(VectorNormal(&in2, &in2), 9000000); // in place
    EXPECT_EQ(in2.vx, 1365);
    EXPECT_EQ(in2.vy, -2730);
    EXPECT_EQ(in2.vz, 2730);
}

TEST(RotMatrix, ElementaryQuarterTurns)
{
    MATRIX m = withRows(kIdentity, 7, 8, 9);
    SVECTOR zero{0, 0, 0, 0};
    RotMatrix(&zero, &m);
    expectRows(m.m, kIdentity);
    EXPECT_EQ(m.t[2], 9); // translation untouched

    SVECTOR yaw{0, 1024, 0, 0};
    EXPECT_EQ(RotMatrix(&yaw, &m), &m);
    expectRows(m.m, {{0, 0, 4095}, {0, 4096, 0}, {-4095, 0, 0}});

    // The matrix goes back to identity before each single-axis call, because those calls multiply
    // into what is already there.
    m = withRows(kIdentity);
    RotMatrixX(1024, &m);
    expectRows(m.m, {{4096, 0, 0}, {0, 0, -4095}, {0, 4095, 0}});
    m = withRows(kIdentity);
    RotMatrixZ(1024, &m);
    expectRows(m.m, {{0, -4095, 0}, {4095, 0, 0}, {0, 0, 4096}});

    // The elementary rotations take the angle unmasked; here it makes no difference.
    MATRIX a = withRows(kIdentity), b = withRows(kIdentity);
    RotMatrixX(512, &a);
    RotMatrixX(4096 + 512, &b);
    expectRows(a.m, {{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}});
    expectRows(b.m, {{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}});
}

// The order shows in the entry that holds the sine of one angle alone. For RotMatrix it is -1819,
// the negated sine of x, at [1][2]; for ZYX it is -3600, from y, at [2][0]; for ZXY it is 1819,
// from x again, at [2][1].
TEST(RotMatrix, CompositeOrders)
{
    SVECTOR r{300, 700, -200, 0};
    const Rows yxz = {{1377, 2112, 3224}, {-1109, 3497, -1819}, {-3693, -262, 1748}};
    MATRIX m{};
    RotMatrix(&r, &m);
    expectRows(m.m, yxz);
    // Starting from all zeros shows that these functions write the whole rotation; a product with
    // the old contents would stay zero.
    m = MATRIX{};
    RotMatrixYXZ(&r, &m);
    expectRows(m.m, yxz);
    m = MATRIX{};
    ZKSTUB_RotMatrix(&r, &m);
    expectRows(m.m, yxz);

    m = MATRIX{};
    RotMatrixZYX(&r, &m);
    expectRows(m.m, {{1860, 2631, 2523}, {-590, 3013, -2709}, {-3600, 866, 1748}});

    m = withRows(kIdentity, 1, 2, 3);
    RotMatrixZXY(&r, &m);
    expectRows(m.m, {{2343, 1108, 3169}, {933, 3497, -1914}, {-3225, 1819, 1748}});
    EXPECT_EQ(m.t[1], 2);
}

TEST(RotMatrix, CoprocessorProductsSaturate)
{
    // The rotation is applied on the right. Row 0 gives 2 * 30000 * 2896 / 4096 = 42421, held to
    // 32767, and its second entry cancels to 0. Row 1 goes the same way down to -32768.
    MATRIX m = withRows({{30000, 30000, 0}, {-30000, -30000, 0}, {0, 0, 4096}});
    RotMatrixZ(512, &m);
    expectRows(m.m, {{32767, 0, 0}, {-32768, 0, 0}, {0, 0, 4096}});

    // MulRotMatrix0 takes its left matrix from the rotation register, so that is loaded first.
    // Output row 1 is -2 times input row 2, so 20000 and -30000 clamp at opposite ends; output row
    // 2 is twice input row 1.
    MATRIX rt = withRows({{8192, 0, 0}, {0, 0, -8192}, {0, 8192, 0}});
    gte_SetRotMatrix(&rt);
    MATRIX in = withRows({{100, 200, 300}, {400, 500, 600}, {20000, -30000, 7}});
    MATRIX out{};
    EXPECT_EQ(MulRotMatrix0(&in, &out), &out);
    expectRows(out.m, {{200, 400, 600}, {-32768, 32767, -14}, {800, 1000, 1200}});
}

TEST(MatrixHelpers, TransposeIdentityAndTranslation)
{
    const Rows src = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const Rows tr = {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}};
    MATRIX a = withRows(src, 10, 11, 12), b{};
    EXPECT_EQ(TransposeMatrix(&a, &b), &b);
    expectRows(b.m, tr);
    // In place, an entry must be saved before its mirror image overwrites it. The translation is
    // left alone by this call and by the identity call below.
    ZKSTUB_TransposeMatrix(&a, &a); // in place
    expectRows(a.m, tr);
    EXPECT_EQ(a.t[0], 10);

    ZKSTUB_IdentityMatrix(&a);
    expectRows(a.m, kIdentity);
    EXPECT_EQ(a.t[2], 12);

    VECTOR v{-5, 6, 70000, 0};
    EXPECT_EQ(TransMatrix(&a, &v), &a);
    EXPECT_EQ(a.t[0], -5);
    EXPECT_EQ(a.t[2], 70000);

    MATRIX c{};
    ZKSTUB_CopyRotation(&b, &c);
    expectRows(c.m, tr);
}

TEST(MatrixHelpers, NullMatricesAreReportedNotDereferenced)
{
    TempDir dir;
    DEBUG_ResetForTest();
    MATRIX m = withRows(kIdentity);
    // The reset above empties the log, so the ASSERT! found below comes from these three calls.
    // The second call has a valid source, which must come through unchanged.
    ZKSTUB_TransposeMatrix(nullptr, &m);
    ZKSTUB_TransposeMatrix(&m, nullptr);
    ZKSTUB_IdentityMatrix(nullptr);
    expectRows(m.m, kIdentity);
    const std::string log = ReadTestLog();
    EXPECT_NE(log.find("ASSERT!"), std::string::npos);
}

TEST(MatrixHelpers, ApplyMatrixLVHasNo32BitOverflow)
{
    MATRIX m = withRows({{4096, 0, 0}, {0, 4096, 0}, {4096, 4096, 0}});
    // 4096 * 2^30 is 2^42, so the sums need 64 bits. The third row adds two such products of
    // opposite sign and must come out at exactly 0.
    VECTOR in{1 << 30, -(1 << 30), 123456789, 0}, out{};
    EXPECT_EQ(ApplyMatrixLV(&m, &in, &out), &out);
    EXPECT_EQ(out.vx, 1 << 30);
    EXPECT_EQ(out.vy, -(1 << 30));
    EXPECT_EQ(out.vz, 0);
    EXPECT_EQ(_gte_reg_rotm.m[2][1], 4096); // RT loaded as a side effect

    MATRIX half = withRows({{2048, 0, 0}, {0, 2048, 0}, {0, 0, -2048}});
    VECTOR odd{-3, 3, 3, 0};
    ApplyMatrixLV(&half, &odd, &odd);
    EXPECT_EQ(odd.vx, -1); // -1.5 truncates toward zero
    EXPECT_EQ(odd.vy, 1);
    EXPECT_EQ(odd.vz, -1);
}

// Intermediate products are wider than 32 bits, and division drops the fraction toward zero:
// 100000 * 50000 is 5000000000 before the division by 7, -21 / 2 gives -10, and -1 * 1 / 4096
// gives 0 where a shift would give -1.
TEST(MatrixHelpers, FixedPointArithmetic)
{
    EXPECT_EQ(ZKSTUB_MulDiv(100000, 50000, 7), 714285714);
    EXPECT_EQ(ZKSTUB_MulDiv(-7, 3, 2), -10);
    EXPECT_EQ(ZKSTUB_MulFixed(3 * 4096, -5 * 4096), -61440);
    EXPECT_EQ(ZKSTUB_MulFixed(-1, 1), 0);
    EXPECT_EQ(ZKSTUB_MulFixed(1 << 20, 1 << 20), 1 << 28);
    const int a[3] = {1 << 20, 4096, -4096}, b[3] = {1 << 20, 2, 1};
    EXPECT_EQ(ZKSTUB_DotProduct(a, b), (1 << 28) + 2 - 1);
    // The sign is taken after scaling by 4096, so sums smaller than one unit count as 0. In the
    // fifth row 4096 * 4096 - 4096 * 4095 = 4096, which is just enough for 1.
    struct {
        int a, b, c, d, s;
    } signs[] = {{1, 1, 0, 0, 0},  {4096, 1, 0, 0, 1},           {-4096, 1, 0, 0, -1},
                 {-1, 1, 0, 0, 0}, {4096, 4096, -4096, 4095, 1}, {65536, 65536, -65536, 65536, 0}};
    for (const auto& t : signs)
        EXPECT_EQ(ZKSTUB_DotSign(t.a, t.b, t.c, t.d), t.s) << t.a << "," << t.b << "," << t.c << "," << t.d;
}

TEST(MatrixHelpers, RegisterLoaders)
{
    // The pose keeps its translation in 16 bits; it must reach the 32-bit registers with its sign.
    SMatrix s{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {-1, 2, -32768}};
    ZKSTUB_LoadSMatrix(&s);
    EXPECT_EQ(_gte_reg_rotm.m[1][2], 6);
    EXPECT_EQ(_gte_reg_tr.vx, -1);
    EXPECT_EQ(_gte_reg_tr.vz, -32768);

    // Each component is multiplied by 16 in 32 bits, so 0x10000000 wraps to 0.
    int bk[3] = {1, -2, 0x10000000};
    ZKSTUB_SetBackColour(bk);
    EXPECT_EQ(_gte_reg_bk.vx, 16);
    EXPECT_EQ(_gte_reg_bk.vy, -32);
    EXPECT_EQ(_gte_reg_bk.vz, 0);

    // The position loses its 12 fraction bits by rounding down, unlike the divisions above: -1
    // becomes -1 and -4097 becomes -2.
    CVector p(-1, 4096 * 5 + 4095, -4097);
    ZKSTUB_SetTransPosition(&p);
    EXPECT_EQ(_gte_reg_tr.vx, -1);
    EXPECT_EQ(_gte_reg_tr.vy, 5);
    EXPECT_EQ(_gte_reg_tr.vz, -2);

    // This matrix swaps x and y. As the colour matrix below it stands on the left of the product,
    // so the first two rows of the source change places.
    MATRIX rt = withRows({{0, 4096, 0}, {4096, 0, 0}, {0, 0, 4096}});
    _gte_reg_sv = SVECTOR{1, 2, 3, 0};
    ZKSTUB_RotateIR(&rt);
    EXPECT_EQ(_gte_reg_sv.vx, 2);
    EXPECT_EQ(_gte_reg_sv.vy, 1);

    gte_SetColorMatrix(&rt);
    MATRIX src = withRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), dst{};
    ZKSTUB_MulLightColourMatrix(&src, &dst);
    expectRows(dst.m, {{4, 5, 6}, {1, 2, 3}, {7, 8, 9}});
}

// The composed rotation is the child's matrix times the transpose of the parent's. The offset is
// the parent's matrix applied to the child's offset, plus the parent's own: for x, 2896 * (100 -
// 200) >> 12 = -71, and -71 + 10 = -61.
TEST(MatrixHelpers, PoseComposition)
{
    SMatrix p{{{2896, -2896, 0}, {2896, 2896, 0}, {0, 0, 4096}}, {10, -20, 30}};
    SMatrix c{{{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}}, {100, 200, -300}};
    SMatrix out{};
    ZKSTUB_CompSMatrix(&out, &p, &c);
    expectRows(out.m, {{2896, 2896, 0}, {-2048, 2047, -2896}, {-2048, 2047, 2896}});
    EXPECT_EQ(out.t[0], -61);
    EXPECT_EQ(out.t[1], 192);
    EXPECT_EQ(out.t[2], -270);

    // Here the child's matrix is transposed as well, and the offset is the parent's minus the new
    // rotation applied to the child's: for x, 2896 * (100 + 200) >> 12 = 212, and 10 - 212 = -202.
    ZKSTUB_CompSMatrixInverse(&out, &p, &c);
    expectRows(out.m, {{2896, 2896, 0}, {-2048, 2047, 2896}, {2047, -2048, 2896}});
    EXPECT_EQ(out.t[0], -202);
    EXPECT_EQ(out.t[1], 143);
    EXPECT_EQ(out.t[2], 293);

    // The result may overwrite the child.
    SMatrix c2 = c;
    ZKSTUB_CompSMatrix(&c2, &p, &c2);
    EXPECT_EQ(c2.t[1], 192);
    EXPECT_EQ(c2.m[2][1], 2047);
}

// The first transform gives 106 + 10 = 116, 35 - 20 = 15 and 25 + 30 = 55. The second takes y for
// its first two rows: 15 + 512 = 527, -15 + 1024 = 1009 and 55 - 2048 = -1993. The result is left
// in both MAC and IR.
TEST(MatrixHelpers, TransformPointTwice)
{
    SMatrix s{{{2896, -2896, 0}, {2896, 2896, 0}, {0, 0, 4096}}, {10, -20, 30}};
    MATRIX l = withRows({{0, 4096, 0}, {0, -4096, 0}, {0, 0, 4096}}, 512, 1024, -2048);
    SVECTOR v{100, -50, 25, 0};
    ZKSTUB_TransformPointTwice(&v, &s, &l);
    EXPECT_EQ(_gte_reg_lv.vx, 527);
    EXPECT_EQ(_gte_reg_lv.vy, 1009);
    EXPECT_EQ(_gte_reg_lv.vz, -1993);
    EXPECT_EQ(_gte_reg_sv.vz, -1993);
}

TEST(MatrixHelpers, UnimplementedRenderLogs)
{
    TempDir dir;
    DEBUG_ResetForTest();
    ZKSTUB_SetupResolution();
    ZKSTUB_ClearOrderingTable(nullptr, 0);
    ZKSTUB_UnimplementedRender(1, 2);
    const std::string log = ReadTestLog();
    EXPECT_NE(log.find("Unimplemented Function!  Line:"), std::string::npos);
    EXPECT_NE(log.find("matrix.cpp\n"), std::string::npos);
}

} // namespace

namespace {

TEST(ZkstubHelpers, CoProcessorHelpersAndDotPair)
{
    GTE_ResetRegisters();
    // MAC moves from (100, 200, 300) by half of (1000, -2000, 4000).
    _gte_reg_lv = VECTOR{100, 200, 300, 0};
    const SVECTOR step{1000, -2000, 4000, 0};
    ZKSTUB_InterpolateMAC(2048, &step);
    EXPECT_EQ(_gte_reg_lv.vx, 600);
    EXPECT_EQ(_gte_reg_lv.vy, -800);
    EXPECT_EQ(_gte_reg_lv.vz, 2300);

    // A quarter turn about y takes +x to -z.
    MATRIX m{};
    SVECTOR angles{0, 1024, 0, 0};
    RotMatrix(&angles, &m);
    const SVECTOR x{4096, 0, 0, 0};
    // Rotating the unit x vector picks out the first column of the matrix, so the entries
    // themselves are the expected values.
    ZKSTUB_RotateV0(&m, &x);
    EXPECT_EQ(_gte_reg_sv.vx, m.m[0][0]);
    EXPECT_EQ(_gte_reg_sv.vz, m.m[2][0]);

    _gte_reg_sv = SVECTOR{400, -800, 1200, 0};
    // The factor is 4.12, so 1024 is a quarter.
    ZKSTUB_ScaleIR(1024);
    EXPECT_EQ(_gte_reg_sv.vx, 100);
    EXPECT_EQ(_gte_reg_sv.vy, -200);
    EXPECT_EQ(_gte_reg_sv.vz, 300);

    // x × y = z, in 4.12.
    _gte_reg_sv = SVECTOR{0, 4096, 0, 0};
    // The argument is the left operand and IR the right one; swapping them would turn z negative.
    ZKSTUB_OuterProductIR(&x);
    EXPECT_EQ(_gte_reg_sv.vx, 0);
    EXPECT_EQ(_gte_reg_sv.vy, 0);
    EXPECT_EQ(_gte_reg_sv.vz, 4096);

    struct {
        SVECTOR ir;
        int length;
        SVECTOR unit;
    } lengths[] = {
        {{300, 400, 0, 0}, 500, {2457, 3276, 0, 0}},
        {{0, 0, -7, 0}, 7, {0, 0, -4096, 0}},
        {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        // Three full squares pass 2^31: the length does not wrap to 0.
        {{-32768, -32768, -32768, 0}, 56755, {-2364, -2364, -2364, 0}},
    };
    for (const auto& l : lengths) {
        _gte_reg_sv = l.ir;
        EXPECT_EQ(ZKSTUB_LengthIR(), l.length) << l.ir.vx;
        // IR is loaded again so that normalising starts from the original vector. A zero vector
        // stays zero, so its length is not divided by. For the longest one, -32768 * 4096 / 56755
        // gives -2364.
        _gte_reg_sv = l.ir;
        ZKSTUB_NormalizeIR();
        EXPECT_EQ(_gte_reg_sv.vx, l.unit.vx) << l.ir.vx;
        EXPECT_EQ(_gte_reg_sv.vy, l.unit.vy) << l.ir.vx;
        EXPECT_EQ(_gte_reg_sv.vz, l.unit.vz) << l.ir.vx;
    }

    m.t[0] = 5;
    // Only the 3x3 part is cleared, so the translation set just before must survive.
    ZKSTUB_ZeroMatrix(&m);
    for (auto& row : m.m)
        for (int16_t e : row)
            EXPECT_EQ(e, 0);
    EXPECT_EQ(m.t[0], 5);

    // Adds the two products and then drops 12 bits: (4096 * 2 + 4096 * 3) / 4096 = 5. In the last
    // case the scaled result is far too large for an int and comes out as INT32_MIN, although the
    // true value is positive.
    EXPECT_EQ(ZKSTUB_DotPair(4096, 2, 4096, 3), 5);
    EXPECT_EQ(ZKSTUB_DotPair(1, 1, 0, 0), 0);
    EXPECT_EQ(ZKSTUB_DotPair(-4096, 1, 0, 0), -1);
    EXPECT_EQ(ZKSTUB_DotPair(INT_MAX, INT_MAX, 0, 0), INT32_MIN) << "saturates like the processor";
}

} // namespace
