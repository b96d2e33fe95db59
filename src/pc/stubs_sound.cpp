// Stand-ins for the sound library until it lands.
#include "pc/shell_externs.h"

void SOUNDLIB_Init(HWND) {}
void SOUNDLIB_Shutdown() {}
