/*
 * Defines the default light and the current camera and viewport pointers, both null at start.
 */
#include "world/m3ddefs.h"

SLight M3d_DefaultLight = {
    {{0, 4096, 0}, {0, -4096, 0}, {0, 0, 4096}},
    {{4096, 2304, 2048}, {2048, 3328, 2048}, {512, 4096, 2048}},
    512, 512, 512,
};

SCamera* pCurrentCamera = nullptr;
SViewport* pCurrentViewport = nullptr;
