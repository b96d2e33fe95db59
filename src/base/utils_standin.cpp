#include "base/utils.h"

// The line query arrives with the collision layer; until then every line is clear.
int Utils_LineOfSight(const CVector*, const CVector*) { return 1; }
