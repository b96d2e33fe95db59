#include "objects/trig.h"

void Trig_TouchPoly(uint32_t /*id*/) {}
// Waits for the trigger commands: no extra region, no file named.
uint8_t ExtraObjectRegion = 0;
char Trig_ObjectPSXName[13] = {};
