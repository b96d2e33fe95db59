/*
 * Reads PCM WAV data from memory or from a file and reports what is wrong with it as a WavStatus.
 * Both entry points wrap their input in a Source and hand it to parse, which checks the RIFF
 * header, then finds the format chunk and the data chunk after it with findChunk. parse yields
 * only the format and the place of the samples; ReadWavFile then copies the samples out, while
 * ParseWav leaves them where they are.
 */
#include "platform/wav.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace plat {

namespace {

// Bytes of a file, wherever they are kept; read() fails rather than run past the end.
class Source {
public:
    explicit Source(uint64_t size) : size_(size) {}
    virtual ~Source() = default;
    uint64_t size() const { return size_; }
    bool read(uint64_t offset, void* dst, size_t n)
    {
        // Testing the offset first keeps the subtraction from wrapping, and comparing n with what
        // remains avoids an overflow in offset + n.
        if (offset > size_ || n > size_ - offset)
            return false;
        return fetch(offset, dst, n);
    }

private:
    virtual bool fetch(uint64_t offset, void* dst, size_t n) = 0;
    uint64_t size_;
};

// Borrows the bytes, which must outlive the source.
class MemorySource final : public Source {
public:
    MemorySource(const uint8_t* bytes, size_t size) : Source(size), bytes_(bytes) {}

private:
    bool fetch(uint64_t offset, void* dst, size_t n) override
    {
        std::memcpy(dst, bytes_ + offset, n);
        return true;
    }
    const uint8_t* bytes_;
};

// Borrows the open file; ReadWavFile closes it after the source is gone.
class FileSource final : public Source {
public:
    FileSource(FILE* f, uint64_t size) : Source(size), f_(f) {}

private:
    bool fetch(uint64_t offset, void* dst, size_t n) override
    {
        return fseeko(f_, off_t(offset), SEEK_SET) == 0 && std::fread(dst, 1, n, f_) == n;
    }
    FILE* f_;
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Chunk {
    uint64_t body = 0; // offset of the chunk's first byte after its header
    uint32_t size = 0;
};

enum class Find { Found, Missing, Truncated };

// Walks the chunks in [pos, end) for `id`. Chunks passed over must lie within
// the range; the one found is returned with its size unchecked.
Find findChunk(Source& src, uint64_t pos, uint64_t end, const char* id, Chunk* out)
{
    uint8_t header[8];
    while (pos + 8 <= end) {
        if (!src.read(pos, header, sizeof header))
            return Find::Truncated;
        const uint32_t size = le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            out->body = pos + 8;
            out->size = size;
            return Find::Found;
        }
        // A chunk at 12 with size 5 has its body at 20, so next is 25 and the walk goes on at 26.
        // The sum is made in 64 bits, so a huge size cannot wrap. Because next is tested before
        // padding, a last odd chunk may lack its pad byte.
        const uint64_t next = pos + 8 + uint64_t(size);
        if (next > end)
            return Find::Truncated;
        pos = next + (size & 1); // chunks are padded to even lengths
    }
    return Find::Missing;
}

WavStatus parse(Source& src, WavLayout* layout)
{
    uint8_t header[12];
    // Only the tag is read at first, so a short file that starts with RIFF is reported as
    // truncated and other input as not RIFF.
    if (!src.read(0, header, 4) || std::memcmp(header, "RIFF", 4) != 0)
        return WavStatus::NotRiff;
    if (!src.read(0, header, sizeof header))
        return WavStatus::Truncated;
    if (std::memcmp(header + 8, "WAVE", 4) != 0)
        return WavStatus::NotWave;
    // The RIFF size leaves out its own 8-byte header. Chunks are looked for only up to this end,
    // so bytes after it in the file are ignored.
    const uint64_t end = 8 + uint64_t(le32(header + 4));
    if (end > src.size())
        return WavStatus::Truncated;

    Chunk fmt;
    switch (findChunk(src, 12, end, "fmt ", &fmt)) {
    case Find::Missing: return WavStatus::NoFormat;
    case Find::Truncated: return WavStatus::Truncated;
    case Find::Found: break;
    }
    // findChunk does not check the size of the chunk it finds, so that is done here, and again for
    // the data chunk.
    if (fmt.body + fmt.size > end)
        return WavStatus::Truncated;
    // The record is 18 bytes; a plain 16-byte PCM record has no extra-size field.
    if (fmt.size < 16)
        return WavStatus::ShortFormat;
    // Zeroed so that extraSize comes out as 0 when only 16 bytes are read.
    uint8_t rec[18] = {};
    if (!src.read(fmt.body, rec, fmt.size >= 18 ? 18 : 16))
        return WavStatus::Truncated;
    WaveFormat f;
    f.formatTag = le16(rec);
    f.channels = le16(rec + 2);
    f.samplesPerSec = le32(rec + 4);
    f.avgBytesPerSec = le32(rec + 8);
    f.blockAlign = le16(rec + 12);
    f.bitsPerSample = le16(rec + 14);
    f.extraSize = le16(rec + 16);
    if (f.formatTag != kWaveFormatPcm)
        return WavStatus::NotPcm;
    // The rounding below divides by blockAlign, so a format accepted here must have a nonzero one.
    if (!IsPlayableFormat(f))
        return WavStatus::BadFormat;

    Chunk data;
    // The search starts after the format chunk and its padding, so a data chunk placed before it
    // is not found.
    switch (findChunk(src, fmt.body + fmt.size + (fmt.size & 1), end, "data", &data)) {
    case Find::Missing: return WavStatus::NoData;
    case Find::Truncated: return WavStatus::Truncated;
    case Find::Found: break;
    }
    if (data.size > kBufferBytesMax)
        return WavStatus::TooLarge;
    if (data.body + data.size > end)
        return WavStatus::Truncated;
    // Drops a partial frame at the end: 10 bytes with a blockAlign of 4 become 8.
    const uint32_t bytes = data.size - data.size % f.blockAlign;
    if (bytes == 0)
        return WavStatus::NoData;
    // The layout is written only on success; on any error the caller's copy is untouched.
    layout->format = f;
    layout->dataOffset = size_t(data.body);
    layout->dataBytes = bytes;
    return WavStatus::Ok;
}

} // namespace

const char* WavStatusName(WavStatus status)
{
    switch (status) {
    case WavStatus::Ok: return "ok";
    case WavStatus::CannotOpen: return "cannot open";
    case WavStatus::NotRiff: return "not a RIFF file";
    case WavStatus::NotWave: return "not a WAVE file";
    case WavStatus::Truncated: return "truncated";
    case WavStatus::NoFormat: return "no format chunk";
    case WavStatus::ShortFormat: return "short format chunk";
    case WavStatus::NotPcm: return "not PCM";
    case WavStatus::BadFormat: return "unplayable format";
    case WavStatus::NoData: return "no samples";
    case WavStatus::TooLarge: return "too large";
    }
    return "?";
}

WavStatus ParseWav(const uint8_t* bytes, size_t size, WavLayout* layout)
{
    // Null bytes count as an empty source, so the result is NotRiff.
    MemorySource src(bytes, bytes ? size : 0);
    return parse(src, layout);
}

// The samples are emptied at the start and stay empty on failure, while the format is written only
// with Ok.
WavStatus ReadWavFile(const char* path, WaveFormat* format, std::vector<uint8_t>* samples)
{
    samples->clear();
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return WavStatus::CannotOpen;
    // Stands if the file's size cannot be found by seeking.
    WavStatus status = WavStatus::CannotOpen;
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = ftello(f);
    if (size >= 0) {
        FileSource src(f, uint64_t(size));
        WavLayout layout;
        status = parse(src, &layout);
        if (status == WavStatus::Ok) {
            try {
                // The size was checked against kBufferBytesMax and the file's length in parse;
                // running out of memory is still reported as TooLarge.
                samples->resize(layout.dataBytes);
            } catch (const std::bad_alloc&) {
                status = WavStatus::TooLarge;
            }
            if (status == WavStatus::Ok && !src.read(layout.dataOffset, samples->data(), layout.dataBytes))
                status = WavStatus::Truncated; // the file changed under us
            if (status == WavStatus::Ok)
                *format = layout.format;
            else
                samples->clear();
        }
    }
    std::fclose(f);
    return status;
}

} // namespace plat
