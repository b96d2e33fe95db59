/*
 * Builds the starting inputs for the texture harness. Each seed is described as a set of parts,
 * filled with small generated palettes, records and BMP images, then flattened into the byte order
 * the harness reads. A few sound sets come first; most later ones copy an earlier set and change a
 * part or the flags, so a change to a base set carries into its copies.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/bytes.h"
#include "support/paletted.h"

namespace {

struct Parts {
    uint8_t flags = 0;
    uint32_t palChecksum = 1;
    uint32_t texChecksum = 0x00ABCDEF;
    std::string colours, record, bmp, bmp2, replacement;
};

std::string input(const Parts& p)
{
    std::string s(1, char(p.flags));
    fixture::put32(s, p.palChecksum);
    fixture::put32(s, p.texChecksum);
    // These four carry a 16-bit length, so a part over 65535 bytes would shift every field after
    // it. The replacement goes last without one, since the harness takes whatever remains.
    for (const std::string* part : {&p.colours, &p.record, &p.bmp, &p.bmp2}) {
        fixture::put16(s, uint16_t(part->size()));
        s += *part;
    }
    return s + p.replacement;
}

std::string colourBytes(int n)
{
    std::string s;
    // Colour 3 alone has its top bit clear; the OR keeps it set in the others even where the
    // product wraps, as in 1 giving 0x8421.
    for (int i = 0; i < n; ++i)
        fixture::put16(s, uint16_t(i == 3 ? 0x7C1F : 0x8000 | (i * 0x0421)));
    return s;
}

std::string bmp8(int w, int h)
{
    fixture::BmpLayout b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = 8;
    b.palette = {0x000000, 0xFF00FF, 0x00FF00, 0x123456};
    for (int i = 0; i < w * h; ++i)
        b.pixels.push_back(uint32_t(i % 4));
    return fixture::Bmp(b);
}

std::string bmp24(int w, int h)
{
    fixture::BmpLayout b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = 24;
    for (int i = 0; i < w * h; ++i)
        b.pixels.push_back(uint32_t(i * 0x102030));
    return fixture::Bmp(b);
}

std::string record(int colours, int w, int h)
{
    fixture::TextureRecordLayout l;
    l.colours = colours;
    l.width = w;
    l.height = h;
    for (int i = 0; i < w * h; ++i)
        l.pixels.push_back(uint8_t(i * 7));
    return fixture::TextureRecord(l);
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    std::vector<Parts> all;
    Parts eight;
    eight.colours = colourBytes(256);
    eight.record = record(256, 6, 3);
    eight.bmp = bmp8(5, 3);
    eight.bmp2 = bmp8(8, 2);
    all.push_back(eight);

    Parts soft = eight;
    soft.flags = 0x01 | 0x04 | 0x10 | 0x40;
    all.push_back(soft);

    Parts four;
    // Sixteen colours, square sizes, and the second BMP downloaded into the record's entry, so the
    // first BMP can stay empty.
    four.flags = 0x08 | 0x80 | 0x20;
    four.colours = colourBytes(16);
    four.record = record(16, 7, 5);
    four.bmp2 = bmp8(3, 3);
    all.push_back(four);

    Parts replaced = eight;
    replaced.flags = 0x02;
    replaced.replacement = bmp24(4, 2);
    all.push_back(replaced);

    Parts replacedSoft = replaced;
    replacedSoft.flags = 0x02 | 0x01 | 0x80;
    replacedSoft.replacement = bmp24(3, 5);
    all.push_back(replacedSoft);

    Parts broken = eight;
    broken.flags = 0x02;
    // 200 bytes, short of the 512 that 256 colours need, so the harness expects a refusal and
    // lists no palette for the record.
    broken.colours = colourBytes(100);
    broken.replacement = bmp8(4, 2);
    all.push_back(broken);

    // A texture record shorter than its header; replacements shorter than a
    // BMP header, with their rows starting inside the header, and with rows
    // past their end.
    Parts cutRecord = eight;
    cutRecord.record = "abc";
    all.push_back(cutRecord);
    Parts cutHeader = replaced;
    cutHeader.replacement = "BM";
    all.push_back(cutHeader);
    Parts rowsInHeader = replaced;
    // Byte 10 is the low byte of the BMP field that says where the rows start.
    rowsInHeader.replacement[10] = 20;
    all.push_back(rowsInHeader);
    Parts cutRows = replaced;
    // Rows of 4 pixels take 12 bytes, so the last one keeps only 8.
    cutRows.replacement.resize(cutRows.replacement.size() - 4);
    all.push_back(cutRows);

    std::vector<std::vector<uint8_t>> seeds;
    for (const Parts& p : all) {
        const std::string s = input(p);
        seeds.emplace_back(s.begin(), s.end());
    }
    return seeds;
}
