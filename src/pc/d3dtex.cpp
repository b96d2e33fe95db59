#include "pc/d3dtex.h"

D3DPixelFormat textureFormat;
D3DTextureListEntry* texFront = nullptr;
D3DTextureListEntry* texEnd = nullptr;
int texCount = 0;
D3DPaletteListEntry* palFront = nullptr;
D3DPaletteListEntry* palEnd = nullptr;
int palCount = 0;
int TexHighRes = 0;
