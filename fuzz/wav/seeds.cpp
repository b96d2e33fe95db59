/*
 * Builds the starting inputs for the WAV fuzzer in memory, from plain mono and stereo files to
 * ones with extra chunks, chunks out of order or a different RIFF type. Each is assembled as a
 * string and handed back as a byte vector.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "support/wav_writer.h"

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    using namespace wavw;
    Format mono16;
    Format stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.rate = 11025;
    stereo8.recordSize = 16;
    Format fast;
    fast.rate = 44100;
    fast.channels = 2;
    // The second file has seven 8-bit values for two channels: three whole frames and one value
    // left over.
    const std::string files[] = {
        Wav(mono16, Pcm16({0, 1000, -1000, 32767, -32768, 5})),
        Wav(stereo8, Pcm8({0, 255, 128, 127, 1, 2, 3})),
        Wav(fast, Pcm16Repeat(1234, 64)),
        // Chunks before and between, an odd-length chunk with its pad byte.
        Riff("WAVE", Chunk("LIST", "abc") + FmtChunk(mono16) + Chunk("fact", std::string(4, '\0')) +
                         Chunk("data", Pcm16({7, 8, 9}))),
        Riff("WAVE", FmtChunk(mono16) + Chunk("data", Pcm16({1, 2})), 1000),
        Riff("WAVE", Chunk("data", Pcm16({1, 2})) + FmtChunk(mono16)),
        Riff("AVI ", Chunk("fmt ", "x")),
        // Data shorter than one sample frame: no whole sample to play.
        Riff("WAVE", FmtChunk(mono16) + Chunk("data", std::string(1, '\x05'))),
    };
    std::vector<std::vector<uint8_t>> seeds;
    // Copying by iterator range keeps the zero bytes inside a file, where a C string copy would
    // stop.
    for (const std::string& f : files)
        seeds.emplace_back(f.begin(), f.end());
    return seeds;
}
