#include "stubs/display_stub.h"

// Nothing to release until the display layer exists.
void D3D_ShutDown(bool) {}
