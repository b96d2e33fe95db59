// The view cull of object lists and the line tests the collision queries run
// against items and models, in whole world units on the co-processor.
#pragma once

#include <cstdint>

#include "runtime/gte.h"
#include "runtime/vector.h"

class CItem;
struct SModel;
struct SCollisionLine;
struct SCamera;

// A model vertex in a collision line's frame: whole units (low 16 bits) and
// the sides of the line's box it lies beyond.
struct SLineVertex {
    int16_t x, y, z;
    uint16_t outcode;
};
static_assert(sizeof(SLineVertex) == 8);

enum : uint16_t {
    LINEOUT_ZNEG = 0x0001, // z < 0
    LINEOUT_YNEG = 0x0002, // y < 0
    LINEOUT_XNEG = 0x0004, // x < 0
    LINEOUT_ZFAR = 0x0008, // z > the line's length
    LINEOUT_YPOS = 0x0200, // y > 0
    LINEOUT_XPOS = 0x0400, // x > 0
    LINEOUT_MASK = 0x060F,
};

// The view the cull tests against, written by the render set-up: the six plane
// normals in world space (4096 = 1.0; plane 0 far, plane 1 near, 2 to 5 through
// the eye) and the camera-space d of the far and near planes.
struct SCullView {
    int16_t Normal[6][3];
    int16_t Far;
    int16_t Near;
};
// The cull stub's state as at program start; ZKSTUB_CullView is its field.
struct SZKStubState {
    SCullView ZKSTUB_CullView = {};
};
extern SZKStubState gZKStub;
extern SCullView& ZKSTUB_CullView;

void ZKSTUB_CullItemList(CItem* first, int hideMask);

void ZKSTUB_OrderBox(int lo[3], int hi[3], int* flags);
// Bit k of *flags clear: the line runs from the higher to the lower value along axis k.
void ZKSTUB_LineBox(SCollisionLine* line, int lo[3], int hi[3], int* flags);
void ZKSTUB_ItemBoxForLine(SModel* model, const int lo[3], const int hi[3], const int off[3], int flags, int outLo[3],
                           int outHi[3]);
int ZKSTUB_SegmentHitsBox(const int lo[3], const int hi[3], int boxLo[3], int boxHi[3], const int d[3]);
void ZKSTUB_LineCheckItemList(CItem* first, int ignored, SCollisionLine* line, int stamp);
void ZKSTUB_LineCheckCachedItems(CItem** items, int ignored, SCollisionLine* line, int stamp);
int ZKSTUB_LineTransformVertices(SModel* model, SLineVertex* out, int length, const int off[3]);
void ZKSTUB_LineCheckFaces(SModel* model, SLineVertex* verts, SCollisionLine* line, CItem* item);

// Column k of m scaled by the item's scale component k (4096 = 1.0).
void ZKSTUB_ScaleMatrixByItem(CItem* item, MATRIX* m);

// A two-point line of the effects code and its projection: the two world end
// points (12 fractional bits) in, the packed screen points, the words 0 and
// 4096 and the two view depths out.
struct SClipLineBuf {
    CVector Point[2];
    uint32_t ScreenXY[2];
    int32_t Zero;
    int32_t One;
    int32_t Depth[2];
};
static_assert(sizeof(SClipLineBuf) == 48);

// Projects both end points through the co-processor as the caller has set it
// up (rotation, translation, projection distance, offset), each relative to
// the camera's position; returns the ordering-table depth of the nearer point
// (depth >> 2, 4095 at most). A negative result means a point lies behind the
// camera.
int ZKSTUB_ProjectLine(SClipLineBuf* line, SCamera* cam);

// Tests: an empty view (all planes zero).
void ZKSTUB_ResetForTest();
