// The texture manager: every texture and palette the device holds, in the one
// 16-bit pixel format chosen at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device3d_types.h"
#include "platform/display.h"

struct Texture;
struct D3DPaletteListEntry;

// One texture surface. Lives on the general-purpose heap, never in a file.
struct D3DTextureListEntry {
    plat::Surface* lpddsTexture;   // null in software mode once the memory copy exists
    Texture* sTexture;             // the record using this entry, or null
    uint32_t checksum;             // 0 for BMP images and glyphs
    int orgWidth, orgHeight;       // image size as loaded
    int width, height;             // surface size after rounding
    int isOpaque;                  // 1 until a transparent texel is written
    void* texData;                 // source pixels while building; software mode: the memory copy
    D3DPaletteListEntry* palEntry; // the palette it was built with; 1 marks a 24-bit replacement
    // A texture record's own copy of its source, so a palette change can
    // rebuild it: indexColours colours in the texture format, then the 4- or
    // 8-bit rows. Null for images no record uses (sprites, glyphs).
    uint16_t* indexData;
    int indexColours;
    D3DTextureListEntry* next;
    D3DTextureListEntry* prev;
};

struct D3DPaletteListEntry {
    uint32_t checksum;
    int numColors; // 16 or 256
    uint16_t* pal; // colours in the texture format, owned by the caller
    D3DPaletteListEntry* next;
    D3DPaletteListEntry* prev;
    bool ownsPal; // pal is the entry's own copy, taken when the caller's memory went
};

struct D3DPixelFormat {
    plat::PixelFormat format;
    int rBits, gBits, bBits, aBits;
    int rShift, gShift, bShift, aShift;
};

// The texture manager's state as at program start. Other modules read it
// under the names below, which are its fields.
struct SD3DTexState {
    D3DPixelFormat textureFormat = {};
    D3DTextureListEntry* texFront = nullptr;
    D3DTextureListEntry* texEnd = nullptr;
    int texCount = 0;
    D3DPaletteListEntry* palFront = nullptr;
    D3DPaletteListEntry* palEnd = nullptr;
    int palCount = 0;
    int TexHighRes = 0;
    // The game size of the texture whose replacement is being built.
    int InternalTextureWidth = 0;
    int InternalTextureHeight = 0;
    // The texture viewer: nothing switches it on and nothing draws it; while
    // d3dtex_debug is set the frame start skips the renderer's scene start.
    int d3dtex_debug = 0;
    float d3dtex_zoom = 1.0f;
    D3DTextureListEntry* d3dtex_dbgEntry = nullptr;
};
extern SD3DTexState gD3DTex;

extern D3DPixelFormat& textureFormat;
extern D3DTextureListEntry*& texFront;
extern D3DTextureListEntry*& texEnd;
extern int& texCount;
extern D3DPaletteListEntry*& palFront;
extern D3DPaletteListEntry*& palEnd;
extern int& palCount;
extern int& TexHighRes;
extern int& InternalTextureWidth;
extern int& InternalTextureHeight;
extern int& d3dtex_debug;
extern float& d3dtex_zoom;
extern D3DTextureListEntry*& d3dtex_dbgEntry;
enum { D3DTEX_DBGIMG_NEXT = 1, D3DTEX_DBGIMG_PRIOR = 2, D3DTEX_DBGZOOM_IN = 3, D3DTEX_DBGZOOM_OUT = 4 };

// The largest surface side the display creates; bigger images are refused.
constexpr int kTexMaxSurfaceSide = 4096;

// Chooses the texture format from those the device offers (ARGB1555, else
// ABGR1555, else ARGB4444, else the first offered).
void D3DTEX_Init();

// Registers a palette: its colours (console 15-bit colours) are converted in
// place to the texture format and the pointer is kept. An entry of the same
// checksum whose memory went (holding its own copy) takes these colours
// instead of a new entry being added; live duplicates are not checked.
void D3DTEX_AddToPaletteList(unsigned checksum, uint16_t* colours, int numColors);
// A block of memory (a level file) is about to be freed or rewritten: every
// palette whose colours lie in it keeps its own copy of them. (Texture entries
// hold no pointer into a file once built.)
void D3DTEX_ForgetMemory(const void* block, size_t bytes);
// Converts like D3DTEX_AddToPaletteList after giving every non-zero colour 0x8000.
void D3DTEX_ConvertPalette(uint16_t* colours, int n);

// Builds the texture of a texture record (width at byte 16, height at 18,
// pixels from 20; 4 or 8 bits a pixel as the palette has 16 or 256 colours)
// for the Texture record `texture`, linking both. With TexHighRes a 24-bit BMP
// named by the checksum in NEWTEX replaces the pixels. Returns the entry, or
// null when the record or its replacement is refused (logged).
void* D3DTEX_AddToTextureList(char* record, unsigned palChecksum, void* texture);
// The same for a record read out of a file: refuses, with a log line, a record
// of fewer than `recordBytes` bytes than its sizes need.
void* D3DTEX_AddToTextureListBounded(char* record, size_t recordBytes, unsigned palChecksum, void* texture);
// Builds from raw 4- or 8-bit pixels with colours already in the texture
// format (font glyphs); checksum 0.
void* D3DTEX_AddToTextureList2(char* pixels, int width, int height, char* clut, int numColors, void* texture);
// Builds from an 8-bit BMP file image in memory into `entry`, or into a new
// entry at the end of the list when null. An entry that has a surface keeps
// it and receives the image stretched to its size. Null when refused.
void* D3DTEX_AddToTextureList3(char* bmpImage, void* entry, int noRelease);
void* D3DTEX_AddToTextureList3Bounded(char* bmpImage, size_t imageBytes, void* entry, int noRelease);
// Rebuilds an existing entry from a BMP image and links it with `texture`; a
// Texture that used the entry before, and an entry that `texture` used before,
// lose their link.
void D3DTEX_DownloadBMPToEntry(void* entry, char* bmpImage, void* texture);
void D3DTEX_DownloadBMPToEntryBounded(void* entry, char* bmpImage, size_t imageBytes, void* texture);
// Rebuilds a texture record's entry from its kept source pixels with the
// first numColors of its colours replaced by these console colours (bit 15
// opaque, 0 transparent); the others stay. Entries without a kept source are
// left alone.
void D3DTEX_RecolourEntry(void* entry, const uint16_t* colours, int numColors);
// texture->d3dTexture = entry and entry->sTexture = texture, each when not null.
void D3DTEX_SetupPointers(void* texture, void* entry);
// Releases the surface (unbinding it from stage 0 when the device still holds
// it), clears the Texture's link, unlinks and frees the entry.
void D3DTEX_FreeTextureEntry(void* entry);

// Slices an image for the sprite code. Each slice's surface fits the device's
// limits; slice i runs column by column, row by row within a column, with
// rectangle {left, top, right, bottom} in image pixels. Returns the count.
// `*slices` and `*rects` are single heap arrays (free()); the slices are not in
// the texture list and their owner releases their surfaces. When the image
// fits, the one slice is a copy of the entry holding its own reference to the
// entry's surface (none in software mode) and sharing its memory copy, and the
// entry stays with its surface; otherwise the entry itself (its surface and
// memory copy) is consumed and freed.
int D3DTEX_BreakUpTexture(D3DTextureListEntry* entry, D3DTextureListEntry** slices, plat::Rect** rects);

void D3DTEX_ClearTextureList();
void D3DTEX_ClearPaletteList();
void D3DTEX_ShutDown();

// Writes width x height pixels of a 16-bit surface as a 24-bit BMP; names in
// the game's form are mapped into the working folder.
void D3DTEX_SaveSurfaceAsBMP(const char* fileName, plat::Surface* surface, int width, int height);

void D3DTEX_DbgShow();
void D3DTEX_DbgImg(int mode);
void D3DTEX_DbgZoom(int mode);

// Tests: frees both lists and puts the texture globals back to their start values.
void D3DTEX_ResetForTest();
