// Geometry-library matrix and trigonometry calls, and the platform's own
// fixed-point helpers. Most of them drive the co-processor registers and leave
// them changed.
#pragma once

#include <cstdint>

#include "runtime/gte.h"
#include "runtime/vector.h"

// Pose of one model part: 3x3 rotation (4096 = 1.0) then translation, all 16-bit.
struct SMatrix {
    int16_t m[3][3];
    int16_t t[3];
};
static_assert(sizeof(SMatrix) == 24);

struct P_TAG;

// Floating-point result to a 32-bit integer, truncating toward zero. Values
// that do not fit (and NaN) give INT32_MIN, as the x86 conversion does.
int32_t TruncToInt32(double v);

// Trigonometry in 12-bit angle units (4096 per turn), results 4096 = 1.0.
int rsin(int a);
int rcos(int a);
int ratan2(int y, int x);
int catan(int a);
int SquareRoot0(int x);
int ZKSTUB_SquareRoot(int x);
// out = in scaled to length 4096; returns the squared length. in must not be zero.
int VectorNormal(VECTOR* in, VECTOR* out);

// Rotation matrices: m = m x R(a), 3x3 part only.
MATRIX* RotMatrixX(int a, MATRIX* m);
MATRIX* RotMatrixY(int a, MATRIX* m);
MATRIX* RotMatrixZ(int a, MATRIX* m);
MATRIX* RotMatrix(SVECTOR* r, MATRIX* m);
MATRIX* ZKSTUB_RotMatrix(SVECTOR* r, MATRIX* m);
MATRIX* RotMatrixYXZ(SVECTOR* r, MATRIX* m);
MATRIX* RotMatrixZYX(SVECTOR* r, MATRIX* m);
MATRIX* RotMatrixZXY(SVECTOR* r, MATRIX* m);

MATRIX* TransposeMatrix(MATRIX* in, MATRIX* out);
void ZKSTUB_TransposeMatrix(MATRIX* in, MATRIX* out);
void ZKSTUB_IdentityMatrix(MATRIX* m);
MATRIX* TransMatrix(MATRIX* m, VECTOR* v);
VECTOR* ApplyMatrixLV(MATRIX* m, VECTOR* in, VECTOR* out);
MATRIX* MulRotMatrix0(MATRIX* in, MATRIX* out);

void ZKSTUB_CopyRotation(MATRIX* src, MATRIX* dst);
void ZKSTUB_RotateIR(MATRIX* m);
void ZKSTUB_MulLightColourMatrix(MATRIX* src, MATRIX* dst);
void ZKSTUB_LoadSMatrix(SMatrix* s);
void ZKSTUB_SetBackColour(int c[3]);
void ZKSTUB_SetTransPosition(CVector* p);
void ZKSTUB_TransformPointTwice(SVECTOR* v, SMatrix* s, MATRIX* l);
void ZKSTUB_CompSMatrix(SMatrix* out, SMatrix* p, SMatrix* c);
void ZKSTUB_CompSMatrixInverse(SMatrix* out, SMatrix* p, SMatrix* c);

int ZKSTUB_MulDiv(int a, int b, int c);
int ZKSTUB_MulFixed(int a, int b);
int ZKSTUB_DotProduct(const int a[3], const int b[3]);
int8_t ZKSTUB_DotSign(int a, int b, int c, int d);
// (a·b + c·d) / 4096 in floating point, truncated.
int ZKSTUB_DotPair(int a, int b, int c, int d);

// Co-processor helpers (nothing calls them yet; each leaves the registers changed).
// MAC += (t · v) >> 12 through gte_gpl12 (IR0 = t, IR = v): a step from MAC towards v.
void ZKSTUB_InterpolateMAC(int t, const SVECTOR* v);
// V0 = v, RT = m's 3 × 3 part, gte_rtv0: v rotated by m in IR and MAC.
void ZKSTUB_RotateV0(MATRIX* m, const SVECTOR* v);
// IR0 = factor, gte_gpf12: IR scaled by factor (4096 = 1.0).
void ZKSTUB_ScaleIR(int factor);
// RT's diagonal = v, gte_op12: the outer (cross) product v × IR >> 12.
void ZKSTUB_OuterProductIR(const SVECTOR* v);
// The length of IR: gte_sqr0, then ZKSTUB_SquareRoot of the sum.
int ZKSTUB_LengthIR();
// IR rescaled to length 4096 (each component × 4096 / length; × 4096 when the length is 0).
void ZKSTUB_NormalizeIR();
// Zeroes m's 3 × 3 part; the translation is left alone.
void ZKSTUB_ZeroMatrix(MATRIX* m);

// Console calls with nothing to do on this platform.
void ZKSTUB_ClearOrderingTable(P_TAG* ot, int n);
void ZKSTUB_SetupResolution();
// Logs that reflection mapping is not available here.
void ZKSTUB_UnimplementedRender(...);
