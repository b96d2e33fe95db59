// Builds WAV files byte by byte for tests, including broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavw {

// Little-endian fields.
std::string U16(uint16_t v);
std::string U32(uint32_t v);

// One chunk: id, length, body and the pad byte of an odd length.
std::string Chunk(const std::string& id, const std::string& body);
// A RIFF file of the given form holding `chunks`; `riffSize` overrides the length field.
std::string Riff(const std::string& form, const std::string& chunks, int64_t riffSize = -1);

struct Format {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    // 16 for the plain PCM record, 18 with its extra-size field.
    uint32_t recordSize = 18;
};
// The "fmt " chunk of a format (block size and byte rate worked out from it).
std::string FmtChunk(const Format& f);

// Sample bytes.
std::string Pcm16(const std::vector<int16_t>& samples);
std::string Pcm16Repeat(int16_t value, size_t count);
std::string Pcm8(const std::vector<uint8_t>& samples);

// A well-formed file: format chunk, then a data chunk holding `samples`.
std::string Wav(const Format& f, const std::string& samples);

} // namespace wavw
