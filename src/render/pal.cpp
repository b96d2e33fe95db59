/*
 * Keeps a linked list of palettes, each with its colours in drawing form and an id taken from one
 * of two row pools. Pal_Init must run first, since until then no row is free. Pal_LoadPalette
 * normalises the colours, takes a row and puts the entry at the head of the list;
 * Pal_RemoveUnusedPalettes later gives back the rows and memory of entries whose Usage is 0.
 * Changed colours go through Pal_StoreFromMemory, which also recolours the built textures that
 * point to the palette.
 */
#include "render/pal.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/debug.h"
#include "base/mem.h"
#include "render/pack.h"
#include "render/texture.h"
#include "pc/d3dtex.h"
#include "platform/reset.h"

SPalState gPal;

S_Pal*& pPaletteList = gPal.pPaletteList;
int& Pal256X = gPal.Pal256X;
int& Pal256Y = gPal.Pal256Y;
int& Pal16X = gPal.Pal16X;
int& Pal16Y = gPal.Pal16Y;

namespace {

constexpr std::uint16_t kKeyColour = 0x7C1F; // full red and blue: transparent in the source art
constexpr std::uint16_t kOpaque = 0x8000;

// What only this file reads: which rows of each pool are free (none before Pal_Init).
struct State {
    bool free16[kPal16Rows] = {};
    bool free256[kPal256Rows] = {};
};
State gState;

// While both areas lie at 0, row 5 of either pool gets the id 5 << 6 = 320. The id alone then
// cannot tell the pools apart; the palette's flags have to.
std::uint16_t clutOf(int areaX, int areaY, int slot)
{
    return std::uint16_t(((areaY + slot) << 6) | ((areaX >> 4) & 0x3F));
}

int takeRow(bool* rows, int count, const char* exhausted)
{
    int i = 0;
    while (i < count && !rows[i])
        ++i;
    ASSERT_HERE(i < count, "%s", exhausted);
    if (i == count)
        return -1;
    rows[i] = false;
    return i;
}

// Finds the row by building each row's id and comparing, so an id that no row of this pool has
// changes nothing beyond the failed assertion.
void freeRow(bool* rows, int count, int areaX, int areaY, std::uint16_t clut, const char* missing)
{
    int i = 0;
    while (i < count && clutOf(areaX, areaY, i) != clut)
        ++i;
    ASSERT_HERE(i < count, "%s", missing);
    if (i < count)
        rows[i] = true;
}

int coloursOf(std::uint8_t flags) { return (flags & PALETTE_16_ENTRY) ? 16 : 256; }

} // namespace

void Pal_Init()
{
    // Entries still listed belong to loaded files that are gone by now.
    pPaletteList = nullptr;
    ASSERT_HERE(Pal256X == 0, "Pal256X not zero (%d)", Pal256X);
    Pack_Pack(0, 256, kPal256Rows, &Pal256X, &Pal256Y, 16, 0, 0);
    Pack_Pack(0, 16, kPal16Rows, &Pal16X, &Pal16Y, 16, 0, 0);
    for (bool& row : gState.free16)
        row = true;
    for (bool& row : gState.free256)
        row = true;
    // Must follow the loops, which free row 0 as well; after this takeRow hands out row 1 first.
    gState.free16[0] = false;
    gState.free256[0] = false;
}

void Pal_Cleanup()
{
    Pack_Unpack(short(Pal256X), short(Pal256Y));
    Pack_Unpack(short(Pal16X), short(Pal16Y));
    Pal256X = 0;
    Pal16X = 0;
}

// If two entries have one checksum the newer is found, because Pal_LoadPalette adds at the head
// and does not look for an existing entry.
S_Pal* Pal_FindPaletteEntry(std::uint32_t checksum)
{
    for (S_Pal* p = pPaletteList; p != nullptr; p = p->pNext)
        if (p->Checksum == checksum)
            return p;
    return nullptr;
}

S_Pal* Pal_LoadPalette(std::uint32_t checksum, std::uint16_t* colours, std::uint8_t flags, int remap)
{
    const int n = coloursOf(flags);
    // One block holds the entry and the 32 or 512 bytes of colours, so a single Mem_DeleteAligned
    // frees both.
    auto* pal = static_cast<S_Pal*>(Mem_NewAligned(unsigned(sizeof(S_Pal) + std::size_t(n) * 2), 0, 1));
    // Clearing also sets Usage to 0, so Pal_RemoveUnusedPalettes deletes the entry unless a user
    // has been counted before it runs.
    std::memset(pal, 0, sizeof *pal);
    pal->pColours = reinterpret_cast<std::uint16_t*>(pal + 1);
    pal->Checksum = checksum;
    pal->pNext = pPaletteList;
    if (pPaletteList != nullptr)
        pPaletteList->pPrevious = pal;
    pPaletteList = pal;
    pal->flags = flags;
    ASSERT_HERE((flags & 3) != 3 && (flags & 3) != 0, "Bad flags");

    // The search has to come before the next loop, which turns the key colour and black alike into
    // 0.
    int transparent = -1;
    for (int i = 0; i < n && transparent < 0; ++i)
        if ((colours[i] & 0x7FFF) == kKeyColour)
            transparent = i;
    for (int i = 0; i < n; ++i) {
        // Bit 15 is left out of the test, so 0x8000 becomes 0 like plain black, while 0x001F
        // becomes 0x801F.
        std::uint16_t c = colours[i] & 0x7FFF;
        colours[i] = (c == kKeyColour || c == 0) ? std::uint16_t(0) : std::uint16_t(colours[i] | kOpaque);
    }
    // With the key colour at index 5, colours[0] becomes 0, colours[5] gets the former first
    // colour and RemapIndex is 5. Pixels that use these two indices must be exchanged to match.
    if (remap != 0 && transparent >= 0) {
        std::swap(colours[transparent], colours[0]);
        pal->RemapIndex = std::uint8_t(transparent);
    } else {
        pal->RemapIndex = 0;
    }
    std::memcpy(pal->pColours, colours, std::size_t(n) * 2);

    const bool small = n == 16;
    const int areaX = small ? Pal16X : Pal256X;
    const int areaY = small ? Pal16Y : Pal256Y;
    const int slot = small ? GetFree16Slot() : GetFree256Slot();
    if (slot < 0) {
        // No row: an id that no row has, so removing the palette frees nothing.
        pal->slot = 0;
        pal->Clut = kPalNoClut;
    } else {
        pal->slot = std::uint8_t(slot);
        pal->Clut = clutOf(areaX, areaY, slot);
    }
    ASSERT_HERE(areaY == 0, "256 color palette not packed at top of tpage\n  Needed for fadeing fixes");
    pal->InVRAM = 1;
    return pal;
}

S_Pal* Pal_LoadPaletteBounded(std::uint32_t checksum, std::uint16_t* colours, std::size_t colourBytes,
                              std::uint8_t flags, int remap)
{
    // The size is checked before anything is allocated: 16 colours need 32 bytes, 256 need 512.
    const int n = coloursOf(flags);
    if (colours == nullptr || colourBytes < std::size_t(n) * 2) {
        DEBUG_printf("Palette %08X: %zu bytes of colours, %d-colour palette refused\n", unsigned(checksum),
                     colours == nullptr ? std::size_t(0) : colourBytes, n);
        return nullptr;
    }
    return Pal_LoadPalette(checksum, colours, flags, remap);
}

void Pal_RemoveUnusedPalettes()
{
    S_Pal* p = pPaletteList;
    while (p != nullptr) {
        // Read first, because p may be freed below.
        S_Pal* next = p->pNext;
        if (p->Usage == 0) {
            if (p->Clut != kPalNoClut) {
                if (p->flags & PALETTE_16_ENTRY)
                    Free16Slot(p->Clut);
                else
                    Free256Slot(p->Clut);
            }
            if (p->pPrevious != nullptr)
                p->pPrevious->pNext = next;
            else
                pPaletteList = next;
            if (next != nullptr)
                next->pPrevious = p->pPrevious;
            Mem_DeleteAligned(p);
        }
        p = next;
    }
}

int GetFree16Slot() { return takeRow(gState.free16, kPal16Rows, "Run out of 16 colour palettes"); }
int GetFree256Slot() { return takeRow(gState.free256, kPal256Rows, "Run out of 256 colour palettes"); }

void Free16Slot(std::uint16_t clut)
{
    freeRow(gState.free16, kPal16Rows, Pal16X, Pal16Y, clut, "Couldn't deallocate 16 colour palette");
}

void Free256Slot(std::uint16_t clut)
{
    freeRow(gState.free256, kPal256Rows, Pal256X, Pal256Y, clut, "Couldn't deallocate 256 colour palette");
}

int Get16SlotNumber(std::uint16_t) { return 0; }
int Get256SlotNumber(std::uint16_t) { return 0; }

void Pal_CopyToMemory(S_Pal* pal, void* memory)
{
    ASSERT_HERE(pal != nullptr && pal->InVRAM, "Requested palette not loaded in VRAM.");
    // An entry made elsewhere than Pal_LoadPalette has no colours to give.
    if (pal == nullptr || memory == nullptr || pal->pColours == nullptr)
        return;
    std::memcpy(memory, pal->pColours, std::size_t(coloursOf(pal->flags)) * 2);
}

void Pal_StoreFromMemory(S_Pal* pal, void* memory)
{
    ASSERT_HERE(pal != nullptr && pal->InVRAM, "Requested palette not loaded in VRAM.");
    if (pal == nullptr || memory == nullptr || pal->pColours == nullptr)
        return;
    const int n = coloursOf(pal->flags);
    // Colours are stored as given, without the key colour handling of Pal_LoadPalette, so memory
    // must already have bit 15 set for opaque and 0 for transparent.
    std::memcpy(pal->pColours, memory, std::size_t(n) * 2);
    for (Texture* bucket : TextureHash)
        for (Texture* t = bucket; t != nullptr; t = t->pNext)
            if (t->pPalette == pal && t->d3dTexture != nullptr)
                D3DTEX_RecolourEntry(t->d3dTexture, pal->pColours, n);
}

void Pal_TakeBMPColours(S_Pal* pal, const char* bmpImage, std::size_t imageBytes)
{
    constexpr std::size_t kBmpHeader = 54;
    if (pal == nullptr || pal->pColours == nullptr || bmpImage == nullptr || imageBytes < kBmpHeader)
        return;
    const auto* bmp = reinterpret_cast<const std::uint8_t*>(bmpImage);
    const int n = coloursOf(pal->flags);
    // The image's colour table: biClrUsed entries, else 2^bits, and never
    // past the pixel data or the image's end.
    const unsigned bits = bmp[28] | bmp[29] << 8;
    const std::size_t used = std::size_t(bmp[46] | bmp[47] << 8 | bmp[48] << 16 | std::size_t(bmp[49]) << 24);
    const std::size_t dataOffset = std::size_t(bmp[10] | bmp[11] << 8 | bmp[12] << 16 | std::size_t(bmp[13]) << 24);
    std::size_t entries = used != 0 ? used : bits <= 8 ? std::size_t(1) << bits : 0;
    const std::size_t end = dataOffset < imageBytes ? dataOffset : imageBytes;
    // Pixel data at offset 1078 gives (1078 - 54) / 4 = 256 entries; an offset inside the header
    // gives 0, and the palette keeps its colours.
    entries = std::min(entries, end > kBmpHeader ? (end - kBmpHeader) / 4 : 0);
    std::uint16_t colours[256];
    std::memcpy(colours, pal->pColours, std::size_t(n) * 2);
    for (int i = 0; i < n && std::size_t(i) < entries; ++i) {
        // Table entries are four bytes, in blue, green, red order. Red 255, green 128, blue 0
        // gives 0x8000 | 16 << 5 | 31 = 0x821F. Black gives 0x8000 and so stays opaque here,
        // unlike in Pal_LoadPalette.
        const std::uint8_t* p = bmp + kBmpHeader + std::size_t(i) * 4;
        const unsigned b = p[0], g = p[1], r = p[2];
        colours[i] = (r >= 248 && g == 0 && b >= 248)
                         ? std::uint16_t(0)
                         : std::uint16_t(kOpaque | (b >> 3) << 10 | (g >> 3) << 5 | r >> 3);
    }
    Pal_StoreFromMemory(pal, colours);
}

// Only reserves a row: no colours are copied and no list entry is made, so
// Pal_RemoveUnusedPalettes does not give this row back; Free256Slot with the returned id does.
std::uint16_t Copy256Clut(std::uint16_t)
{
    int slot = GetFree256Slot();
    return slot < 0 ? kPalNoClut : clutOf(Pal256X, Pal256Y, slot);
}

void Overload256Clut(std::uint16_t, std::uint16_t) {}

// The reserved row 0 counts as used, so right after Pal_Init each pool reports 1.
void Pal_ReportUsage()
{
    int used256 = 0;
    for (bool row : gState.free256)
        used256 += row ? 0 : 1;
    int used16 = 0;
    for (bool row : gState.free16)
        used16 += row ? 0 : 1;
    DEBUG_printf("8-bit palettes used: %d out of %d\n", used256, kPal256Rows);
    DEBUG_printf("4-bit palettes used: %d out of %d\n", used16, kPal16Rows);
}

void Pal_ResetForTest()
{
    gPal = {};
    gState = {};
}
CORVEL_RESET("pal", 310, Pal_ResetForTest)
