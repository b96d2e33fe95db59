/*
 * Start-up of the model path does nothing and leaves no state.
 */
#include "pc/stubs_d3dmodel.h"

void D3DMODEL_Startup() {}
