// Writes the paletted images and palette records that level and model files
// carry: texture records {flags, colour count, palette checksum, index,
// width, height, pixels} and palette records {checksum, colours}.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace fixture {

struct TextureRecordLayout {
    std::uint32_t flags = 0;
    int colours = 256; // 16: 4 bits a pixel, 256: 8 bits a pixel
    std::uint32_t paletteChecksum = 0;
    std::uint32_t index = 0;
    int width = 0;
    int height = 0;
    // Top-down palette indices, width x height.
    std::vector<std::uint8_t> pixels;
    // Lying headers.
    std::optional<std::uint16_t> headerWidth, headerHeight;
    std::optional<std::uint32_t> headerColours;
};

// Rows as the texture manager reads them: 16 colours take ((w + 3) & ~3) / 2
// bytes a row with the left pixel in the low nibble; 256 colours (w + 1) & ~1.
Bytes TextureRecord(const TextureRecordLayout& layout);
int TextureRowBytes(int width, int colours);

// A palette record: the checksum word, then the colours as 16-bit words.
Bytes PaletteRecord(std::uint32_t checksum, const std::vector<std::uint16_t>& colours);

} // namespace fixture
