/*
 * Accepts the aspect call and ignores both values; no state changes.
 */
#include "world/stubs_m3d.h"

void M3d_SetPixelAspect(int, int) {}
