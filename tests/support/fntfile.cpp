/*
 * Serialises a font description in file order: glyph count, a 16-byte header per glyph, sixteen
 * palette words, then each glyph's packed rows. Header overrides change only the header; the pixel
 * data still follows the real width, height and rowWords, so a test can make the two disagree.
 * SimpleFont builds consistent descriptions, and MenuFont passes one through Fnt.
 */
#include "support/fntfile.h"

namespace fixture {

Bytes Fnt(const FntLayout& s)
{
    Bytes b;
    put32(b, std::uint32_t(s.headerCount.value_or(std::int32_t(s.glyphs.size()))));
    for (const FntGlyph& g : s.glyphs) {
        put32(b, std::uint32_t(g.headerRowWords.value_or(g.rowWords.value_or((g.width + 3) / 4))));
        put32(b, std::uint32_t(g.headerHeight.value_or(g.height)));
        put32(b, std::uint32_t(g.headerAscent.value_or(g.ascent)));
        put32(b, std::uint32_t(g.headerWidth.value_or(g.width)));
    }
    for (int i = 0; i < 16; ++i)
        put16(b, i < int(s.palette.size()) ? s.palette[size_t(i)] : 0);
    for (const FntGlyph& g : s.glyphs) {
        const int words = g.rowWords.value_or((g.width + 3) / 4);
        const int rowBytes = words * 2;
        for (int y = 0; y < g.height; ++y) {
            // Steps over pixel pairs, padding included: width 6 gives 2 words, 4 bytes and 8
            // pixels, the last two 0.
            for (int x = 0; x < rowBytes * 2; x += 2) {
                auto at = [&](int px) -> std::uint8_t {
                    const size_t i = size_t(y) * size_t(g.width) + size_t(px);
                    // Without the px < g.width test, padding would pick up the next row's first
                    // pixels.
                    return px < g.width && i < g.pixels.size() ? std::uint8_t(g.pixels[i] & 15) : 0;
                };
                put8(b, std::uint8_t(at(x) | at(x + 1) << 4)); // low nibble first
            }
        }
        // An odd word count gets one zero word, keeping the next glyph on a 4-byte boundary: 1
        // word by 7 rows is padded, 2 by 8 is not.
        if ((words * g.height) & 1)
            put16(b, 0);
    }
    if (s.truncateTo && *s.truncateTo < b.size())
        b.resize(*s.truncateTo);
    return b;
}

FntLayout SimpleFont(int count, int height, int ascent, const std::vector<int>& widths)
{
    FntLayout f;
    f.palette = {0, 0x7FFF, 0x001F, 0x03E0};
    for (int i = 0; i < count; ++i) {
        FntGlyph g;
        g.width = i < int(widths.size()) ? widths[size_t(i)] : i + 1;
        g.height = height;
        g.ascent = ascent;
        g.pixels.assign(size_t(g.width) * size_t(height), 1);
        f.glyphs.push_back(g);
    }
    return f;
}

Bytes MenuFont()
{
    FntLayout font = SimpleFont(96, 8, 6, std::vector<int>(96, 6));
    font.palette = {0, 0x7FFF};
    return Fnt(font);
}

} // namespace fixture
