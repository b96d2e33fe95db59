#include "world/m3dcolij.h"

// The collision queries arrive with their own module; until then a line is
// left as its caller filled it.
int32_t CollideCameraLine = 0;

SCollisionLine* M3dColij_SetupLine(SCollisionLine* line) { return line; }
