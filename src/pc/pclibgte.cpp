/*
 * Set-up is an empty call, so its place in the start-up order does not matter.
 */
#include "pc/pclibgte.h"

void InitGeom() {}
