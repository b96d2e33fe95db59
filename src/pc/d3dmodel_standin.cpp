#include "pc/d3dmodel.h"

// Empty: nothing to start; the polygon viewer's controls change nothing yet.

int d3dpoly_debug = 0;

void D3DMODEL_Startup() {}
void D3DPOLY_DbgPoly(int) {}
void D3DPOLY_DbgZoom(int) {}
void D3DPOLY_DbgRot(int, int) {}
void D3DPOLY_DbgOff() {}
