// The .fnt reader: any file image becomes a font whose glyph records stay
// inside the file's claims, prints without passing the primitive buffer, and
// gives back every palette row, game-heap byte, texture and surface.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "runtime/debug.h"
#include "base/mem.h"
#include "game/init.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "render/pal.h"
#include "runtime/prim.h"
#include "support.h"

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "font fuzz: %s\n", what);
    std::abort();
}

// Joins four bytes lowest first, at any alignment: 2C 01 00 00 gives 300. Widening before the
// shifts keeps a high top byte from overflowing a signed int.
int32_t readInt(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Baselines that each input's leftovers are compared with.
int gBaseSurfaces = 0;
int gBaseUsed[kMemHeapCount];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static bool done = false;
    if (done)
        return 0;
    done = true;
    fuzz::StartTwoD();
    Pal_Init();
    FontManager::Init();
    // Taken after the palette and font setup, so that whatever those hold for good does not count
    // as a leak.
    gBaseSurfaces = plat::LiveSurfaceCount();
    std::memcpy(gBaseUsed, Used, sizeof gBaseUsed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    // The static's initializer runs on the first input only, which covers a driver that never
    // calls the initializer; if one did, its own guard returns at once.
    static bool ready = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)ready;
    Db_FlipClear();
    const int freeRow = GetFree16Slot(); // a row taken and given back: the pool's state
    // Free16Slot takes a packed position, not the row index: y above bit 6, x / 16 in the low six
    // bits. With y 480 and x 320 that is 30720 + 20 = 30740.
    if (freeRow >= 0)
        Free16Slot(uint16_t(((Pal16Y + freeRow) << 6) | ((Pal16X >> 4) & 63)));

    Font* font = FontManager::AddFont(reinterpret_cast<const char*>(data), size, "fuzz.fnt");
    if (font == nullptr)
        fail("no font slot");
    const int n = font->mNumGlyphs;
    if (n != 0) {
        // The size test comes first because readInt needs four bytes. 40 glyphs need at least 36 +
        // 640 = 676 bytes.
        if (size < 36 || uint64_t(36) + uint64_t(16) * uint64_t(n) > size || n != readInt(data))
            fail("glyph count beyond the file");
        for (int i = 0; i < n; ++i) {
            const FontCharacter& g = font->mpGlyphs[i];
            // Records of 16 bytes follow the 4-byte count, so record 2 starts at byte 36.
            const uint8_t* h = data + 4 + 16 * size_t(i);
            if (g.mpImage == nullptr)
                fail("glyph without image");
            // A zero width is exempt from matching the file. Otherwise the width may not pass four
            // times the record's first word.
            if (g.mWidth != 0 &&
                (g.mWidth != readInt(h + 12) || g.mHeight != readInt(h + 4) || g.mWidth > readInt(h) * 4))
                fail("glyph size not the file's");
            if (g.mWidth < 0 || g.mWidth > 256 || g.mHeight < 0 || g.mHeight > 256)
                fail("glyph size out of range");
        }
        // The array holds n + 1 entries, the last being the blank glyph, which is why charIndex
        // may return n below.
        if (font->mpGlyphs[n].mWidth != font->mpGlyphs[0].mWidth)
            fail("blank glyph not glyph 0's size");
    } else if (font->mpGlyphs != nullptr) {
        fail("refused font kept glyphs");
    }
    for (int map = 0; map < 3; ++map) {
        font->mCharMap = map;
        for (int c = 1; c < 256; ++c) {
            const int index = font->charIndex(char(c));
            if (index < -1 || index > n)
                fail("character mapped outside the glyphs");
        }
    }
    font->mCharMap = 0;
    font->mUnderlay = 1;
    static const char* const kTexts[] = {"Hello, world!", "~0123456789>", "{A}[b]<c>|d|^e", "?!:.,-%+'#/$_ x"};
    for (const char* text : kTexts) {
        if (font->getWidth(text) < 0)
            fail("negative width");
        // All sixteen prints share the buffer with no Db_FlipClear between them.
        for (int align = 0; align < 4; ++align) {
            font->mHAlign = align % 3;
            font->mVAlign = align;
            font->mFixedPitch = align & 1;
            font->print(256, 120, text, align & 1);
        }
    }
    // Ending exactly at the limit is allowed.
    if (PolyBufferNext > PolyBufferEnd)
        fail("primitive buffer passed");

    // Font and textures must go before the checks below, which expect the starting state.
    FontManager::UnloadFont("fuzz.fnt");
    D3DTEX_ClearTextureList();
    // A row still held would make a different one come up free; with none free at the start, the
    // same answer is expected again.
    const int row = GetFree16Slot();
    if (row != freeRow)
        fail("palette row not given back");
    if (row >= 0)
        Free16Slot(uint16_t(((Pal16Y + row) << 6) | ((Pal16X >> 4) & 63)));
    if (plat::LiveSurfaceCount() != gBaseSurfaces)
        fail("surfaces left behind");
    if (std::memcmp(gBaseUsed, Used, sizeof gBaseUsed) != 0)
        fail("game-heap bytes left behind");
    if (pPendingTextureEntry != nullptr)
        fail("texture entry left pending");
    return 0;
}
