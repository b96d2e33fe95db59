// Writes ".fnt" bitmap font files: glyph headers, a 16-colour palette and
// 4-bit pixel rows padded per glyph; every field can be made to lie.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace fixture {

struct FntGlyph {
    int width = 0;
    int height = 0;
    int ascent = 0;
    // Row length in 16-bit words; by default enough for the width.
    std::optional<std::int32_t> rowWords;
    // Top-down palette indices, width x height; missing ones are 0.
    std::vector<std::uint8_t> pixels;
    // Lying header fields: each replaces what the writer would put there.
    std::optional<std::int32_t> headerRowWords, headerWidth, headerHeight, headerAscent;
};

struct FntLayout {
    std::vector<FntGlyph> glyphs;
    // Console 15-bit colours; missing ones are 0.
    std::vector<std::uint16_t> palette;
    std::optional<std::int32_t> headerCount; // replaces the glyph count
    std::optional<std::size_t> truncateTo;   // cut the finished file
};

Bytes Fnt(const FntLayout& layout);

// A font of `count` glyphs, glyph i (i + 1) wide unless `widths` says
// otherwise, every glyph `height` high with ascent `ascent`, all pixels 1.
FntLayout SimpleFont(int count, int height = 8, int ascent = 6, const std::vector<int>& widths = {});

// The menus' test font: 96 white glyphs, each 6 wide and 8 high with ascent 6.
Bytes MenuFont();

} // namespace fixture
