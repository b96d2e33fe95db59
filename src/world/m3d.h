// The 3D module: set-up of the projection for the screen.
#pragma once

void M3d_SetPixelAspect(int width, int height);
