/*
 * Does the per-component arithmetic of the 32-bit and 16-bit vectors, with the lengths, damping
 * and angle differences built on it. The compound operators hold the arithmetic; the binary ones
 * copy their vector operand and apply the compound form, so a change to one reaches both. The
 * 16-bit results are worked out in 32 bits and cut back by low16. Length and LengthSquared go
 * through squaredSum, which overwrites the co-processor's shared registers.
 */
#include "runtime/vector.h"

#include <initializer_list>

#include "runtime/gte.h"
#include "runtime/matrix.h"

namespace {

// Squares the three 16-bit values on the co-processor and sums them in
// wrapping 32-bit arithmetic, as the length routines have always done.
int32_t squaredSum(int16_t x, int16_t y, int16_t z)
{
    // The inputs must be in place before gte_sqr0 runs; the sum is then read from the result
    // registers.
    _gte_reg_sv.vx = x;
    _gte_reg_sv.vy = y;
    _gte_reg_sv.vz = z;
    gte_sqr0();
    return wrap::add(wrap::add(_gte_reg_lv.vx, _gte_reg_lv.vy), _gte_reg_lv.vz);
}

int32_t wholeSquaredSum(const CVector& v)
{
    // The shift rounds down, so a component of -1 counts as one whole unit while 4095 counts as
    // none. The cast keeps 16 bits: 40000 whole units turn into -25536.
    return squaredSum(static_cast<int16_t>(v.vx >> 12), static_cast<int16_t>(v.vy >> 12),
                      static_cast<int16_t>(v.vz >> 12));
}

// A count of 0 clears the component. With f = 4, 15 stays 15 because 15 >> 4 is 0, but -15 becomes
// -14, since the shift rounds down to -1.
int32_t damp(int32_t c, uint8_t f) { return wrap::sub(c, c >> f); }

// Values out of range wrap instead of clamping: 32768 becomes -32768.
int16_t low16(int32_t v) { return static_cast<int16_t>(v); }

} // namespace

int CVector::Length() const { return ZKSTUB_SquareRoot(wholeSquaredSum(*this)); }

int CVector::LengthSquared() const { return wholeSquaredSum(*this); }

void CVector::Normalize()
{
    // The length has no fractional bits but the components have 12, so the quotient is again 4096
    // = 1.0: with l = 5, (12288, 16384, 0) becomes (2457, 3276, 0).
    const int l = Length();
    if (l > 0) {
        vx /= l;
        vy /= l;
        vz /= l;
    }
}

void CVector::KillSmall()
{
    for (int32_t* c : {&vx, &vy, &vz})
        if (*c >= -2048 && *c <= 2048)
            *c = 0;
}

CVector& CVector::operator+=(const CVector& b)
{
    vx = wrap::add(vx, b.vx);
    vy = wrap::add(vy, b.vy);
    vz = wrap::add(vz, b.vz);
    return *this;
}

CVector& CVector::operator-=(const CVector& b)
{
    vx = wrap::sub(vx, b.vx);
    vy = wrap::sub(vy, b.vy);
    vz = wrap::sub(vz, b.vz);
    return *this;
}

CVector& CVector::operator*=(const int& n)
{
    vx = wrap::mul(vx, n);
    vy = wrap::mul(vy, n);
    vz = wrap::mul(vz, n);
    return *this;
}

CVector& CVector::operator/=(const int& n)
{
    vx = wrap::div(vx, n);
    vy = wrap::div(vy, n);
    vz = wrap::div(vz, n);
    return *this;
}

CVector& CVector::operator>>=(const int& n)
{
    // The count goes to the shift unchecked, so it must be 0 to 31.
    vx >>= n;
    vy >>= n;
    vz >>= n;
    return *this;
}

CVector& CVector::operator<<=(const int& n)
{
    vx = wrap::shl(vx, n);
    vy = wrap::shl(vy, n);
    vz = wrap::shl(vz, n);
    return *this;
}

CVector& CVector::operator%=(const CFriction& f)
{
    vx = damp(vx, f.vx);
    vy = damp(vy, f.vy);
    vz = damp(vz, f.vz);
    return *this;
}

CVector CVector::operator-() const { return CVector(wrap::neg(vx), wrap::neg(vy), wrap::neg(vz)); }

CVector operator+(const CVector& a, const CVector& b) { return CVector(a) += b; }
CVector operator-(const CVector& a, const CVector& b) { return CVector(a) -= b; }
CVector operator*(const CVector& a, const int& n) { return CVector(a) *= n; }
CVector operator*(const int& n, const CVector& a) { return CVector(a) *= n; }
CVector operator/(const CVector& a, const int& n) { return CVector(a) /= n; }
CVector operator>>(const CVector& a, const int& n) { return CVector(a) >>= n; }
CVector operator<<(const CVector& a, const int& n) { return CVector(a) <<= n; }

void CSVector::Mask()
{
    // Negative angles come out right too: -1 becomes 4095.
    vx = low16(vx & 0xFFF);
    vy = low16(vy & 0xFFF);
    vz = low16(vz & 0xFFF);
}

// The components are squared unshifted, so the length is in their own units.
int CSVector::Length() const { return ZKSTUB_SquareRoot(squaredSum(vx, vy, vz)); }

void CSVector::KillSmall()
{
    for (int16_t* c : {&vx, &vy, &vz})
        if (*c >= -1 && *c <= 1)
            *c = 0;
}

CSVector& CSVector::operator+=(const CSVector& b)
{
    vx = low16(vx + b.vx);
    vy = low16(vy + b.vy);
    vz = low16(vz + b.vz);
    return *this;
}

CSVector& CSVector::operator-=(const CSVector& b)
{
    vx = low16(vx - b.vx);
    vy = low16(vy - b.vy);
    vz = low16(vz - b.vz);
    return *this;
}

CSVector& CSVector::operator*=(const int& n)
{
    vx = low16(wrap::mul(vx, n));
    vy = low16(wrap::mul(vy, n));
    vz = low16(wrap::mul(vz, n));
    return *this;
}

CSVector& CSVector::operator/=(const int& n)
{
    // n must not be 0. Division rounds toward zero, unlike >>=: -3 / 2 is -1, -3 >> 1 is -2.
    vx = low16(vx / n);
    vy = low16(vy / n);
    vz = low16(vz / n);
    return *this;
}

// Shifts run on the sign-extended 32-bit value, so counts of 16 or more give 0
// (or -1 shifting a negative component right).
CSVector& CSVector::operator>>=(const int& n)
{
    vx = low16(int32_t{vx} >> n);
    vy = low16(int32_t{vy} >> n);
    vz = low16(int32_t{vz} >> n);
    return *this;
}

CSVector& CSVector::operator<<=(const int& n)
{
    vx = low16(wrap::shl(vx, n));
    vy = low16(wrap::shl(vy, n));
    vz = low16(wrap::shl(vz, n));
    return *this;
}

CSVector& CSVector::operator%=(const CFriction& f)
{
    vx = low16(damp(vx, f.vx));
    vy = low16(damp(vy, f.vy));
    vz = low16(damp(vz, f.vz));
    return *this;
}

CSVector CSVector::operator-() const
{
    CSVector r;
    // -32768 has no 16-bit opposite and stays -32768.
    r.vx = low16(-vx);
    r.vy = low16(-vy);
    r.vz = low16(-vz);
    return r;
}

CSVector CSVector::AngSub(const CSVector& b) const
{
    const auto diff = [](int16_t a, int16_t c) {
        // Angles 100 and 4000 differ by -3900, which becomes 196, the short way round. One turn is
        // enough only for differences within -6144..6144; an exact half turn keeps its sign.
        int32_t d = low16(a - c);
        if (d < -2048)
            d += 4096;
        if (d > 2048)
            d -= 4096;
        return low16(d);
    };
    CSVector r;
    r.vx = diff(vx, b.vx);
    r.vy = diff(vy, b.vy);
    r.vz = diff(vz, b.vz);
    return r;
}

CSVector operator+(const CSVector& a, const CSVector& b) { return CSVector(a) += b; }
CSVector operator-(const CSVector& a, const CSVector& b) { return CSVector(a) -= b; }
CSVector operator*(const CSVector& a, const int& n) { return CSVector(a) *= n; }
CSVector operator*(const int& n, const CSVector& a) { return CSVector(a) *= n; }
CSVector operator/(const CSVector& a, const int& n) { return CSVector(a) /= n; }
CSVector operator>>(const CSVector& a, const int& n) { return CSVector(a) >>= n; }
CSVector operator<<(const CSVector& a, const int& n) { return CSVector(a) <<= n; }
