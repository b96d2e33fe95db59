// Fixed-point quaternions (4096 = 1.0) that hold and blend camera orientations.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "runtime/gte.h"
#include "runtime/vector.h"

class CQuat : public CClass {
public:
    int32_t x, y, z, w;

    CQuat() : x(0), y(0), z(0), w(0) {}
    CQuat(int qx, int qy, int qz, int qw) : x(qx), y(qy), z(qz), w(qw) {}
    CQuat(const CQuat& q) : CClass(), x(q.x), y(q.y), z(q.z), w(q.w) {}
    CQuat& operator=(const CQuat& q)
    {
        x = q.x;
        y = q.y;
        z = q.z;
        w = q.w;
        return *this;
    }

    // this = this (x) q, Hamilton product.
    CQuat& Multiply(const CQuat& q);
    // Scales to length 4096; the zero quaternion stays zero.
    CQuat& Normalize();
};

// b (x) a: note the order is the reverse of the arguments.
CQuat Quat_Product(const CQuat& a, const CQuat& b);
// Rotation vector (axis = direction, angle = length in 12-bit angle units).
CQuat Quat_FromVector(const CVector& v);
CQuat Quat_RotX(short angle);
CQuat Quat_RotY(short angle);
CQuat Quat_RotZ(short angle);
void Quat_ToMatrix(const CQuat& q, MATRIX* m);
void Quat_FromMatrix(const MATRIX* m, CQuat* q);
// From a (t = 0) to b (t = 4096) along the shorter arc.
void Quat_Slerp(CQuat a, CQuat b, int t, CQuat* out);
