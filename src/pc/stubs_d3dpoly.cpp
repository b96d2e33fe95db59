// Stand-ins for the primitive renderer until it lands.
#include "pc/shell_externs.h"

void D3DPOLY_Startup() {}
void D3DPOLY_StartScene() {}
void D3DPOLY_EndScene() {}
void D3DPOLY_ShutDown() {}
