// Seed pictures: 4-, 8- and 24-bit BMPs, odd widths (down to a 4-bit picture
// one pixel wide, which has no whole byte of pixels) and a picture wide
// enough to be cut into slices, built with the fixture writer.
#include <cstdint>
#include <vector>

#include "support/bmpfile.h"

namespace {

std::vector<uint8_t> picture(int w, int h, int bits)
{
    fixture::BmpLayout l;
    l.width = w;
    l.height = h;
    l.bitsPerPixel = bits;
    l.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            l.pixels.push_back(bits == 24 ? 0x123456u : uint32_t((x + y) % 5));
    const fixture::Bytes b = fixture::Bmp(l);
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    return {picture(32, 16, 8),  picture(33, 8, 4), picture(7, 3, 8), picture(8, 8, 24),
            picture(1100, 2, 8), picture(2, 1, 4),  picture(1, 4, 4)};
}
