/*
 * Builds texture and palette records byte by byte. Header overrides change only the words written;
 * row length and row count still come from the layout's own width, height and colours.
 */
#include "support/paletted.h"

namespace fixture {

// Width 5 gives (8 / 2) = 4 bytes at 16 colours and 6 at 256, so narrow rows carry padding.
int TextureRowBytes(int width, int colours) { return colours == 16 ? ((width + 3) & ~3) / 2 : (width + 1) & ~1; }

Bytes TextureRecord(const TextureRecordLayout& s)
{
    Bytes b;
    put32(b, s.flags);
    put32(b, s.headerColours.value_or(std::uint32_t(s.colours)));
    put32(b, s.paletteChecksum);
    put32(b, s.index);
    put16(b, s.headerWidth.value_or(std::uint16_t(s.width)));
    put16(b, s.headerHeight.value_or(std::uint16_t(s.height)));
    const int rowBytes = TextureRowBytes(s.width, s.colours);
    for (int y = 0; y < s.height; ++y) {
        Bytes row(size_t(rowBytes), '\0');
        for (int x = 0; x < s.width; ++x) {
            size_t i = size_t(y) * size_t(s.width) + size_t(x);
            // A pixel list that is too short reads as index 0, so the record keeps its full size.
            std::uint8_t p = i < s.pixels.size() ? s.pixels[i] : 0;
            if (s.colours == 16)
                row[size_t(x / 2)] = char(std::uint8_t(row[size_t(x / 2)]) | ((p & 0xF) << ((x % 2) * 4)));
            else
                row[size_t(x)] = char(p);
        }
        b += row;
    }
    pad4(b);
    return b;
}

Bytes PaletteRecord(std::uint32_t checksum, const std::vector<std::uint16_t>& colours)
{
    Bytes b;
    put32(b, checksum);
    for (std::uint16_t c : colours)
        put16(b, c);
    return b;
}

} // namespace fixture
