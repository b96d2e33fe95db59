// Quaternion known answers: product order and the quarter turns by hand, the
// rest from tests/runtime/maths_expected.py.
#include "base/quat.h"

#include <gtest/gtest.h>

#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"

#include <memory>

#include "runtime/matrix.h"

namespace {

struct Q {
    int x, y, z, w;
};

void expectQuat(const CQuat& q, Q e)
{
    EXPECT_EQ(q.x, e.x);
    EXPECT_EQ(q.y, e.y);
    EXPECT_EQ(q.z, e.z);
    EXPECT_EQ(q.w, e.w);
}

TEST(Quat, AxisRotations)
{
    expectQuat(Quat_RotX(0), {0, 0, 0, 4096});
    expectQuat(Quat_RotX(1024), {2896, 0, 0, 2896});
    expectQuat(Quat_RotZ(-1024), {0, 0, -2896, 2896});
    const CQuat half = Quat_RotY(2048);
    expectQuat(half, {0, rsin(1024), 0, 0});
    // The signed angle is halved by an arithmetic shift: -1 becomes -1.
    expectQuat(Quat_RotY(-1), {0, rsin(-1), 0, rcos(-1)});
}

TEST(Quat, ProductOrderIsReversed)
{
    const CQuat a = Quat_RotX(1024), b = Quat_RotY(1024);
    // b (x) a: x = w1x2 = 2896^2 >> 12 = 2047; z = -y1x2 >> 12 = -2048.
    expectQuat(Quat_Product(a, b), {2047, 2047, -2048, 2047});
    CQuat ab(a);
    EXPECT_EQ(&ab.Multiply(b), &ab);
    expectQuat(ab, {2047, 2047, 2047, 2047});
    expectQuat(a, {2896, 0, 0, 2896}); // operands untouched

    // Every product reads the old fields.
    CQuat self(1, 2, 3, 4096);
    self.Multiply(self);
    expectQuat(self, {2, 4, 6, 4095}); // w = (4096^2 - 14) >> 12
}

TEST(Quat, Normalize)
{
    CQuat zero(0, 0, 0, 0);
    zero.Normalize();
    expectQuat(zero, {0, 0, 0, 0});
    CQuat q(0, 0, 3, 4);
    EXPECT_EQ(&q.Normalize(), &q);
    expectQuat(q, {0, 0, 2457, 3276});
    CQuat n(0, -6, 0, -8);
    n.Normalize();
    expectQuat(n, {0, -2457, 0, -3276}); // truncates toward zero
}

TEST(Quat, FromVector)
{
    expectQuat(Quat_FromVector(CVector(0, 0, 0)), {0, 0, 0, 4096});
    // A quarter turn about y, as a rotation vector.
    expectQuat(Quat_FromVector(CVector(0, 1024, 0)), {0, 2896, 0, 2896});
    expectQuat(Quat_FromVector(CVector(300, -400, 1200)), {793, -1059, 3174, 2223});
}

TEST(Quat, ToMatrix)
{
    MATRIX m{};
    m.t[0] = m.t[1] = m.t[2] = 99;
    Quat_ToMatrix(CQuat(0, 0, 0, 4096), &m);
    const int16_t id[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.m[r][c], id[r][c]);
    EXPECT_EQ(m.t[0] | m.t[1] | m.t[2], 0);

    struct {
        Q q;
        int16_t m[3][3];
    } cases[] = {
        {{0, 2896, 0, 2896}, {{1, 0, -4095}, {0, 4096, 0}, {4095, 0, 1}}},
        {{1000, -2000, 500, 3000}, {{2021, -245, 3174}, {-1709, 3486, 975}, {-2686, -1953, 1655}}},
    };
    for (const auto& c : cases) {
        Quat_ToMatrix(CQuat(c.q.x, c.q.y, c.q.z, c.q.w), &m);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m.m[r][k], c.m[r][k]) << r << "," << k;
    }
}

TEST(Quat, FromMatrixBranches)
{
    struct {
        int16_t m[3][3];
        Q q;
    } cases[] = {
        {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0, 4096}}, // trace branch, s = 8192
        {{{2021, -245, 3174}, {-1709, 3486, 975}, {-2686, -1953, 1655}}, {882, -1767, 441, 3395}},
        {{{4096, 0, 0}, {0, -4096, 0}, {0, 0, -4096}}, {4096, 0, 0, 0}}, // half turns: largest diagonal
        {{{-4096, 0, 0}, {0, 4096, 0}, {0, 0, -4096}}, {0, 4096, 0, 0}},
        {{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}, {0, 0, 4096, 0}},
        {{{0, 0, 4096}, {4096, 0, 0}, {0, 4096, 0}}, {2048, 2048, 2048, -2048}}, // tie keeps index 0
    };
    for (const auto& c : cases) {
        MATRIX m{};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                m.m[r][k] = c.m[r][k];
        CQuat q(7, 7, 7, 7);
        Quat_FromMatrix(&m, &q);
        expectQuat(q, c.q);
    }
}

TEST(Quat, SlerpEndsMiddleAndShortArc)
{
    const CQuat id(0, 0, 0, 4096), quarter = Quat_RotY(1024);
    struct {
        int t;
        Q q;
    } cases[] = {
        {0, {0, 0, 0, 4096}}, {1024, {0, 798, 0, 4017}}, {2048, {0, 1567, 0, 3784}}, {4096, {0, 2896, 0, 2896}}};
    for (const auto& c : cases) {
        CQuat out;
        Quat_Slerp(id, quarter, c.t, &out);
        expectQuat(out, c.q);
    }

    // A negative dot product flips a: the blend runs along the shorter arc.
    CQuat out;
    Quat_Slerp(id, CQuat(0, -2896, 0, -2896), 2048, &out);
    expectQuat(out, {0, -1567, 0, -3784});

    // Inputs are normalized copies; the caller's values stay as they were.
    CQuat a(0, 0, 0, 8192), b(1000, 0, 0, 1000);
    Quat_Slerp(a, b, 1024, &out);
    expectQuat(out, {798, 0, 0, 4017});
    expectQuat(a, {0, 0, 0, 8192});
}

TEST(Quat, SlerpOfOppositeSignsStaysPut)
{
    // a = -b is the same orientation: after the flip the linear blend returns b.
    const CQuat b = Quat_RotX(1024);
    const CQuat a(-b.x, -b.y, -b.z, -b.w);
    for (int t : {0, 1, 2048, 4095, 4096}) {
        CQuat out;
        Quat_Slerp(a, b, t, &out);
        expectQuat(out, {2896, 0, 0, 2896});
    }
}

TEST(Quat, AllocatedThroughClassOperators)
{
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    std::unique_ptr<CQuat> q(new CQuat(1, 2, 3, 4));
    CQuat copy(*q);
    expectQuat(copy, {1, 2, 3, 4});
    CQuat assigned;
    assigned = copy;
    expectQuat(assigned, {1, 2, 3, 4});
}

} // namespace
