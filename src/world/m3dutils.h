// Model utilities for hierarchical objects: hook positions, the link table and
// joints walked with a matrix stack, the tween buffer, and small vector helpers.
#pragma once

#include <cstdint>

#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "runtime/vector.h"

class CSuper;

// An attachment point in a part's coordinates (sixteenths of a unit).
struct SHook {
    int16_t x, y, z;
    uint16_t part;
};
static_assert(sizeof(SHook) == 8);

// One link of an object's hierarchy (a Uint16, the link count, then the links).
struct SLink {
    uint16_t part;
    uint16_t parentPart;
    int16_t unused[3];
    int16_t parentLink; // -1: the parent part is not in the table
};
static_assert(sizeof(SLink) == 12);

// Bends one link's part on top of the animation; all zero = no change.
struct SJoint {
    int16_t rx, ry, rz;
    int16_t ox, oy, oz;
};
static_assert(sizeof(SJoint) == 12);

constexpr int kTweenBufferParts = 30;
constexpr int kMatrixStackDepth = 5;

// `table` starts with a 32-bit count, then the hooks.
void M3dUtils_SetHookTable(CSuper* object, const void* table);
void M3dUtils_GetHookPosition(CVector* out, CSuper* object, int hook);
void M3dUtils_GetDynamicHookPosition(CVector* out, CSuper* object, const SHook* hook);
// `bytes`: the hierarchy's length, which holds the links its count gives.
void M3dUtils_BuildLinks(CSuper* object, void* hierarchy, uint32_t bytes);
// Frees the pose and joint buffers and forgets the links and the hierarchy.
void M3dUtils_FreeLinks(CSuper* object);
void M3dUtils_WalkHierarchy(CSuper* object);
// The poses the object is drawn with and their number: a posed object's buffer
// (as many as it was built for), else the animation's poses of the current
// frame, one per item of the object's region (a tweened animation of more
// parts than the tween buffer holds has none). Null and 0 when there are none.
const SMatrix* M3dUtils_Poses(CSuper* object, int* count);
// The tween buffer for every part of a tweened animation, else null.
SMatrix* M3dUtils_FillTweenBuffer(CSuper* object);
// Interpolates 4 x partCount vectors from `firstPart` of the object's current
// animation (of the animation chunk `anims`) into the tween buffer.
void M3dUtils_InterpolatePose(int vectors, int step, const uint8_t* anims, CSuper* object, int firstPart,
                              int partCount);
void M3dUtils_MatrixToAngles(CSVector* out, const MATRIX* m);
void M3dUtils_Normalize(CVector* v);
int M3dUtils_ClosestApproach(const CVector* p0, const CVector* p1, const CVector* q0, const CVector* q1,
                             CVector* pointP, int* paramP, CVector* pointQ, int* paramQ);
// A point in a part's coordinates to world coordinates through the part's
// pose, the object's rotation and its position.
void M3dUtils_PartPointToWorld(CVector* out, CSuper* object, int part, const SVECTOR* point);

// Tests: the tween buffer as at program start.
void M3dUtils_ResetForTest();
