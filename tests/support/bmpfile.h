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

// Bytes per stored row of an uncompressed BMP.
int BmpRowBytes(int width, int bitsPerPixel);

} // namespace fixture
