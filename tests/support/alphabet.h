// A bitmap alphabet of our own, 5 by 7 cells, for the sample's fonts and the
// pictures that carry words: readable fonts in the ".fnt" glyph order and
// text drawn into picture pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fntfile.h"

namespace fixture {

constexpr int kAlphabetWidth = 5;
constexpr int kAlphabetHeight = 7;

// The seven rows of a character's cell, top first, bit 4 the leftmost
// column; every row 0 for a character the alphabet lacks.
std::vector<std::uint8_t> AlphabetRows(char c);

// The character glyph `index` of a font draws: 'A'..'Z', '0'..'9', then
// "?!:.,-%+'#/$_", then 'a'..'z' (the standard mapping with lower case);
// 0 past the end.
char FontGlyphChar(int index);

// A font of `count` glyphs that draws each glyph as its character, the
// alphabet scaled by whole pixels to `height` (at least 7); every glyph
// `height` high, its ascent the height, letters and signs as wide as their
// strokes, digits all the same width (counters do not shift). `ink` and
// `edge` are the 15-bit colours of the strokes and of the one-pixel rim
// round them that keeps the words readable on any background.
FntLayout ReadableFont(int count, int height, std::uint16_t ink = 0x7FFF, std::uint16_t edge = 0x0842);

// Draws `text` into top-down palette-index pixels `width` wide: the
// alphabet scaled by `scale`, its top left at (x, y), each stroke pixel
// set to `index`; pixels outside are skipped. Returns the text's width.
int DrawAlphabetText(std::vector<std::uint32_t>& pixels, int width, int x, int y, const std::string& text,
                     std::uint32_t index, int scale = 1);
// The width DrawAlphabetText gives `text`.
int AlphabetTextWidth(const std::string& text, int scale = 1);

} // namespace fixture
