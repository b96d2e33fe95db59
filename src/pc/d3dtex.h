// The texture manager: every texture and palette the device holds, in the one
// 16-bit pixel format chosen at start-up.
#pragma once

#include <cstdint>

#include "platform/device3d_types.h"
#include "platform/display.h"

struct Texture;
struct D3DPaletteListEntry;

// One texture surface. Lives on the general-purpose heap, never in a file.
struct D3DTextureListEntry {
    plat::Surface* lpddsTexture;  // null in software mode once the memory copy exists
    Texture* sTexture;            // the record using this entry, or null
    uint32_t checksum;            // 0 for BMP images and glyphs
    int orgWidth, orgHeight;      // image size as loaded
    int width, height;            // surface size after rounding
    int isOpaque;                 // 1 until a transparent texel is written
    void* texData;                // source pixels while building; software mode: the memory copy
    D3DPaletteListEntry* palEntry;  // the palette it was built with; 1 marks a 24-bit replacement
    D3DTextureListEntry* next;
    D3DTextureListEntry* prev;
};

struct D3DPaletteListEntry {
    uint32_t checksum;
    int numColors;                // 16 or 256
    uint16_t* pal;                // colours in the texture format, owned by the caller
    D3DPaletteListEntry* next;
    D3DPaletteListEntry* prev;
};

struct D3DPixelFormat {
    plat::PixelFormat format;
    int rBits, gBits, bBits, aBits;
    int rShift, gShift, bShift, aShift;
};

extern D3DPixelFormat textureFormat;
extern D3DTextureListEntry *texFront, *texEnd;
extern int texCount;
extern D3DPaletteListEntry *palFront, *palEnd;
extern int palCount;
extern int TexHighRes;
