// Writes BMP files: 4-, 8- or 24-bit, uncompressed, rows bottom-up padded to 4
// bytes; every header field can be made to lie for bad-data tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace fixture {

struct BmpLayout {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8; // 4, 8 or 24
    // 4- and 8-bit: colours 0x00RRGGBB; the table is written with 2^bits
    // entries (missing ones black) unless paletteEntries says otherwise.
    std::vector<std::uint32_t> palette;
    std::optional<int> paletteEntries;
    // Top-down, row by row: palette indices (4/8-bit) or 0x00RRGGBB (24-bit).
    std::vector<std::uint32_t> pixels;

    // Lying headers: each set field replaces what the writer would put there.
    std::optional<std::int32_t> headerWidth, headerHeight;
    std::optional<std::uint16_t> headerBits;
    std::optional<std::uint32_t> compression, dataOffset, fileSize, imageSize, coloursUsed;
    // Cut the finished file to this many bytes.
    std::optional<std::size_t> truncateTo;
};

Bytes Bmp(const BmpLayout& layout);
// An 8-bit picture of two colours (0xRRGGBB) side by side, left half first.
Bytes TwoColourPicture(int width, int height, std::uint32_t left, std::uint32_t right);

// Bytes per stored row of an uncompressed BMP.
int BmpRowBytes(int width, int bitsPerPixel);

// A 24-bit BMP file as read back: every header field as stored, and the
// pixels top-down as 0x00RRGGBB. `ok` is false when the file is too short for
// its headers or rows, or is not 24 bits a pixel.
struct Bmp24Read {
    bool ok = false;
    std::uint32_t fileSize = 0, reserved = 0, dataOffset = 0, infoSize = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bits = 0;
    std::uint32_t compression = 0, imageSize = 0;
    std::uint32_t trailing[4] = {}; // resolution, colours used, colours important
    bool paddingZero = true;        // every row's padding bytes are 0
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
Bmp24Read ReadBmp24(const Bytes& file);
// FNV-1a over the picture's pixels, red, green, blue, row by row from the
// top: the golden frames' hash.
std::uint32_t PictureHash(const Bmp24Read& bmp);

} // namespace fixture
