/*
 * Builds a sound file in memory from the inside out: sample bytes and a format record become
 * chunks, which are joined behind a RIFF header, and no value is checked on the way.
 */
#include "support/wav_writer.h"

namespace wavw {

std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

std::string U32(uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}; }

std::string Chunk(const std::string& id, const std::string& body)
{
    // The length leaves out the pad: a 3-byte body says 3 but takes 12 bytes with its header and
    // pad.
    std::string c = id + U32(uint32_t(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

std::string Riff(const std::string& form, const std::string& chunks, int64_t riffSize)
{
    // Any negative riffSize means the true size, which counts the form but not the 8 bytes before
    // it.
    const uint32_t size = riffSize >= 0 ? uint32_t(riffSize) : uint32_t(4 + chunks.size());
    return "RIFF" + U32(size) + form + chunks;
}

std::string FmtChunk(const Format& f)
{
    const uint16_t block = uint16_t(f.channels * f.bits / 8);
    std::string rec = U16(f.tag) + U16(f.channels) + U32(f.rate) + U32(f.rate * block) + U16(block) + U16(f.bits);
    if (f.recordSize >= 18)
        rec += U16(uint16_t(f.recordSize - 18));
    // Cuts or zero-fills to recordSize: at 40, the extra-size field says 22 and 22 zero bytes
    // follow it.
    rec.resize(f.recordSize, '\0');
    return Chunk("fmt ", rec);
}

std::string Pcm16(const std::vector<int16_t>& samples)
{
    // The cast keeps the two's complement bits, so -2 is stored as FE FF.
    std::string s;
    for (int16_t v : samples)
        s += U16(uint16_t(v));
    return s;
}

std::string Pcm16Repeat(int16_t value, size_t count) { return Pcm16(std::vector<int16_t>(count, value)); }

std::string Pcm8(const std::vector<uint8_t>& samples) { return std::string(samples.begin(), samples.end()); }

std::string Wav(const Format& f, const std::string& samples)
{
    return Riff("WAVE", FmtChunk(f) + Chunk("data", samples));
}

} // namespace wavw
