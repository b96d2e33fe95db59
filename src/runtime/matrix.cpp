/*
 * Builds, composes and applies fixed-point rotation matrices, with 4096 as 1.0, and supplies the
 * angle, root and scaled-product arithmetic around them. Matrix work mostly loads the global
 * co-processor registers, runs one operation per column or row and stores IR, while the scalar
 * helpers compute in double and truncate through TruncToInt32. Because the registers are shared,
 * several functions take an operand that an earlier call left in RT, LCM, IR or MAC, so the order
 * of calls matters. Elementary rotations are the building block for the Euler-angle functions,
 * which differ only in multiplication order and in how they multiply.
 */
#include "runtime/matrix.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "runtime/debug.h"

namespace {

// 2*pi as the single-precision constant the angle conversions were written with.
constexpr double kTwoPiSingle = static_cast<double>(6.2831855f);
// 4096 / kTwoPiSingle: slightly below 4096 / 2*pi, so results at exact eighths
// of a turn fall just short of the whole value.
constexpr double kRadiansToAngle = 651.8986287636712;

double angleToRadians(int a) { return static_cast<double>(a) * (1.0 / 4096.0) * kTwoPiSingle; }

using Rot = int16_t[3][3];

// Elementary rotations with the unmasked angle; the sine is taken of the
// angle rounded to single precision.
void elementary(char axis, int a, Rot& r)
{
    const double theta = angleToRadians(a);
    // Truncation, not rounding: at a = 1024 the cosine is a tiny negative number and becomes 0,
    // while the sine lies just below 1 and becomes 4095.
    const int16_t c = static_cast<int16_t>(TruncToInt32(4096.0 * std::cos(theta)));
    const int16_t s =
        static_cast<int16_t>(TruncToInt32(4096.0 * std::sin(static_cast<double>(static_cast<float>(theta)))));
    const int16_t ns = static_cast<int16_t>(-s);
    // Any axis other than 'X' or 'Y' is handled as Z.
    switch (axis) {
    case 'X': {
        const Rot x = {{4096, 0, 0}, {0, c, ns}, {0, s, c}};
        std::copy(&x[0][0], &x[0][0] + 9, &r[0][0]);
        break;
    }
    case 'Y': {
        const Rot y = {{c, 0, s}, {0, 4096, 0}, {ns, 0, c}};
        std::copy(&y[0][0], &y[0][0] + 9, &r[0][0]);
        break;
    }
    default: {
        const Rot z = {{c, ns, 0}, {s, c, 0}, {0, 0, 4096}};
        std::copy(&z[0][0], &z[0][0] + 9, &r[0][0]);
        break;
    }
    }
}

// m = m x r through the co-processor, one column at a time (saturating).
MATRIX* rotateBy(char axis, int a, MATRIX* m)
{
    Rot r;
    elementary(axis, a, r);
    // RT takes its own copy of m before the loop, so writing result columns back into m cannot
    // disturb the columns still to come. m->t is left alone.
    gte_SetRotMatrix(m);
    for (int k = 0; k < 3; ++k) {
        _gte_reg_sv = SVECTOR{r[0][k], r[1][k], r[2][k], _gte_reg_sv.pad};
        gte_rtir();
        gte_stclmv(m, k);
    }
    return m;
}

void setIdentity(MATRIX* m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m->m[r][c] = r == c ? 4096 : 0;
}

// Plain 3x3 product: each entry (sum of products) >> 12, wrapped to 16 bits.
void multiplyPlain(const Rot& a, const Rot& b, Rot& out)
{
    // The result is gathered in a temporary so that out may be the same array as a or b.
    Rot t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int32_t s = 0;
            // One product of 16-bit values fits in 32 bits, but three together can reach 3 * 2^30,
            // hence the wrapping add.
            for (int k = 0; k < 3; ++k)
                s = wrap::add(s, a[i][k] * b[k][j]);
            t[i][j] = static_cast<int16_t>(s >> 12);
        }
    std::copy(&t[0][0], &t[0][0] + 9, &out[0][0]);
}

// V0, V1, V2 through RT into the pose's rows 0, 1, 2.
void rotateRowsInto(SMatrix* out)
{
    // Expects RT and V0..V2 to be loaded already. Each operation reads its own V register and
    // leaves its result in IR, which must be stored before the next one runs.
    void (*const ops[3])() = {gte_rtv0, gte_rtv1, gte_rtv2};
    for (int row = 0; row < 3; ++row) {
        ops[row]();
        out->m[row][0] = _gte_reg_sv.vx;
        out->m[row][1] = _gte_reg_sv.vy;
        out->m[row][2] = _gte_reg_sv.vz;
    }
}

// Copies entry by entry with no temporary and leaves reg.t unchanged; reg may be a register or an
// ordinary matrix.
void loadRows(MATRIX& reg, const int16_t rows[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            reg.m[r][c] = rows[r][c];
}

} // namespace

int32_t TruncToInt32(double v)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // takes this branch. The lower bound is one below INT32_MIN because -2147483648.5 still
    // truncates to a valid value.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The mask brings any angle into 0..4095, so -1024 is treated as 3072. The single-precision turn
// is slightly too long, so rsin(1024) is 4095, not 4096.
int rsin(int a) { return TruncToInt32(4096.0 * std::sin(angleToRadians(a & 0xFFF))); }

int rcos(int a) { return TruncToInt32(4096.0 * std::cos(angleToRadians(a & 0xFFF))); }

// The result runs from -2047 to 2047: a half turn comes out just under 2048 and is cut to 2047.
// ratan2(0, 0) is 0.
int ratan2(int y, int x)
{
    return TruncToInt32(std::atan2(static_cast<double>(y), static_cast<double>(x)) * kRadiansToAngle);
}

// a is a tangent with 4096 as 1.0; catan(4096) is 511, just short of an eighth of a turn.
int catan(int a) { return TruncToInt32(std::atan(static_cast<double>(a) / 4096.0) * kRadiansToAngle); }

int SquareRoot0(int x)
{
    if (x <= 0)
        return 0;
    // The double root of a 31-bit value truncates to the exact integer root.
    return static_cast<int>(std::sqrt(static_cast<double>(x)));
}

int ZKSTUB_SquareRoot(int x) { return SquareRoot0(x); }

int VectorNormal(VECTOR* in, VECTOR* out)
{
    // The components are copied to double first, which keeps the squares from overflowing and lets
    // out be the same vector as in.
    const double x = in->vx, y = in->vy, z = in->vz;
    const int32_t s = TruncToInt32(x * x + y * y + z * z);
    // The length is the whole-number root, so s must fit in 31 bits. For (3, 4, 0), s is 25, l is
    // 5 and out is (2457, 3276, 0); for (1, 1, 0), l is 1 and out is (4096, 4096, 0).
    const double l = SquareRoot0(s);
    out->vx = TruncToInt32(x * 4096.0 / l);
    out->vy = TruncToInt32(y * 4096.0 / l);
    out->vz = TruncToInt32(z * 4096.0 / l);
    return s;
}

MATRIX* RotMatrixX(int a, MATRIX* m) { return rotateBy('X', a, m); }
MATRIX* RotMatrixY(int a, MATRIX* m) { return rotateBy('Y', a, m); }
MATRIX* RotMatrixZ(int a, MATRIX* m) { return rotateBy('Z', a, m); }

MATRIX* RotMatrix(SVECTOR* r, MATRIX* m)
{
    // The calls below multiply on the right, giving m = Ry x Rx x Rz; a column vector is therefore
    // turned about Z first, then X, then Y.
    setIdentity(m);
    RotMatrixY(r->vy, m);
    RotMatrixX(r->vx, m);
    RotMatrixZ(r->vz, m);
    return m;
}

MATRIX* ZKSTUB_RotMatrix(SVECTOR* r, MATRIX* m) { return RotMatrix(r, m); }

MATRIX* RotMatrixYXZ(SVECTOR* r, MATRIX* m) { return RotMatrix(r, m); }

MATRIX* RotMatrixZYX(SVECTOR* r, MATRIX* m)
{
    // Gives m = Rz x Ry x Rx, so X acts first on a column vector.
    setIdentity(m);
    RotMatrixZ(r->vz, m);
    RotMatrixY(r->vy, m);
    RotMatrixX(r->vx, m);
    return m;
}

MATRIX* RotMatrixZXY(SVECTOR* r, MATRIX* m)
{
    // Forms Rz x (Rx x Ry) in plain integer arithmetic: entries wrap instead of saturating, and no
    // co-processor register is touched, unlike the other Euler orders.
    Rot rx, ry, rz, xy, out;
    elementary('X', r->vx, rx);
    elementary('Y', r->vy, ry);
    elementary('Z', r->vz, rz);
    multiplyPlain(rx, ry, xy);
    multiplyPlain(rz, xy, out);
    loadRows(*m, out);
    return m;
}

MATRIX* TransposeMatrix(MATRIX* in, MATRIX* out)
{
    ZKSTUB_TransposeMatrix(in, out);
    return out;
}

void ZKSTUB_TransposeMatrix(MATRIX* in, MATRIX* out)
{
    ASSERT_HERE(in != nullptr && out != nullptr, "ZKSTUB_TransposeMatrix: null matrix");
    if (in == nullptr || out == nullptr)
        return;
    // The temporary lets in and out be the same matrix; out->t keeps its value.
    int16_t t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[r][c] = in->m[c][r];
    loadRows(*out, t);
}

void ZKSTUB_IdentityMatrix(MATRIX* m)
{
    ASSERT_HERE(m != nullptr, "ZKSTUB_IdentityMatrix: null matrix");
    if (m != nullptr)
        setIdentity(m);
}

MATRIX* TransMatrix(MATRIX* m, VECTOR* v)
{
    m->t[0] = v->vx;
    m->t[1] = v->vy;
    m->t[2] = v->vz;
    return m;
}

VECTOR* ApplyMatrixLV(MATRIX* m, VECTOR* in, VECTOR* out)
{
    // The product below does not use RT, but the call still leaves m loaded there.
    gte_SetRotMatrix(m);
    const double v[3] = {static_cast<double>(in->vx), static_cast<double>(in->vy), static_cast<double>(in->vz)};
    int32_t r[3];
    // Computed in double because the vector components are 32-bit and would be narrowed in the
    // registers. The sum is divided once and truncated toward zero. All three results exist before
    // out is written, so out may be in.
    for (int i = 0; i < 3; ++i)
        r[i] = TruncToInt32((m->m[i][0] * v[0] + m->m[i][1] * v[1] + m->m[i][2] * v[2]) / 4096.0);
    out->vx = r[0];
    out->vy = r[1];
    out->vz = r[2];
    return out;
}

MATRIX* MulRotMatrix0(MATRIX* in, MATRIX* out)
{
    // Computes RT x in with whatever rotation RT already holds, so the caller must load it first.
    // Each column is read before it is written, so out may be in.
    for (int k = 0; k < 3; ++k) {
        gte_ldclmv(in, k);
        gte_rtir();
        gte_stclmv(out, k);
    }
    return out;
}

void ZKSTUB_CopyRotation(MATRIX* src, MATRIX* dst) { loadRows(*dst, src->m); }

void ZKSTUB_RotateIR(MATRIX* m)
{
    // IR is both operand and result: the vector must be in IR before the call.
    gte_SetRotMatrix(m);
    gte_rtir();
}

void ZKSTUB_MulLightColourMatrix(MATRIX* src, MATRIX* dst)
{
    // Same column scheme as MulRotMatrix0, but through LCM, which must be loaded beforehand.
    for (int k = 0; k < 3; ++k) {
        gte_ldclmv(src, k);
        gte_lcir();
        gte_stclmv(dst, k);
    }
}

void ZKSTUB_LoadSMatrix(SMatrix* s)
{
    loadRows(_gte_reg_rotm, s->m);
    _gte_reg_tr.vx = s->t[0];
    _gte_reg_tr.vy = s->t[1];
    _gte_reg_tr.vz = s->t[2];
}

void ZKSTUB_SetBackColour(int c[3])
{
    // Scales each component by 16, so 255 becomes 4080.
    _gte_reg_bk.vx = wrap::shl(c[0], 4);
    _gte_reg_bk.vy = wrap::shl(c[1], 4);
    _gte_reg_bk.vz = wrap::shl(c[2], 4);
}

void ZKSTUB_SetTransPosition(CVector* p)
{
    // Drops 12 fraction bits, rounding down: 4096 becomes 1 and -1 stays -1.
    _gte_reg_tr.vx = p->vx >> 12;
    _gte_reg_tr.vy = p->vy >> 12;
    _gte_reg_tr.vz = p->vz >> 12;
}

void ZKSTUB_TransformPointTwice(SVECTOR* v, SMatrix* s, MATRIX* l)
{
    gte_ldv0(v);
    ZKSTUB_LoadSMatrix(s);
    // BK serves here as the translation of the second transform, so any background colour held
    // there is lost.
    _gte_reg_bk.vx = l->t[0];
    _gte_reg_bk.vy = l->t[1];
    _gte_reg_bk.vz = l->t[2];
    // Must run before gte_llirbk, which takes the first transform's result from IR. The final
    // point is left in the registers.
    gte_rt();
    gte_SetLightMatrix(l);
    gte_llirbk();
}

void ZKSTUB_CompSMatrix(SMatrix* out, SMatrix* p, SMatrix* c)
{
    // Everything needed from p is now in RT and TR, so out may be p. It may also be c, since the
    // rows go to V0..V2 first and rotateRowsInto does not write the translation.
    ZKSTUB_LoadSMatrix(p);
    _gte_reg_v0 = SVECTOR{c->m[0][0], c->m[0][1], c->m[0][2], _gte_reg_v0.pad};
    _gte_reg_v1 = SVECTOR{c->m[1][0], c->m[1][1], c->m[1][2], _gte_reg_v1.pad};
    _gte_reg_v2 = SVECTOR{c->m[2][0], c->m[2][1], c->m[2][2], _gte_reg_v2.pad};
    rotateRowsInto(out);
    _gte_reg_sv = SVECTOR{c->t[0], c->t[1], c->t[2], _gte_reg_sv.pad};
    gte_rtirtr();
    out->t[0] = _gte_reg_sv.vx;
    out->t[1] = _gte_reg_sv.vy;
    out->t[2] = _gte_reg_sv.vz;
}

void ZKSTUB_CompSMatrixInverse(SMatrix* out, SMatrix* p, SMatrix* c)
{
    loadRows(_gte_reg_rotm, p->m);
    // The child's stored triples transposed.
    _gte_reg_v0 = SVECTOR{c->m[0][0], c->m[1][0], c->m[2][0], _gte_reg_v0.pad};
    _gte_reg_v1 = SVECTOR{c->m[0][1], c->m[1][1], c->m[2][1], _gte_reg_v1.pad};
    _gte_reg_v2 = SVECTOR{c->m[0][2], c->m[1][2], c->m[2][2], _gte_reg_v2.pad};
    const int16_t ct[3] = {c->t[0], c->t[1], c->t[2]}; // out may be c
    rotateRowsInto(out);
    // The child's translation has to go through the newly combined rotation, not p's, so RT is
    // reloaded before gte_rtir.
    loadRows(_gte_reg_rotm, out->m);
    _gte_reg_sv = SVECTOR{ct[0], ct[1], ct[2], _gte_reg_sv.pad};
    gte_rtir();
    out->t[0] = static_cast<int16_t>(p->t[0] - _gte_reg_sv.vx);
    out->t[1] = static_cast<int16_t>(p->t[1] - _gte_reg_sv.vy);
    out->t[2] = static_cast<int16_t>(p->t[2] - _gte_reg_sv.vz);
}

int ZKSTUB_MulDiv(int a, int b, int c)
{
    // The product is formed in double, so 100000 * 100000 / 50000 gives 200000 although the
    // product exceeds 32 bits. A zero c gives INT32_MIN.
    return TruncToInt32(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
}

// Truncates toward zero: -1 times 2048 gives 0, where a right shift would give -1.
int ZKSTUB_MulFixed(int a, int b) { return TruncToInt32(static_cast<double>(a) * static_cast<double>(b) / 4096.0); }

int ZKSTUB_DotProduct(const int a[3], const int b[3])
{
    const double s =
        static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
    // Dividing only the finished sum keeps the fractions: two products of 2048 add up to 1 instead
    // of 0.
    return TruncToInt32(s / 4096.0);
}

int8_t ZKSTUB_DotSign(int a, int b, int c, int d)
{
    // The sign is taken after scaling, so any sum strictly between -4096 and 4096 counts as 0.
    const int e = TruncToInt32((static_cast<double>(a) * b + static_cast<double>(c) * d) / 4096.0);
    return e == 0 ? 0 : (e > 0 ? 1 : -1);
}

int ZKSTUB_DotPair(int a, int b, int c, int d)
{
    return TruncToInt32((static_cast<double>(a) * b + static_cast<double>(c) * d) / 4096.0);
}

void ZKSTUB_InterpolateMAC(int t, const SVECTOR* v)
{
    // MAC must already hold the starting value. With t = 2048, a component of 100 adds 50.
    _gte_reg_dp = static_cast<int16_t>(t);
    _gte_reg_sv = *v;
    gte_gpl12();
}

void ZKSTUB_RotateV0(MATRIX* m, const SVECTOR* v)
{
    _gte_reg_v0 = *v;
    gte_SetRotMatrix(m);
    gte_rtv0();
}

void ZKSTUB_ScaleIR(int factor)
{
    _gte_reg_dp = static_cast<int16_t>(factor);
    gte_gpf12();
}

void ZKSTUB_OuterProductIR(const SVECTOR* v)
{
    _gte_reg_rotm.m[0][0] = v->vx;
    _gte_reg_rotm.m[1][1] = v->vy;
    _gte_reg_rotm.m[2][2] = v->vz;
    gte_op12();
}

int ZKSTUB_LengthIR()
{
    gte_sqr0();
    const int64_t sum = int64_t(_gte_reg_lv.vx) + _gte_reg_lv.vy + _gte_reg_lv.vz;
    // Three full squares pass 2^31; the root of such a sum is still a plain int.
    if (sum > INT32_MAX)
        return int(std::sqrt(double(sum)));
    return ZKSTUB_SquareRoot(int32_t(sum));
}

void ZKSTUB_NormalizeIR()
{
    // IR is saved first because gte_sqr0, run by ZKSTUB_LengthIR, overwrites it with the squares.
    const SVECTOR ir = _gte_reg_sv;
    const int length = ZKSTUB_LengthIR();
    const int divisor = length == 0 ? 1 : length;
    // The product stays within 2^27, and the truncated length is never smaller than a component's
    // magnitude, so the quotient stays within -4096..4096 and fits 16 bits.
    _gte_reg_sv.vx = static_cast<int16_t>(ir.vx * 4096 / divisor);
    _gte_reg_sv.vy = static_cast<int16_t>(ir.vy * 4096 / divisor);
    _gte_reg_sv.vz = static_cast<int16_t>(ir.vz * 4096 / divisor);
}

void ZKSTUB_ZeroMatrix(MATRIX* m)
{
    for (auto& row : m->m)
        for (int16_t& e : row)
            e = 0;
}

void ZKSTUB_ClearOrderingTable(P_TAG* /*ot*/, int /*n*/) {}

void ZKSTUB_SetupResolution() {}

// The arguments are ignored, and the logged line and file are those of this function, not of its
// caller.
void ZKSTUB_UnimplementedRender(...) { DEBUG_printf("Unimplemented Function!  Line:%d  %s\n", __LINE__, __FILE__); }
