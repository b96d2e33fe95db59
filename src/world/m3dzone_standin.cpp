#include "world/m3dzone.h"

// The zone grid's line queries arrive with the collision queries; until then
// nothing is hit.
int M3dZone_CollideLine(SCollisionLine*, int) { return 0; }
