// The console's video-memory packer. There is no video memory to pack on this
// platform: every operation is empty and no position is ever handed out.
#pragma once

struct TSPack;

void Pack_Init();
void Pack_CleanUp();
// Returns null and leaves *x and *y unchanged.
TSPack* Pack_Pack(int type, int w, int h, int* x, int* y, int bpp, int a, int b);
void Pack_Unpack(short x, short y);
void Pack_DefragmentFully();
