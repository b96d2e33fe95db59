// Colour changes of the custom skater's clothes: a palette is converted once
// into hue, saturation and value, and every recolouring starts again from
// that buffer. All arithmetic is integer, in 12.20 fixed point.
#pragma once

#include <cstdint>

struct tag_S_Pal;
using S_Pal = tag_S_Pal;

// One buffer entry: hue in degrees (0 to 360 exclusive), saturation and value
// (0 to just below 1.0; value 1.0 is a channel of 256), all 12.20, and the
// source colour's bit 15.
struct HSV32 {
    int32_t h;
    int32_t s;
    int32_t v;
    int32_t bit15; // 0x8000 or 0
};
static_assert(sizeof(HSV32) == 16);

// A palette's buffer; a 16-colour palette uses the first 16 entries.
struct HSV_256 {
    HSV32 entry[256];
};
static_assert(sizeof(HSV_256) == 4096);

// A recolouring request: hue offset in whole degrees, saturation and value
// factors where 128 keeps the channel.
struct HSV_VALUE {
    int hue;
    int saturation;
    int value;
};

constexpr int32_t kHsvOne = 1 << 20;

void Create_RGBToHSV(uint8_t r, uint8_t g, uint8_t b, int32_t* h, int32_t* s, int32_t* v);
void Create_HSVToRGB(int32_t h, int32_t s, int32_t v, uint8_t* r, uint8_t* g, uint8_t* b);
// Reads the palette's 16 or 256 colours into the buffer as HSV.
void Create_PaletteToHSV(S_Pal* palette, HSV_256* buffer);
// Entry `index` as whole degrees and saturation and value 0..255.
void Create_GetPaletteEntryHSV(int index, const HSV_256* buffer, int* hue, int* saturation, int* value);
// Stores into the palette its buffer's colours with the hue shifted and
// saturation and value scaled, for the entries below `count`; the others get
// the buffer's colours back unchanged.
void Create_RecolorPalette(S_Pal* palette, const HSV_256* buffer, int hue, int saturation, int value, int count);
uint8_t Create_Min3(uint8_t a, uint8_t b, uint8_t c);
uint8_t Create_Max3(uint8_t a, uint8_t b, uint8_t c);
