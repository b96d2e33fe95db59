#include "pc/d3dpoly.h"

// Waits for the model path's polygon viewer.
void D3DPOLY_DbgOff() {}
