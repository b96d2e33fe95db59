/*
 * Both calls return at once and change nothing.
 */
#include "pc/pclibspu.h"

void SpuSetKey(long, unsigned long) {}
void SpuQuit() {}
