// Line queries against object lists and level geometry: which face a segment
// crosses first.
#pragma once

#include <cstdint>

#include "base/vector.h"

class CItem;
struct SFace;

// One query: the caller sets the two ends, prepares it with M3dColij_SetupLine,
// runs a test and reads the nearest hit back.
struct SCollisionLine {
    CVector Start;
    CVector End;
    int32_t BoxMin[3]; // per axis the smaller of start and end (20.12)
    int32_t BoxMax[3];
    int32_t NearestDist; // whole units to the hit; INT_MAX while there is none
    int32_t Length;      // whole units
    int16_t Axis[3][3];  // turns the segment's direction onto +z
    CItem* pHitItem;     // null: no hit
    CVector HitPoint;
    int16_t HitNormal[3];
    SFace* pHitFace;
    int32_t HitModel;       // -1: none
    uint8_t ReportTriggers; // crossed trigger faces are reported
    uint8_t StraightDown;
    uint16_t Stamp;
    int32_t NearestFraction; // 0x4000 = at the end; INT_MAX while there is none
};

// Face filter switches that callers set around their queries.
extern int32_t CollideCameraLine;

// Fills every field but the two ends; returns line.
SCollisionLine* M3dColij_SetupLine(SCollisionLine* line);
