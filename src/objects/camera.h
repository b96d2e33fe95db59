// The game camera: one per player on CameraList, following its skater.
#pragma once

#include <cstdint>

#include "objects/ob.h"

class CCamera : public CBody {
public:
    // Extra yaw turned into the wanted orientation (low 16 bits the angle).
    int32_t mLookYaw;
    int32_t mZoom;
    int GetZoom();
};

// The framing of the follow camera: horizontal distance, height and pitch.
extern int CameraDistance;
extern int CameraHeight;
extern int CameraPitch;
