// Palettes of 16 or 256 console colours, one entry per checksum, with the
// palette ids of the console's two palette pools.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t PALETTE_16_ENTRY = 1;
constexpr std::uint8_t PALETTE_256_ENTRY = 2;

// Rows in each pool; row 0 of each is reserved.
constexpr int kPal16Rows = 256;
constexpr int kPal256Rows = 75;
// The id of a palette that got no row because its pool was full; no row has it.
constexpr std::uint16_t kPalNoClut = 0xFFFF;

typedef struct tag_S_Pal {
    std::uint16_t Clut;  // ((area y + slot) << 6) | ((area x >> 4) & 0x3F)
    std::uint8_t slot;   // row within its pool
    std::uint8_t flags;  // PALETTE_16_ENTRY or PALETTE_256_ENTRY
    std::uint16_t Usage; // textures built with it
    std::uint8_t InVRAM;
    std::uint8_t RemapIndex; // index whose colour was exchanged with index 0, or 0
    std::uint32_t Checksum;
    // The colours its textures are drawn with (16 or 256, bit 15 opaque, 0
    // transparent); they lie in the entry's own block, behind it.
    std::uint16_t* pColours;
    tag_S_Pal* pNext;
    tag_S_Pal* pPrevious;
} S_Pal;

// What other modules read, as at program start: no palettes, no pool areas.
struct SPalState {
    S_Pal* pPaletteList = nullptr;
    int Pal256X = 0, Pal256Y = 0, Pal16X = 0, Pal16Y = 0;
};
extern SPalState gPal;

extern S_Pal*& pPaletteList;
extern int& Pal256X;
extern int& Pal256Y;
extern int& Pal16X;
extern int& Pal16Y;

void Pal_Init();
void Pal_Cleanup();
S_Pal* Pal_FindPaletteEntry(std::uint32_t checksum);
// Creates the entry for a palette, normalises its colours in place for
// transparency (and, with remap, moves the transparent colour to index 0).
S_Pal* Pal_LoadPalette(std::uint32_t checksum, std::uint16_t* colours, std::uint8_t flags, int remap);
// The same for colours read out of a file: refuses, with a log line, colour
// data of fewer bytes than the flags' palette needs.
S_Pal* Pal_LoadPaletteBounded(std::uint32_t checksum, std::uint16_t* colours, std::size_t colourBytes,
                              std::uint8_t flags, int remap);
// Deletes every entry whose Usage is 0, giving its row back.
void Pal_RemoveUnusedPalettes();

// The lowest free row, or -1 (reported) when the pool is full.
int GetFree16Slot();
int GetFree256Slot();
void Free16Slot(std::uint16_t clut);
void Free256Slot(std::uint16_t clut);
int Get16SlotNumber(std::uint16_t clut);
int Get256SlotNumber(std::uint16_t clut);

// Reads the palette's 16 or 256 colours into memory.
void Pal_CopyToMemory(S_Pal* pal, void* memory);
// Takes the palette's colours from memory and rebuilds the textures that are
// drawn with it.
void Pal_StoreFromMemory(S_Pal* pal, void* memory);
// A texture's picture was replaced by an 8-bit BMP image: its palette takes
// the picture's colours (magenta transparent), as the textures sharing it are
// drawn with them from now on. Colours the image does not hold stay.
void Pal_TakeBMPColours(S_Pal* pal, const char* bmpImage, std::size_t imageBytes);
// Takes a new 256-colour row for a copy of another; returns its id.
std::uint16_t Copy256Clut(std::uint16_t clut);
void Overload256Clut(std::uint16_t from, std::uint16_t to);
void Pal_ReportUsage();

// Tests: no palettes and no free rows, as before Pal_Init. The entries lie in the
// game heap and go with it.
void Pal_ResetForTest();
