// The display-object calls of the frame: scenes, flip, clears, restore of lost
// surfaces, screenshots and shut-down.
#pragma once

void D3D_BeginScene();
void D3D_EndSceneAndFlip();
// Clears the render target to a << 24 | r << 16 | g << 8 | b and, with
// Direct3D, the depth buffer to 0.0.
void D3D_ClearScene(int a, int r, int g, int b);
// Software mode only: locks the back buffer until D3D_EndSceneAndFlip.
void D3D_LockScreen(char** surface, int* width, int* height, int* pitch);
void D3D_ClearBuffers();
void D3D_RestoreSurfaces();
void D3D_ScreenShot();
void D3D_ShutDown(bool all);
int D3D_CountBits(unsigned mask);
int D3D_CountLeadingZeroBits(unsigned mask);

// Tests: the screen is not locked.
void D3DSCREEN_ResetForTest();
