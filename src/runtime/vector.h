// Fixed-point value vectors used for every position, velocity, angle set and
// damping factor. Plain values: no virtuals, no heap, copied freely.
#pragma once

#include <cstdint>

class CFriction;

// Three 32-bit components; positions and velocities carry 12 fractional bits.
class CVector {
public:
    int32_t vx, vy, vz;

    CVector() : vx(0), vy(0), vz(0) {}
    CVector(int x, int y, int z) : vx(x), vy(y), vz(z) {}

    void Zero() { vz = vy = vx = 0; }
    void Set(int x, int y, int z)
    {
        vx = x;
        vy = y;
        vz = z;
    }

    // Length in whole units; runs on the co-processor (IR and MAC change).
    int Length() const;
    int LengthSquared() const;
    // Scales to length 4096; a vector shorter than one unit is left alone.
    void Normalize();
    // Zeroes components within half a unit of 0.
    void KillSmall();

    CVector& operator+=(const CVector& b);
    CVector& operator-=(const CVector& b);
    CVector& operator*=(const int& n);
    CVector& operator/=(const int& n);
    CVector& operator>>=(const int& n);
    CVector& operator<<=(const int& n);
    CVector& operator%=(const CFriction& f);
    bool operator==(const CVector& b) const { return vx == b.vx && vy == b.vy && vz == b.vz; }
    bool operator!=(const CVector& b) const { return !(*this == b); }
    CVector operator-() const;
};

// Three 16-bit components: angles (4096 per turn), angular rates, 4.12 scales.
class CSVector {
public:
    int16_t vx, vy, vz;

    CSVector() : vx(0), vy(0), vz(0) {}
    CSVector(short x, short y, short z) : vx(x), vy(y), vz(z) {}

    void Zero() { vz = vy = vx = 0; }
    void Set(short x, short y, short z)
    {
        vx = x;
        vy = y;
        vz = z;
    }

    // Every angle into 0..4095.
    void Mask();
    int Length() const;
    void KillSmall();

    CSVector& operator+=(const CSVector& b);
    CSVector& operator-=(const CSVector& b);
    CSVector& operator*=(const int& n);
    CSVector& operator/=(const int& n);
    CSVector& operator>>=(const int& n);
    CSVector& operator<<=(const int& n);
    CSVector& operator%=(const CFriction& f);
    bool operator==(const CSVector& b) const { return vx == b.vx && vy == b.vy && vz == b.vz; }
    bool operator!=(const CSVector& b) const { return !(*this == b); }
    CSVector operator-() const;

    // Per-axis this - b, wrapped once each way into -2048..2048.
    CSVector AngSub(const CSVector& b) const;
};

// Three right-shift counts; c %= f damps c by c >> f per axis.
class CFriction {
public:
    uint8_t vx, vy, vz;

    CFriction() : vx(0), vy(0), vz(0) {}
    CFriction(unsigned char x, unsigned char y, unsigned char z) : vx(x), vy(y), vz(z) {}
    void Set(unsigned char x, unsigned char y, unsigned char z)
    {
        vx = x;
        vy = y;
        vz = z;
    }
};

static_assert(sizeof(CVector) == 12 && sizeof(CSVector) == 6 && sizeof(CFriction) == 3);

CVector operator+(const CVector& a, const CVector& b);
CVector operator-(const CVector& a, const CVector& b);
CVector operator*(const CVector& a, const int& n);
CVector operator*(const int& n, const CVector& a);
CVector operator/(const CVector& a, const int& n);
CVector operator>>(const CVector& a, const int& n);
CVector operator<<(const CVector& a, const int& n);

CSVector operator+(const CSVector& a, const CSVector& b);
CSVector operator-(const CSVector& a, const CSVector& b);
CSVector operator*(const CSVector& a, const int& n);
CSVector operator*(const int& n, const CSVector& a);
CSVector operator/(const CSVector& a, const int& n);
CSVector operator>>(const CSVector& a, const int& n);
CSVector operator<<(const CSVector& a, const int& n);
