// The headless display and 3D device as the renderer benchmarks need them, set
// up without the start-up's logging: a primary surface with a back buffer and
// a 16-bit depth buffer, and a device drawing on `workers` raster workers.
#pragma once

#include "pc/d3dinit.h"
#include "platform/display.h"
#include "platform/raster_queue.h"

namespace bench {

inline void OpenDevice(int width, int height, int workers)
{
    plat::SetRasterWorkers(workers);
    plat::Display_ResetForTest();
    plat::Display::Create(nullptr, &lpDirectDraw7);
    lpDirectDraw7->SetCooperativeLevel(plat::COOP_EXCLUSIVE | plat::COOP_FULLSCREEN);
    lpDirectDraw7->SetDisplayMode(width, height, 16);
    lpDirectDraw7->CreatePrimarySurface(1, &lpPrimaryBuffer);
    lpBackBuffer = lpPrimaryBuffer->AttachedBackBuffer();
    plat::SurfaceDesc zd{plat::SurfaceKind::ZBuffer, width, height, plat::PixelFormat::Depth16, true};
    lpDirectDraw7->CreateSurface(zd, &lpZBuffer);
    lpBackBuffer->AttachZBuffer(lpZBuffer);
    lpZBuffer->Release();
    lpDirectDraw7->QueryDirect3D(&lpDirect3D7);
    lpDirect3D7->CreateDevice(plat::DeviceKind::Hal, lpBackBuffer, &lpDirect3DDevice7);
    ScreenWidth = width;
    ScreenHeight = height;
    SoftwareRenderer = 0;
}

inline void CloseDevice()
{
    lpDirect3DDevice7->Release();
    lpDirect3D7->Release();
    lpPrimaryBuffer->Release();
    lpDirectDraw7->Release();
    plat::SetRasterWorkers(0);
    lpDirect3DDevice7 = nullptr;
    lpDirect3D7 = nullptr;
    lpPrimaryBuffer = lpBackBuffer = lpZBuffer = nullptr;
    lpDirectDraw7 = nullptr;
}

} // namespace bench
