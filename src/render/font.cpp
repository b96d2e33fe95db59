/*
 * Loads bitmap fonts and prints text with them. The Font constructor checks a file image held in
 * memory, uploads its 16-colour palette and makes one image per glyph plus a blank one at index
 * mNumGlyphs. Printing maps each character through charIndex, measures the text for alignment,
 * then draws glyph by glyph in fixed point, with 4096 as scale 1.0. FontManager keeps fonts by
 * name in a fixed set of slots in gState; a name may be loaded more than once, and each load is
 * given back by its own UnloadFont, which calls release before deleting.
 */
#include "render/font.h"

#include <cstring>
#include <vector>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pclibgpu.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/image.h"
#include "render/pal.h"
#include "render/textfx.h"
#include "platform/reset.h"

namespace {

// Glyph sizes the file may give: a glyph is one texture with 8-bit
// texture coordinates.
constexpr int kMaxGlyphSide = 256;
constexpr int kMaxAscent = 1024;

struct FontSlot {
    Font* mpFont = nullptr;
    char mName[16] = {};
    uint32_t mLoadOrder = 0; // later loads count higher
};

// What only this file reads: the manager's fonts.
struct State {
    FontSlot slots[FontManager::kSlots];
    uint32_t loads = 0;
};
State gState;

int32_t readInt(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Glyph pixels repacked to the rows the texture manager reads for a 4-bit
// picture of that width.
std::vector<char> repack(const uint8_t* src, int rowWords, int width, int height)
{
    const size_t srcRow = size_t(rowWords) * 2;
    // Rows are padded to a multiple of four pixels at half a byte each: width 10 becomes 12
    // pixels, or 6 bytes, while a source row of 4 words holds 8.
    const size_t dstRow = size_t(((width + 3) & ~3) / 2);
    std::vector<char> out(dstRow * size_t(height), 0);
    const size_t n = srcRow < dstRow ? srcRow : dstRow;
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * dstRow], src + size_t(y) * srcRow, n);
    return out;
}

FontSlot* findLoaded(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Only 15 characters are compared because AddFont stores no more, so longer names with the
    // same first 15 count as one font.
    for (FontSlot& s : gState.slots)
        if (s.mpFont != nullptr && std::strncmp(s.mName, name, sizeof s.mName - 1) == 0)
            return &s;
    return nullptr;
}

// The latest load of a name: a screen that loads a font its owner has loaded
// too (the card screen inside another screen) gives back its own, and the
// owner's copies keep their glyphs.
FontSlot* findLatest(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // AddFont reuses the first free slot, so a slot's position says nothing about its age;
    // mLoadOrder does.
    FontSlot* latest = nullptr;
    for (FontSlot& s : gState.slots)
        if (s.mpFont != nullptr && std::strncmp(s.mName, name, sizeof s.mName - 1) == 0 &&
            (latest == nullptr || s.mLoadOrder > latest->mLoadOrder))
            latest = &s;
    return latest;
}

} // namespace

Font::Font() { mClut = -1; }

Font::Font(const char* fileImage, size_t imageBytes)
    : mHAlign(0), mVAlign(0), mSpacing(4), mR(128), mG(128), mB(128), mUnderlay(0), mDropShadow(1), mShadowDX(4),
      mShadowDY(4), mCharMap(0), mFixedPitch(0), mScale(4096), mClut(-1), mpEffect(nullptr)
{
    const auto* file = reinterpret_cast<const uint8_t*>(fileImage);
    if (file == nullptr || imageBytes < 4) {
        DEBUG_printf("Font file of %zu bytes refused\n", file ? imageBytes : size_t(0));
        return;
    }
    // Layout: a glyph count, 16 bytes of header per glyph, 32 bytes of palette, then the pixels.
    // With 40 glyphs the palette starts at 644 and the pixels at 676, the least size accepted.
    const int32_t n = readInt(file);
    // The glyph headers and the palette must lie inside the file; glyph 0 is
    // needed for the blank glyph.
    if (n < 1 || uint64_t(36) + uint64_t(16) * uint64_t(n) > imageBytes) {
        DEBUG_printf("Font file with %d glyphs in %zu bytes refused\n", int(n), imageBytes);
        return;
    }
    mNumGlyphs = n;
    // One more than the file holds, for the blank glyph. Zeroing leaves refused glyphs with no
    // width, height or ascent.
    mpGlyphs = static_cast<FontCharacter*>(Mem_NewAligned(unsigned(sizeof(FontCharacter)) * unsigned(n + 1), 0, 1));
    std::memset(mpGlyphs, 0, sizeof(FontCharacter) * size_t(n + 1));

    const size_t paletteAt = 4 + 16 * size_t(n);
    auto* colours = static_cast<uint16_t*>(Mem_New(32, 0, 1, nullptr));
    for (int i = 0; i < 16; ++i)
        colours[i] = uint16_t(file[paletteAt + 2 * size_t(i)] | file[paletteAt + 2 * size_t(i) + 1] << 8);
    const int row = GetFree16Slot();
    if (row >= 0) {
        const int x = Pal16X, y = Pal16Y + row;
        RECT16 rect{int16_t(x), int16_t(y), 16, 1};
        PSXSTUB_UploadRect(&rect, colours);
        // The row goes above the low six bits, x in units of 16 within them: x 320 and y 5 give
        // 320 | 20 = 340. Without a free slot mClut stays -1 and release has no slot to give back.
        mClut = (y << 6) | ((x >> 4) & 63);
    }
    // Pixel value 0 is transparent whatever colour the file gives it.
    colours[0] = 0;
    D3DTEX_ConvertPalette(colours, 16);

    size_t at = paletteAt + 32;
    for (int i = 0; i < n; ++i) {
        const uint8_t* h = file + 4 + 16 * size_t(i);
        const int32_t rowWords = readInt(h), height = readInt(h + 4), ascent = readInt(h + 8), width = readInt(h + 12);
        FontCharacter& g = mpGlyphs[i];
        // Ranges are checked before anything is multiplied, so the byte count stays at or below
        // 131072. A word holds four 4-bit pixels, which bounds width by rowWords * 4.
        const bool sane = rowWords >= 0 && rowWords <= kMaxGlyphSide && height >= 0 && height <= kMaxGlyphSide &&
                          width >= 0 && width <= kMaxGlyphSide && width <= rowWords * 4 && ascent >= -kMaxAscent &&
                          ascent <= kMaxAscent;
        const uint64_t bytes = sane ? uint64_t(rowWords) * uint64_t(height) * 2 : 0;
        if (!sane || at + bytes > imageBytes) {
            DEBUG_printf("Font glyph %d (%d words x %d rows, %d wide) does not fit the file, left blank\n", i,
                         int(rowWords), int(height), int(width));
            g.mpImage = new SlicedImage2();
            g.mpImage->mShaded = 1;
            if (sane)
                at = imageBytes; // every later glyph's pixels are past the end too
            continue;
        }
        g.mWidth = width;
        g.mHeight = height;
        g.mAscent = ascent;
        // The texture entry travels in this global rather than as an argument, so it is cleared
        // for each glyph; a glyph without pixels then leaves it null instead of keeping the entry
        // of the one before.
        pPendingTextureEntry = nullptr;
        if (width > 0 && height > 0) {
            std::vector<char> pixels = repack(file + at, rowWords, width, height);
            pPendingTextureEntry = static_cast<D3DTextureListEntry*>(
                D3DTEX_AddToTextureList2(pixels.data(), width, height, reinterpret_cast<char*>(colours), 16, nullptr));
        }
        g.mpImage = new SlicedImage2(nullptr, width, height, 0, 0, 4, static_cast<short>(mClut));
        g.mpImage->mXAlign = 0;
        g.mpImage->mYAlign = 0;
        g.mpImage->mShaded = 1;
        // Pixel data is padded to a multiple of 4 bytes: 3 words by 5 rows is 15 words, 30 bytes,
        // so the next glyph starts 32 bytes on.
        at += size_t(bytes) + ((uint64_t(rowWords) * uint64_t(height)) & 1 ? 2 : 0);
    }
    Mem_Delete(colours);

    // The blank glyph: glyph 0's size, no texture, so it draws nothing.
    FontCharacter& blank = mpGlyphs[n];
    blank.mWidth = mpGlyphs[0].mWidth;
    blank.mHeight = mpGlyphs[0].mHeight;
    blank.mAscent = mpGlyphs[0].mAscent;
    pPendingTextureEntry = nullptr;
    blank.mpImage = new SlicedImage2();
    blank.mpImage->mWidth = int16_t(blank.mWidth);
    blank.mpImage->mHeight = int16_t(blank.mHeight);
    blank.mpImage->mPixelShift = 2;
    blank.mpImage->mShaded = 1;
}

void Font::release()
{
    if (mClut != -1)
        Free16Slot(uint16_t(mClut));
    mClut = -1;
    if (mpGlyphs != nullptr) {
        // The bound is inclusive to reach the blank glyph at mNumGlyphs. The members are reset
        // afterwards, so a second call finds nothing to free.
        for (int i = 0; i <= mNumGlyphs; ++i)
            delete mpGlyphs[i].mpImage;
        Mem_DeleteAligned(mpGlyphs);
    }
    mpGlyphs = nullptr;
    mNumGlyphs = 0;
}

int Font::escapeCode(char c)
{
    switch (c) {
    case '~': return 248;
    case '|': return 249;
    case '^': return 250;
    case '<': return 251;
    case '{': return 252;
    case '[': return 253;
    case '>':
    case ']':
    case '}': return 254;
    default: return 0;
    }
}

void Font::applyEscape(char c)
{
    const int code = escapeCode(c);
    ASSERT_HERE(code != 0, "Not an escape code");
    // Only one colour is remembered. In {a[b]c} the [ saves orange over the original colour, so
    // both closers bring back orange.
    auto save = [this] {
        mSavedR = uint8_t(mR);
        mSavedG = uint8_t(mG);
        mSavedB = uint8_t(mB);
    };
    switch (code) {
    case 248: save(), setRGB(64, 128, 64); break;
    case 249: save(), setRGB(128, 64, 64); break;
    case 251: save(), setRGB(64, 64, 64); break;
    case 252: save(), setRGB(255, 128, 0); break;
    case 253: save(), setRGB(0, 128, 255); break;
    case 254: setRGB(mSavedR, mSavedG, mSavedB); break;
    // Code 250 ends here: the character is swallowed without changing the colour.
    default: break;
    }
}

// Returns a glyph index, mNumGlyphs for the blank glyph, or -1 for a space or colour mark, which
// print handles itself.
int Font::charIndex(char c)
{
    const int n = mNumGlyphs;
    int index = -2; // not mapped
    if (mCharMap == 0 || mCharMap == 2) {
        // Map 2 has lower-case glyphs from 49, so 'c' gives 51; map 0 folds it onto 'C' at 2.
        if (mCharMap == 2 && c >= 'a' && c <= 'z')
            index = 49 + (c - 'a');
        else if (c >= 'A' && c <= 'Z')
            index = c - 'A';
        else if (c >= 'a' && c <= 'z')
            index = c - 'a';
        else if (c >= '0' && c <= '9')
            index = 26 + (c - '0');
        else if (c == ' ')
            return -1;
        else {
            static const char kPunctuation[] = "?!:.,-%+'#/$_";
            // strchr would find the terminator for a zero character, hence the test. '+' is at
            // position 7, giving index 43.
            const char* at = c != '\0' ? std::strchr(kPunctuation, c) : nullptr;
            if (at != nullptr && n > 36 + int(at - kPunctuation))
                index = 36 + int(at - kPunctuation);
        }
    } else if (mCharMap == 1) {
        if (c >= '0' && c <= '9')
            index = c - '0';
        else if (c == ':')
            index = 10;
        else if (c == ' ')
            return -1;
    } else {
        ASSERT_HERE(false, "Unrecognized char mapping");
    }
    // Letters and digits of a font that lacks their glyphs show as blanks.
    if (index >= 0 && index < n)
        return index;
    if (index >= n)
        return n;
    return escapeCode(c) != 0 ? -1 : n;
}

int Font::getWidth(const char* text)
{
    if (text == nullptr)
        return 0;
    int w = 0;
    for (const char* p = text; *p; ++p) {
        const int i = charIndex(*p);
        if (i >= 0 && i < mNumGlyphs)
            w += glyphWidth(i) + mSpacing;
        else if (escapeCode(*p) == 0)
            w += glyphWidth(0);
    }
    // Two glyphs 8 wide with spacing 4 sum to 24, and a scale of 2048 halves that to 12. Colour
    // marks add nothing.
    return w * mScale >> 12;
}

int Font::getAscent(const char* text)
{
    int best = 0;
    for (const char* p = text; p && *p; ++p)
        if (const FontCharacter* g = glyph(charIndex(*p)); g && g->mAscent > best)
            best = g->mAscent;
    return best * mScale >> 12;
}

int Font::getDescent(const char* text)
{
    int best = 0;
    for (const char* p = text; p && *p; ++p)
        if (const FontCharacter* g = glyph(charIndex(*p)); g && g->mHeight - g->mAscent > best)
            best = g->mHeight - g->mAscent;
    return best * mScale >> 12;
}

int Font::fixedCharWidth(char c)
{
    if (escapeCode(c) != 0)
        return 0;
    int w = 0;
    if (mCharMap == 1 && c == ':')
        w = (mNumGlyphs > 10 ? glyphWidth(10) : glyphWidth(0)) + mSpacing;
    else if (mCharMap == 0 || mCharMap == 1 || mCharMap == 2)
        w = glyphWidth(0) + mSpacing;
    else {
        ASSERT_HERE(false, "Unrecognized char mapping");
        return 0;
    }
    // Rounded down per character, so that fixedWidth adds up whole cells like those print steps
    // by: width 7 and spacing 4 at scale 2048 give 5, and three such characters 15, not 16.
    return w * mScale >> 12;
}

int Font::fixedWidth(const char* text)
{
    int w = 0;
    for (const char* p = text; p && *p; ++p)
        w += fixedCharWidth(*p);
    return w;
}

void Font::print(int x, int y, const char* text, int far)
{
    if ((mScale == 0 && mFixedPitch == 0) || text == nullptr || mpGlyphs == nullptr)
        return;
    const int w = mFixedPitch ? fixedWidth(text) : getWidth(text);
    int startX = x;
    if (mHAlign == 1)
        startX = x - (w >> 1);
    else if (mHAlign == 2)
        startX = x - w;
    int baseline = y;
    // y is the top, middle or bottom of the text for 0, 1 and 2, otherwise the baseline. With y
    // 100, height 20 and ascent 15 the baselines are 115, 105 and 95.
    switch (mVAlign) {
    case 0: baseline = y + getAscent(text); break;
    case 1: baseline = y - getHeight(text) / 2 + getAscent(text); break;
    case 2: baseline = y - getHeight(text) + getAscent(text); break;
    default: break;
    }

    // The pen keeps 12 fraction bits and is cut to pixels only when drawing, so scaled
    // proportional widths do not lose a part pixel at each glyph.
    int px = startX * 4096;
    const int base = baseline * 4096;
    for (const char* p = text; *p; ++p) {
        const int index = charIndex(*p);
        if (index == -1) {
            if (escapeCode(*p) != 0)
                applyEscape(*p);
            else
                px += glyphWidth(0) * mScale;
            continue;
        }
        FontCharacter* g = glyph(index);
        if (g == nullptr || g->mpImage == nullptr)
            continue;
        SlicedImage2* img = g->mpImage;
        // The image is shared by repeats of a character, and the underlay and shadow passes change
        // it, so its state is set again for each glyph.
        img->mScale = mScale;
        img->mSemiTrans = 0;
        img->mBlendMode = 1;
        img->mR = uint8_t(mR);
        img->mG = uint8_t(mG);
        img->mB = uint8_t(mB);
        int gx = px, gy = base - g->mAscent * mScale;
        // The effect moves gx and gy but not px, so an offset does not carry into the next glyph.
        // AfterGlyph receives the positions before and after the move.
        const int ox = gx, oy = gy;
        if (mpEffect != nullptr) {
            mpEffect->AdjustColour(&img->mR, &img->mG, &img->mB);
            mpEffect->AdjustPosition(&gx, &gy);
        }
        const int ax = gx, ay = gy;
        if (mFixedPitch) {
            const int cell = fixedCharWidth(*p);
            // Sets the glyph against the right edge of its cell: 8 wide in a cell of 12 starts 4
            // pixels in.
            gx += cell * 4096 - g->mWidth * mScale;
            px += cell * 4096;
        } else {
            px += (g->mWidth + mSpacing) * mScale;
        }
        img->draw(gx >> 12, gy >> 12, far);
        if (mUnderlay) {
            img->mSemiTrans = 1;
            img->mBlendMode = 2;
            img->draw(gx >> 12, gy >> 12, far);
        }
        if (mDropShadow) {
            img->mSemiTrans = 1;
            img->mBlendMode = 2;
            img->mR = img->mG = img->mB = 255;
            img->draw((gx + mShadowDX * mScale) >> 12, (gy + mShadowDY * mScale) >> 12, far);
        }
        if (mpEffect != nullptr)
            mpEffect->AfterGlyph(ox, oy, ax, ay);
    }
}

// ---- FontManager ----

void FontManager::Init()
{
    for (FontSlot& s : gState.slots)
        s.mpFont = nullptr;
}

Font* FontManager::AddFont(const char* fileImage, size_t imageBytes, const char* name)
{
    FontSlot* slot = nullptr;
    for (FontSlot& s : gState.slots) {
        if (s.mpFont == nullptr) {
            slot = &s;
            break;
        }
    }
    ASSERT_HERE(slot != nullptr, "out of font slots");
    if (slot == nullptr)
        return nullptr;
    // The font takes the slot even when its file was refused, so a non-null result may have no
    // glyphs.
    slot->mpFont = new Font(fileImage, imageBytes);
    slot->mLoadOrder = ++gState.loads;
    std::memset(slot->mName, 0, sizeof slot->mName);
    if (name != nullptr)
        std::strncpy(slot->mName, name, sizeof slot->mName - 1);
    return slot->mpFont;
}

Font* FontManager::LoadFont(const char* name)
{
    const int size = FileIO_Open(name);
    ASSERT_HERE(size > 40, "unlikely font file size");
    ASSERT_HERE(size != 0, "File not found");
    // A missing file gives -1: nothing to read.
    if (size <= 0)
        return nullptr;
    char* block = static_cast<char*>(Mem_New(unsigned(size), 0, 1, nullptr));
    ASSERT_HERE(block != nullptr, "Out of memory");
    if (block == nullptr)
        return nullptr;
    FileIO_Load(block);
    FileIO_Sync();
    Font* font = AddFont(block, size_t(size), name);
    // The constructor keeps no pointer into the image, so the block can go at once.
    Mem_Delete(block);
    return font;
}

Font* FontManager::GetFont(const char* name)
{
    FontSlot* s = findLoaded(name);
    ASSERT_HERE(s != nullptr, "Font %s is not loaded", name ? name : "(null)");
    return s ? s->mpFont : nullptr;
}

void FontManager::UnloadFont(const char* name)
{
    // Takes the newest load, while GetFont returns the first slot that matches; pointers to the
    // unloaded font are invalid afterwards.
    FontSlot* s = findLatest(name);
    ASSERT_HERE(s != nullptr, "Font %s is not loaded", name ? name : "(null)");
    if (s == nullptr)
        return;
    s->mpFont->release();
    delete s->mpFont;
    s->mpFont = nullptr;
}

void Font_Test()
{
    Font* font = FontManager::LoadFont("mainf.fnt");
    if (font == nullptr)
        return;
    font->mHAlign = 1;
    font->mVAlign = 1;
    font->setRGB(182, 132, 36);
    while (WinYield() == kWinYieldContinue) {
        Pad_Update();
        // 16 is 1/256 of full size, so a button held for 256 frames changes the scale by 1.0.
        if (Pad[0].R1.IsDown)
            font->mScale += 16;
        if (Pad[0].L1.IsDown)
            font->mScale -= 16;
        Db_FlipClear();
        Draw2D_ResetOrder();
        Draw2D_AddArea(0, 0, 512, 240);
        Draw2D_AddRect(0, 0, 512, 240, 0, 0, 0);
        font->print(256, 120, "Hello world", 0);
        D3D_BeginScene();
        Db_DisplayDraw();
        D3D_EndSceneAndFlip();
    }
    FontManager::UnloadFont("mainf.fnt");
}

void Font_ResetForTest() { gState = {}; }
CORVEL_RESET("font", 345, Font_ResetForTest)
