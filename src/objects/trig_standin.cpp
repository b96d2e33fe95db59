#include "objects/trig.h"

void Trig_TouchPoly(uint32_t /*id*/) {}
