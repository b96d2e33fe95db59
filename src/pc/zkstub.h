// Platform routines of the stub module that work on the game's view records.
#pragma once

#include <cstdint>

#include "base/vector.h"

struct SCamera;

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
