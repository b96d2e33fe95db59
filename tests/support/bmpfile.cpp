/*
 * Builds BMP files in memory from a layout and reads 24-bit ones back for checking. Bmp works out
 * the true sizes and offsets first, lets the optional header fields replace only the numbers
 * written, and then stores the rows bottom-up in their true layout. ReadBmp24 undoes that row
 * order and reports success through `ok`. Both take the row stride from BmpRowBytes, so a change
 * there moves writer and reader together.
 */
#include "support/bmpfile.h"

namespace fixture {

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or
// 16 bytes.
int BmpRowBytes(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

Bytes Bmp(const BmpLayout& s)
{
    const int rowBytes = BmpRowBytes(s.width, s.bitsPerPixel);
    // paletteEntries changes the table really written and the data offset with it, unlike
    // coloursUsed, which changes only the header's number.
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

    // Pixels missing from the layout read as 0, so a short list still gives full rows.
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
    // The cut comes last, after the header has recorded the full sizes, so the file claims more
    // than it holds. A limit past the end does nothing.
    if (s.truncateTo && *s.truncateTo < b.size())
        b.resize(*s.truncateTo);
    return b;
}

namespace {
// Starts at the highest byte so that the lowest ends up in the low bits. It does not check the
// range; callers must have done so.
std::uint32_t get(const Bytes& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}
} // namespace

Bmp24Read ReadBmp24(const Bytes& b)
{
    Bmp24Read r;
    // 54 is the 14-byte file header plus the 40-byte info header, and the last field read below
    // ends exactly there.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return r;
    r.fileSize = get(b, 2, 4);
    r.reserved = get(b, 6, 4);
    r.dataOffset = get(b, 10, 4);
    r.infoSize = get(b, 14, 4);
    r.width = std::int32_t(get(b, 18, 4));
    r.height = std::int32_t(get(b, 22, 4));
    r.planes = std::uint16_t(get(b, 26, 2));
    r.bits = std::uint16_t(get(b, 28, 2));
    r.compression = get(b, 30, 4);
    r.imageSize = get(b, 34, 4);
    for (int i = 0; i < 4; ++i)
        r.trailing[i] = get(b, 38 + std::size_t(i) * 4, 4);
    // The header fields stay filled in on this return, so a test can still look at them. A
    // negative height, which marks a top-down file, is refused too.
    if (r.bits != 24 || r.width < 0 || r.height < 0)
        return r;
    const std::size_t rowBytes = std::size_t(BmpRowBytes(r.width, 24));
    // Must come before the loops, which read pixels and padding by offset without further checks.
    if (std::size_t(r.dataOffset) + rowBytes * std::size_t(r.height) > b.size())
        return r;
    r.pixels.assign(std::size_t(r.width) * std::size_t(r.height), 0);
    for (int y = 0; y < r.height; ++y) {
        std::size_t row = r.dataOffset + std::size_t(r.height - 1 - y) * rowBytes;
        for (int x = 0; x < r.width; ++x)
            r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] = get(b, row + std::size_t(x) * 3, 3);
        for (std::size_t pad = std::size_t(r.width) * 3; pad < rowBytes; ++pad)
            if (b[row + pad] != 0)
                r.paddingZero = false;
    }
    r.ok = true;
    return r;
}

Bytes TwoColourPicture(int width, int height, std::uint32_t left, std::uint32_t right)
{
    BmpLayout b;
    b.width = width;
    b.height = height;
    b.palette = {left, right};
    // An odd width gives its spare column to the right: width 5 splits into 2 and 3.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            b.pixels.push_back(x < width / 2 ? 0u : 1u);
    return Bmp(b);
}

std::uint32_t PictureHash(const Bmp24Read& bmp)
{
    // The size is not hashed, so 2 by 8 and 4 by 4 pictures with the same pixel sequence agree. A
    // picture with no pixels, as after a failed read, gives this start value.
    std::uint32_t h = 2166136261u;
    for (const std::uint32_t p : bmp.pixels)
        for (const int shift : {16, 8, 0})
            h = (h ^ ((p >> shift) & 0xFF)) * 16777619u;
    return h;
}

} // namespace fixture
