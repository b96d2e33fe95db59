// Stand-in for the 3D module's pixel-aspect set-up until the model renderer lands.
#pragma once

void M3d_SetPixelAspect(int width, int height);
