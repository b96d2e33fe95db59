/*
 * Multiplies, normalises, converts and blends rotations held as four integers, with 4096 standing
 * for 1.0. A product of two such numbers is 4096 times too large, so sums of products are shifted
 * right by 12 at the end. Quat_ToMatrix and Quat_FromMatrix share one sign convention and must
 * change together. Quat_Slerp normalises its own inputs, while Quat_ToMatrix takes a unit
 * quaternion as given.
 */
#include "base/quat.h"

#include <cmath>

#include "runtime/matrix.h"
#include "base/utils.h"

// Both operands are copied first: x is overwritten before y, z and w are computed, and q may be
// this same object.
CQuat& CQuat::Multiply(const CQuat& q)
{
    using namespace wrap;
    const int32_t x1 = x, y1 = y, z1 = z, w1 = w;
    const int32_t x2 = q.x, y2 = q.y, z2 = q.z, w2 = q.w;
    x = sub(add(add(mul(w1, x2), mul(x1, w2)), mul(y1, z2)), mul(z1, y2)) >> 12;
    y = sub(add(add(mul(w1, y2), mul(y1, w2)), mul(z1, x2)), mul(x1, z2)) >> 12;
    z = sub(add(add(mul(w1, z2), mul(z1, w2)), mul(x1, y2)), mul(y1, x2)) >> 12;
    w = sub(sub(sub(mul(w1, w2), mul(x1, x2)), mul(y1, y2)), mul(z1, z2)) >> 12;
    return *this;
}

CQuat& CQuat::Normalize()
{
    using namespace wrap;
    int32_t l = SquareRoot0(add(add(add(mul(x, x), mul(y, y)), mul(z, z)), mul(w, w)));
    // Dividing by 1 lets the zero quaternion through unchanged.
    if (l == 0)
        l = 1;
    x = shl(x, 12) / l;
    y = shl(y, 12) / l;
    z = shl(z, 12) / l;
    w = shl(w, 12) / l;
    return *this;
}

CQuat Quat_Product(const CQuat& a, const CQuat& b)
{
    CQuat r(b);
    r.Multiply(a);
    return r;
}

CQuat Quat_FromVector(const CVector& v)
{
    using namespace wrap;
    const int l = ZKSTUB_SquareRoot(add(add(mul(v.vx, v.vx), mul(v.vy, v.vy)), mul(v.vz, v.vz)));
    // Without a length there is no axis to normalise, so the answer is the identity.
    if (l == 0)
        return CQuat(0, 0, 0, 4096);
    VECTOR in{v.vx, v.vy, v.vz, 0};
    VECTOR n{};
    VectorNormal(&in, &n);
    // A quaternion holds half the angle: v = (0, 1024, 0), a quarter turn, gives half = 512, the
    // same turn as Quat_RotY(1024).
    const int half = static_cast<int>(static_cast<uint32_t>(l) >> 1);
    const int32_t c = rcos(half), s = rsin(half);
    return CQuat(mul(s, n.vx) >> 12, mul(s, n.vy) >> 12, mul(s, n.vz) >> 12, c);
}

CQuat Quat_RotX(short angle)
{
    const int h = angle >> 1;
    return CQuat(rsin(h), 0, 0, rcos(h));
}

CQuat Quat_RotY(short angle)
{
    const int h = angle >> 1;
    return CQuat(0, rsin(h), 0, rcos(h));
}

CQuat Quat_RotZ(short angle)
{
    const int h = angle >> 1;
    return CQuat(0, 0, rsin(h), rcos(h));
}

void Quat_ToMatrix(const CQuat& q, MATRIX* m)
{
    using namespace wrap;
    // Each product >> 11 is twice the 4096-scaled product.
    const auto p = [](int32_t a, int32_t b) { return mul(a, b) >> 11; };
    const int32_t xx = p(q.x, q.x), yy = p(q.y, q.y), zz = p(q.z, q.z);
    const int32_t xy = p(q.x, q.y), xz = p(q.x, q.z), yz = p(q.y, q.z);
    const int32_t wx = p(q.w, q.x), wy = p(q.w, q.y), wz = p(q.w, q.z);
    // A half turn about x, q = (4096, 0, 0, 0), has xx = 8192, so the diagonal becomes 4096,
    // -4096, -4096.
    const int32_t e[3][3] = {
        {sub(4096, add(yy, zz)), add(xy, wz), sub(xz, wy)},
        {sub(xy, wz), sub(4096, add(xx, zz)), add(yz, wx)},
        {add(xz, wy), sub(yz, wx), sub(4096, add(xx, yy))},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m->m[r][c] = static_cast<int16_t>(e[r][c]);
    m->t[0] = m->t[1] = m->t[2] = 0;
}

void Quat_FromMatrix(const MATRIX* m, CQuat* q)
{
    using namespace wrap;
    const auto e = [m](int r, int c) { return static_cast<int32_t>(m->m[r][c]); };
    const int32_t tr = e(0, 0) + e(1, 1) + e(2, 2);
    // For the identity tr = 12288, s = 8192 and w = 4096; s then becomes 1024, which scales each
    // difference to a quarter.
    if (tr > 0) {
        int32_t s = SquareRoot0(shl(tr + 4096, 12));
        q->w = s >> 1;
        if (s != 0)
            s = (1 << 23) / s;
        q->x = mul(e(1, 2) - e(2, 1), s) >> 12;
        q->y = mul(e(2, 0) - e(0, 2), s) >> 12;
        q->z = mul(e(0, 1) - e(1, 0), s) >> 12;
        return;
    }
    static const int next[3] = {1, 2, 0};
    // Otherwise the component with the largest diagonal entry is found first, which keeps the
    // divisor for the other three large.
    int i = 0;
    if (e(1, 1) > e(0, 0))
        i = 1;
    if (e(2, 2) > e(i, i))
        i = 2;
    const int j = next[i], k = next[j];
    int32_t* comp[3] = {&q->x, &q->y, &q->z};
    int32_t s = SquareRoot0(shl(e(i, i) - (e(j, j) + e(k, k)) + 4096, 12));
    *comp[i] = s >> 1;
    if (s != 0)
        s = (1 << 23) / s;
    q->w = mul(e(j, k) - e(k, j), s) >> 12;
    *comp[j] = mul(e(i, j) + e(j, i), s) >> 12;
    *comp[k] = mul(e(i, k) + e(k, i), s) >> 12;
}

void Quat_Slerp(CQuat a, CQuat b, int t, CQuat* out)
{
    using namespace wrap;
    a.Normalize();
    b.Normalize();
    int32_t cosv = add(add(add(mul(a.x, b.x), mul(a.y, b.y)), mul(a.z, b.z)), mul(a.w, b.w)) >> 12;
    // q and -q are the same rotation, so flipping a picks the shorter arc; a is a copy and the
    // caller's stays as it was.
    if (cosv < 0) {
        cosv = -cosv;
        a.x = neg(a.x);
        a.y = neg(a.y);
        a.z = neg(a.z);
        a.w = neg(a.w);
    }
    if (cosv > 4096)
        cosv = 4096;
    int32_t wa, wb;
    // From a cosine of 3968 up the weights are linear, which avoids dividing by a sine near zero.
    if (4096 - cosv > 128) {
        const int32_t theta = Utils_ArcCos(cosv);
        const int32_t s = rsin(theta);
        wa = shl(rsin(mul(4096 - t, theta) >> 12), 12) / s;
        wb = shl(rsin(mul(t, theta) >> 12), 12) / s;
    } else {
        wa = 4096 - t;
        wb = t;
    }
    out->x = add(mul(wa, a.x), mul(wb, b.x)) >> 12;
    out->y = add(mul(wa, a.y), mul(wb, b.y)) >> 12;
    out->z = add(mul(wa, a.z), mul(wb, b.z)) >> 12;
    out->w = add(mul(wa, a.w), mul(wb, b.w)) >> 12;
    out->Normalize();
}
