// Stand-ins for the PC input devices until they land.
#include "pc/shell_externs.h"

void InitDirectInput(HWND, HINSTANCE) {}
void PCINPUT_SetEscapeMode(int) {}
void PCINPUT_WriteOptions(FILE*) {}
void PCINPUT_ReadOptions(FILE*) {}
