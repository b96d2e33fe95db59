// WAV (RIFF "WAVE") files of PCM samples. Every length in the file is checked
// against the bytes that hold it before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"

namespace plat {

enum class WavStatus {
    Ok,
    CannotOpen,
    NotRiff,     // no "RIFF" header
    NotWave,     // a RIFF file of another form
    Truncated,   // a chunk or the RIFF body runs past the end of the file
    NoFormat,    // no "fmt " chunk
    ShortFormat, // a "fmt " chunk of fewer than 16 bytes
    NotPcm,      // format tag other than 1
    BadFormat,   // channels, bits, block size or rate the mixer cannot play
    NoData,      // no "data" chunk after the format, or not one whole frame in it
    TooLarge,    // more samples than a sound buffer holds
};

const char* WavStatusName(WavStatus status);

struct WavLayout {
    WaveFormat format;
    size_t dataOffset = 0;  // of the first sample, from the start of the file
    uint32_t dataBytes = 0; // whole frames only
};

// Finds the format and the samples in a whole file held in memory.
WavStatus ParseWav(const uint8_t* bytes, size_t size, WavLayout* layout);

// Reads a WAV file: its format and its samples (whole frames).
WavStatus ReadWavFile(const char* path, WaveFormat* format, std::vector<uint8_t>* samples);

} // namespace plat
