/*
 * Each call returns 0 at once and drops any callback.
 */
#include "pc/pclibetc.h"

int VSync(int) { return 0; }
int VSyncCallback(void (*)()) { return 0; }
int ResetCallback() { return 0; }
int StopCallback() { return 0; }
