/*
 * The clear request is accepted, touches no memory and reports 0.
 */
#include "pc/stubs_psxgpu.h"

int PSXSTUB_ClearRect(RECT*, int, int, int) { return 0; }
