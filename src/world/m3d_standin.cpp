#include "world/m3d.h"

// Empty: the projection keeps its aspect.

void M3d_SetPixelAspect(int, int) {}
