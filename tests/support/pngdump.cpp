/*
 * Turns RGB565 pixels into an 8-bit RGB PNG without compressing them. Both public functions pass a
 * pixel-reading callback to one template, which gathers the rows in memory, wraps them in a zlib
 * stream and PNG chunks, and writes the file at the end.
 */
#include "support/pngdump.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "support/surface_pixels.h"

namespace {

// Inverting the value on entry and exit lets an earlier result be passed as crc to carry on a run.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        // 0 minus the low bit is all ones when that bit is set, so the polynomial is applied
        // without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32be(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// The CRC covers the type and the data but not the length, hence the joined body.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32be(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, crc32(body.data(), body.size()));
}

} // namespace

namespace {

template <class Pixel>
bool dumpPng(Pixel pixel, int width, int height, const std::string& path)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; y++) {
        // Filter byte of the row; 0 means the bytes are stored unchanged.
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            const uint16_t p = pixel(x, y);
            // Scaling by 255 / 31 takes 31 to 255, where a shift by 3 would stop at 248.
            raw.push_back(uint8_t((p >> 11) * 255 / 31));
            raw.push_back(uint8_t((p >> 5 & 63) * 255 / 63));
            raw.push_back(uint8_t((p & 31) * 255 / 31));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Stored blocks have a 16-bit length, followed by its complement. The loop also runs once for
    // empty input, because the stream needs a final block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
        if (last)
            break;
    }
    put32be(z, b << 16 | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32be(ihdr, uint32_t(width));
    put32be(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(f);
}

} // namespace

bool DumpSurfacePng(const plat::Surface* surface, int width, int height, const std::string& path)
{
    return dumpPng([&](int x, int y) { return SurfacePixel(surface, x, y); }, width, height, path);
}

bool DumpPixelsPng(const uint16_t* pixels, int width, int height, const std::string& path)
{
    return dumpPng([&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }, width, height, path);
}
