#include "objects/trig.h"

// Waits for the trigger commands: no extra region, no file named.
uint8_t ExtraObjectRegion = 0;
char Trig_ObjectPSXName[13] = {};
