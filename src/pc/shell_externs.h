// Services of other modules that the start-up, the window procedure and the
// display calls use. Until those modules land, the definitions live in the
// stubs_*.cpp files next to this header (they do nothing visible).
#pragma once

#include <cstdio>

#include "pc/wintypes.h"
#include "platform/display.h"

// Primitive renderer.
void D3DPOLY_Startup();
void D3DPOLY_StartScene();
void D3DPOLY_EndScene();
void D3DPOLY_ShutDown();
