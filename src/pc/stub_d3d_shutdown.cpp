// Temporary: the display shut-down until the display double buffer lands.
void D3D_ShutDown(bool all);

void D3D_ShutDown(bool /*all*/) {}
