#include "pc/d3dmodel.h"

// Empty: nothing to start.

void D3DMODEL_Startup() {}
