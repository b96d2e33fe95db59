// Records that connect the 3D pipeline: the render camera, the viewport and
// the light set an item is lit with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/gte.h"

// The per-player render camera. The game camera and the preview screens write
// position, focus, angles and the camera matrix; the render set-up fills the
// view and projection view matrices.
struct SCamera {
    int32_t Unused0;
    int32_t PosX, PosY, PosZ; // whole world units
    int32_t Unused1;
    int32_t FocusX, FocusY, FocusZ; // the camera's target, whole units
    int32_t Unused2[3];
    int16_t AngX, AngY, AngZ; // 4096 per turn
    int16_t Pad;
    MATRIX CameraMatrix;   // camera space to world space, translation = position
    MATRIX ViewMatrix;     // transpose of the camera matrix
    MATRIX ProjViewMatrix; // view matrix, rows 0 and 1 scaled by the pixel aspect
    int32_t Unused3[4];
};
static_assert(sizeof(MATRIX) == 32);
static_assert(offsetof(SCamera, AngX) == 44);
static_assert(offsetof(SCamera, CameraMatrix) == 52);
static_assert(sizeof(SCamera) == 164);

// A screen rectangle in the 512-wide design space with its depth range and
// projection. Set-up derives the last three fields.
struct SViewport {
    uint16_t Right;  // exclusive
    uint16_t Bottom; // exclusive
    uint16_t Left;
    uint16_t Top;
    uint16_t Near;
    uint16_t Far;        // replaced by the fog range's far distance at every set-up
    uint16_t Projection; // 4096 x tan(half horizontal field of view)
    uint16_t ProjDistance;
    uint16_t CentreX;
    uint16_t CentreY;
};
static_assert(sizeof(SViewport) == 20);

// Light directions (rows, 4096 = unit), their colour contributions (row r =
// red, green, blue of lights 0..2, 4096 = full) and the back colour.
struct SLight {
    int16_t LightMatrix[3][3];
    int16_t ColourMatrix[3][3];
    int32_t BackR, BackG, BackB;
};
static_assert(offsetof(SLight, BackR) == 36);
static_assert(sizeof(SLight) == 48);

// What other modules read, as at program start: the default light, no camera
// and no viewport.
struct SM3dDefsState {
    SLight DefaultLight = {
        {{0, 4096, 0}, {0, -4096, 0}, {0, 0, 4096}},
        {{4096, 2304, 2048}, {2048, 3328, 2048}, {512, 4096, 2048}},
        512,
        512,
        512,
    };
    SCamera* pCurrentCamera = nullptr;
    SViewport* pCurrentViewport = nullptr;
};
extern SM3dDefsState gM3dDefs;

extern SLight& M3d_DefaultLight;
extern SCamera*& pCurrentCamera;
extern SViewport*& pCurrentViewport;

// Tests: the default light as at program start, no camera and no viewport.
void M3d_ResetForTest();
