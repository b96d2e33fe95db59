/*
 * Reports idle pads: updating returns 0 and L2 reads as up.
 */
#include "base/stubs_pad.h"

int Pad_Update() { return 0; }
bool PadStub_L2Down(int) { return false; }
