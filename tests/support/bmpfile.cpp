#include "support/bmpfile.h"

namespace fixture {

int BmpRowBytes(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

Bytes Bmp(const BmpLayout& s)
{
    const int rowBytes = BmpRowBytes(s.width, s.bitsPerPixel);
    const int entries = s.bitsPerPixel <= 8 ? s.paletteEntries.value_or(1 << s.bitsPerPixel) : 0;
    const std::uint32_t offset = 14 + 40 + std::uint32_t(entries) * 4;
    const std::uint32_t image = std::uint32_t(rowBytes) * std::uint32_t(s.height);

    Bytes b;
    b += "BM";
    put32(b, s.fileSize.value_or(offset + image));
    put16(b, 0);
    put16(b, 0);
    put32(b, s.dataOffset.value_or(offset));

    put32(b, 40);
    put32(b, std::uint32_t(s.headerWidth.value_or(s.width)));
    put32(b, std::uint32_t(s.headerHeight.value_or(s.height)));
    put16(b, 1);
    put16(b, s.headerBits.value_or(std::uint16_t(s.bitsPerPixel)));
    put32(b, s.compression.value_or(0));
    put32(b, s.imageSize.value_or(image));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, s.coloursUsed.value_or(0));
    put32(b, 0);

    for (int i = 0; i < entries; ++i) {
        std::uint32_t c = i < int(s.palette.size()) ? s.palette[size_t(i)] : 0;
        put8(b, std::uint8_t(c));       // blue
        put8(b, std::uint8_t(c >> 8));  // green
        put8(b, std::uint8_t(c >> 16)); // red
        put8(b, 0);
    }

    auto pixel = [&](int x, int y) -> std::uint32_t {
        size_t i = size_t(y) * size_t(s.width) + size_t(x);
        return i < s.pixels.size() ? s.pixels[i] : 0;
    };
    for (int y = s.height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < s.width; ++x) {
            std::uint32_t p = pixel(x, y);
            switch (s.bitsPerPixel) {
            case 4:
                // The left pixel of a pair is the high nibble.
                if (x % 2 == 0)
                    put8(row, std::uint8_t((p & 0xF) << 4));
                else
                    row.back() = char(std::uint8_t(row.back()) | (p & 0xF));
                break;
            case 8: put8(row, std::uint8_t(p)); break;
            default:
                put8(row, std::uint8_t(p));
                put8(row, std::uint8_t(p >> 8));
                put8(row, std::uint8_t(p >> 16));
                break;
            }
        }
        row.resize(size_t(rowBytes), '\0');
        b += row;
    }
    if (s.truncateTo && *s.truncateTo < b.size())
        b.resize(*s.truncateTo);
    return b;
}

} // namespace fixture
