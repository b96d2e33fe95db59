// Services of other modules that the start-up, the window procedure and the
// display calls use. Until those modules land, the definitions live in the
// stubs_*.cpp files next to this header (they do nothing visible).
#pragma once

#include <cstdio>

#include "pc/wintypes.h"
#include "platform/display.h"

// Texture manager.
extern int d3dtex_debug;
void D3DTEX_Init();
void D3DTEX_ShutDown();
void D3DTEX_SaveSurfaceAsBMP(const char* fileName, plat::Surface* surface, int width, int height);

