// Stand-ins for the texture manager until it lands.
#include "pc/shell_externs.h"

int d3dtex_debug = 0;
void D3DTEX_Init() {}
void D3DTEX_ShutDown() {}
void D3DTEX_SaveSurfaceAsBMP(const char*, plat::Surface*, int, int) {}
