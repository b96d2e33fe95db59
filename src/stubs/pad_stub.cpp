#include "stubs/pad_stub.h"

// No pads yet: nothing is ever held.
bool PadStub_Pad0HoldsR1R2() { return false; }
