/*
 * Both calls ignore their arguments and return 0 at once.
 */
#include "pc/pclibcd.h"

int CdControlF(unsigned char, const unsigned char*) { return 0; }
int CdIntToPos(int, CdlLOC*) { return 0; }
