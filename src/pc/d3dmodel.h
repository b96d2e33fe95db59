// The Direct3D model path.
#pragma once

void D3DMODEL_Startup();

// The polygon viewer (a debug view of one model's polygons). It starts switched
// off; while `d3dpoly_debug` is set the window's debug keys drive it.
extern int d3dpoly_debug;
enum {
    D3DPOLY_DBGPOLY_NEXT = 1,
    D3DPOLY_DBGPOLY_PRIOR = 2,
    D3DPOLY_DBGZOOM_IN = 3,
    D3DPOLY_DBGZOOM_OUT = 4,
    D3DPOLY_DBGROT_IN = 5,
    D3DPOLY_DBGROT_OUT = 6,
    D3DPOLY_DBGROT_AXIS_X = 7,
    D3DPOLY_DBGROT_AXIS_Y = 8,
    D3DPOLY_DBGROT_AXIS_Z = 9,
};
void D3DPOLY_DbgPoly(int mode);
void D3DPOLY_DbgZoom(int mode);
void D3DPOLY_DbgRot(int axis, int direction);
void D3DPOLY_DbgOff();
