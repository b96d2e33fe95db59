// Seed inputs for the deck pictures: pictures of the side's size, of another
// size, of other depths, and cut or lying ones.
#include <cstdint>
#include <vector>

#include "support/bmpfile.h"
#include "support/storefiles.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Input(const Bytes& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

Bytes Picture(int w, int h, int bits)
{
    BmpLayout b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bits;
    b.palette = {0x000000, 0xFF3030, 0x30FF30};
    b.pixels.assign(size_t(w * h), bits == 24 ? 0x3030FFu : 1u);
    return Bmp(b);
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    BmpLayout cut;
    cut.width = 32;
    cut.height = 64;
    cut.pixels.assign(32 * 64, 2);
    cut.truncateTo = 600;
    BmpLayout lying = cut;
    lying.truncateTo.reset();
    lying.headerWidth = 4000;
    return {
        Input(DeckPicture(32, 64, 0xFF3030)),
        Input(Picture(32, 64, 8)),
        Input(Picture(48, 64, 8)),
        Input(Picture(32, 64, 4)),
        Input(Picture(32, 64, 24)),
        Input(Bmp(cut)),
        Input(Bmp(lying)),
    };
}
