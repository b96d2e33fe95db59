/*
 * Lets calls to the packer link and run without doing anything; arguments are ignored.
 */
#include "render/pack.h"

void Pack_Init() {}
void Pack_CleanUp() {}
TSPack* Pack_Pack(int, int, int, int*, int*, int, int, int) { return nullptr; }
void Pack_Unpack(short, short) {}
void Pack_DefragmentFully() {}
