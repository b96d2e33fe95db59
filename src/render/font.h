// Bitmap fonts from ".fnt" files: one 4-bit picture per glyph, printed in the
// 512 by 240 design space with alignment, scale, spacing, an underlay, a drop
// shadow, colour escapes and an optional text effect. FontManager keeps up to
// eight loaded fonts by file name; screens hold copies that share the glyphs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cclass.h"

class SlicedImage2;
class TextEffect;

struct FontCharacter {
    SlicedImage2* mpImage;
    int mWidth;
    int mHeight;
    int mAscent;
};

class Font : public CClass {
public:
    Font();
    // Builds the font from a ".fnt" file image of imageBytes bytes. A file
    // whose glyph table does not fit is refused (no glyphs); a glyph whose
    // sizes or pixels do not fit stays blank.
    Font(const char* fileImage, size_t imageBytes);
    ~Font() override = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;

    virtual void print(int x, int y, const char* text, int far);

    int getWidth(const char* text);
    int getAscent(const char* text);
    int getDescent(const char* text);
    int getHeight(const char* text) { return getAscent(text) + getDescent(text); }
    int fixedWidth(const char* text);
    int fixedCharWidth(char c);
    int charIndex(char c);
    int escapeCode(char c);
    void applyEscape(char c);
    void setRGB(int r, int g, int b)
    {
        mR = r;
        mG = g;
        mB = b;
    }
    void setEffect(TextEffect* effect) { mpEffect = effect; }
    TextEffect* getEffect() const { return mpEffect; }
    // Gives the palette row back and frees the glyphs (managed font only).
    void release();

    int mHAlign = 0; // 0 left, 1 centre, 2 right
    int mVAlign = 0; // 0 top, 1 centre, 2 bottom, 3 baseline
    int mSpacing = 0;
    int mR = 0, mG = 0, mB = 0;
    uint8_t mUnderlay = 0;
    uint8_t mDropShadow = 0;
    int mShadowDX = 0, mShadowDY = 0;
    int mCharMap = 0; // 0 standard, 1 digits, 2 standard plus lower case
    int mFixedPitch = 0;
    int mScale = 0;
    FontCharacter* mpGlyphs = nullptr;
    int mNumGlyphs = 0;
    int mClut = -1;
    TextEffect* mpEffect = nullptr;
    uint8_t mSavedR = 0, mSavedG = 0, mSavedB = 0;

private:
    // The record of glyph i when the font has it, else null.
    FontCharacter* glyph(int i) const { return (mpGlyphs && i >= 0 && i <= mNumGlyphs) ? &mpGlyphs[i] : nullptr; }
    int glyphWidth(int i) const
    {
        const FontCharacter* g = glyph(i);
        return g ? g->mWidth : 0;
    }
};

class FontManager {
public:
    static constexpr int kSlots = 8;
    static void Init();
    static Font* LoadFont(const char* name);
    static Font* AddFont(const char* fileImage, size_t imageBytes, const char* name);
    static Font* GetFont(const char* name);
    static void UnloadFont(const char* name);
};

// Prints "Hello world" with "mainf.fnt" until the program is told to quit.
void Font_Test();

// Tests: no font loaded, as at program start. The fonts lie in the game heap
// and go with it; their palette rows and textures go with the palette pool's
// and the texture manager's resets.
void Font_ResetForTest();
