// The primitive renderer: walks ordering tables and draws every record through
// the 3D device (or hands it to the software rasteriser in software mode),
// turning the console's flags into render states with a small state cache.
#pragma once

#include <cstdint>

#include "runtime/prim.h"

struct Texture;

void D3DPOLY_Startup();
void D3DPOLY_ShutDown();
// Once per frame around all drawing.
void D3DPOLY_StartScene();
void D3DPOLY_EndScene();
// Draws every record from start along the links (table entries are skipped).
void D3DPOLY_DrawOTag(P_TAG* start);
void D3DPOLY_DrawPrim(void* record);
// The device viewport rectangle in screen pixels (depth range kept).
void D3DPOLY_SetDrawArea(int x, int y, int w, int h);

// Internal state setters of the drawing layer, visible here for the tests of
// its state cache; each skips the value it set last, and in software mode
// only notes the value. The other setters are private to d3dpoly.cpp.
void setZBufferMode(int mode);    // 0 off, 1 test only, 2 test and write
void setAlphaBlendMode(int mode); // 0..6, see the blend table
void setColorOperation(int mode); // bit 0 gouraud, bit 1 modulate the texture

// The brightness curve: 0xRRGGBB of a colour as every vertex shows it.
uint32_t D3DPOLY_Shade(uint8_t r, uint8_t g, uint8_t b);
// The semi-transparency mode (0..3) that untextured semi-transparent records use.
int D3DPOLY_SemiTransMode();

// Tests: no render table, colour curves or cached device states, as at program start.
void D3DPOLY_ResetForTest();

// The polygon viewer (a debug view of one model's polygons; the model path,
// world/d3dmodel.h, draws it). It starts switched off; while `d3dpoly_debug`
// is set the window's debug keys drive it.
struct SD3DPolyState {
    int d3dpoly_debug = 0;
};
extern SD3DPolyState gD3DPoly;
extern int& d3dpoly_debug;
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
// The viewer's values.
int D3DPOLY_DbgShownPoly();
float D3DPOLY_DbgZoomValue();
float D3DPOLY_DbgRotValue(int axis);
