// Stand-in for the display double buffer's shut-down until the display layer lands.
#pragma once

// Releases the display devices; `full` also releases the display object itself.
void D3D_ShutDown(bool full);
