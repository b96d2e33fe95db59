// The console's vertical-sync and callback entry points. Nothing waits and no
// callback is ever called: the vertical-blank timer keeps time instead.
#pragma once

int VSync(int mode);
int VSyncCallback(void (*function)());
int ResetCallback();
int StopCallback();
