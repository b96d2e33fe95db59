/*
 * Checks the WAV parser on files built in memory chunk by chunk, so that each length and field can
 * be made right or wrong on purpose. Most tests go through one helper that hands the bytes to
 * ParseWav, then look at the status and at the layout, which gives the format and the place of the
 * samples within the file. A table of damaged files pins down which status each fault gets, and so
 * which check wins when several could apply. The last test reads from disk through ReadWavFile,
 * which returns the sample bytes themselves.
 */
#include "platform/wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/wav_writer.h"

namespace {

using plat::WavStatus;
using namespace wavw;

// Callers that want only the status leave the layout out, and a scratch one takes its place. For
// an empty file the vector's data pointer may be null, so the parser is also tried with a null
// pointer and size 0.
WavStatus parse(const std::string& file, plat::WavLayout* layout = nullptr)
{
    plat::WavLayout scratch;
    // A copy of exactly the file's size, so a read past its end is seen by the sanitizers.
    std::vector<uint8_t> bytes(file.begin(), file.end());
    return plat::ParseWav(bytes.data(), bytes.size(), layout ? layout : &scratch);
}

TEST(Wav, FindsFormatAndSamplesAmongOtherChunks)
{
    Format f;
    f.channels = 2;
    f.bits = 8;
    f.rate = 11025;
    const std::string samples = Pcm8({1, 2, 3, 4, 5, 6});
    // An odd-length chunk before the format and one between format and data:
    // both are passed over, with their pad bytes.
    const std::string file =
        Riff("WAVE", Chunk("LIST", "abc") + FmtChunk(f) + Chunk("fact", U32(3)) + Chunk("data", samples));
    plat::WavLayout layout;
    ASSERT_EQ(parse(file, &layout), WavStatus::Ok);
    EXPECT_EQ(layout.format.formatTag, 1);
    EXPECT_EQ(layout.format.channels, 2);
    EXPECT_EQ(layout.format.samplesPerSec, 11025u);
    // Derived values: 2 channels of 8 bits make a 2-byte frame, and 11025 frames a second make
    // 22050 bytes.
    EXPECT_EQ(layout.format.avgBytesPerSec, 22050u);
    EXPECT_EQ(layout.format.blockAlign, 2);
    EXPECT_EQ(layout.format.bitsPerSample, 8);
    EXPECT_EQ(layout.dataBytes, 6u);
    // RIFF header 12, LIST 8+3+pad 1, fmt 8+18, fact 8+4, data header 8.
    EXPECT_EQ(layout.dataOffset, size_t(12 + 12 + 26 + 12 + 8));
    // Cutting the file at the reported offset must give back the very samples put in.
    EXPECT_EQ(file.substr(layout.dataOffset, 6), samples);
}

TEST(Wav, PlainSixteenByteFormatRecordIsAccepted)
{
    Format f;
    // The 16-byte record ends before the extra-size field, which must then be reported as 0 and
    // not read from the bytes that follow.
    f.recordSize = 16;
    plat::WavLayout layout;
    ASSERT_EQ(parse(Wav(f, Pcm16({100, -100})), &layout), WavStatus::Ok);
    EXPECT_EQ(layout.format.extraSize, 0);
    EXPECT_EQ(layout.dataBytes, 4u);
}

TEST(Wav, ATrailingPartFrameIsDropped)
{
    Format f;
    f.channels = 2; // 4-byte frames
    plat::WavLayout layout;
    // Four samples are 8 bytes and "xy" makes 10; only two whole 4-byte frames fit, so 8 bytes are
    // reported.
    ASSERT_EQ(parse(Wav(f, Pcm16({1, 2, 3, 4}) + "xy"), &layout), WavStatus::Ok);
    EXPECT_EQ(layout.dataBytes, 8u);
}

TEST(Wav, BrokenFilesAreRefusedForTheirReason)
{
    Format pcm;
    const std::string fmt = FmtChunk(pcm);
    const std::string data = Chunk("data", Pcm16({1, 2, 3, 4}));
    const std::string good = Riff("WAVE", fmt + data);
    // Starts from the default format and changes it through the callback, so a refusal can be put
    // down to that change alone.
    auto withFormat = [&](auto change) {
        Format f;
        change(f);
        return Riff("WAVE", FmtChunk(f) + data);
    };
    // Writes any claimed length in front of just 4 bytes of samples. A claim of 1000 is Truncated,
    // but 0x10000000 is TooLarge although it also runs past the end, so the size limit has to be
    // tested first.
    auto dataClaiming = [&](uint32_t size) { return Riff("WAVE", fmt + "data" + U32(size) + Pcm16({1, 2})); };
    // Order matters in several rows. Data with no format at all is NoFormat, but data followed by
    // a format is NoData, because only a data chunk after the format counts. A single byte is less
    // than a 2-byte frame, rounds down to nothing and is treated like an empty chunk. The
    // disagreeing block size says 4 where one 16-bit channel gives 2.
    const struct {
        const char* what;
        std::string file;
        WavStatus expected;
    } cases[] = {
        {"empty file", "", WavStatus::NotRiff},
        {"three bytes", "RIF", WavStatus::NotRiff},
        {"other container", "RIFX" + good.substr(4), WavStatus::NotRiff},
        {"header cut short", "RIFF" + U32(4), WavStatus::Truncated},
        {"other form", Riff("AVI ", fmt + data), WavStatus::NotWave},
        {"RIFF length past the end", Riff("WAVE", fmt + data, int64_t(4 + fmt.size() + data.size() + 2)),
         WavStatus::Truncated},
        {"file cut inside the samples", good.substr(0, good.size() - 3), WavStatus::Truncated},
        {"data length past the end", dataClaiming(1000), WavStatus::Truncated},
        {"data length above a buffer's size", dataClaiming(0x10000000), WavStatus::TooLarge},
        {"data length of 4 GB", dataClaiming(0xFFFFFFFF), WavStatus::TooLarge},
        {"chunk length past the end before the format", Riff("WAVE", "LIST" + U32(0x7FFFFFF0) + fmt + data),
         WavStatus::Truncated},
        {"no format chunk", Riff("WAVE", data), WavStatus::NoFormat},
        {"format after the data", Riff("WAVE", data + fmt), WavStatus::NoData},
        {"format record of 14 bytes", withFormat([](Format& f) { f.recordSize = 14; }), WavStatus::ShortFormat},
        {"format chunk longer than the file", Riff("WAVE", "fmt " + U32(18) + U16(1)), WavStatus::Truncated},
        {"compressed (tag 2)", withFormat([](Format& f) { f.tag = 2; }), WavStatus::NotPcm},
        {"extensible (tag 0xFFFE)", withFormat([](Format& f) { f.tag = 0xFFFE; }), WavStatus::NotPcm},
        {"no channels", withFormat([](Format& f) { f.channels = 0; }), WavStatus::BadFormat},
        {"six channels", withFormat([](Format& f) { f.channels = 6; }), WavStatus::BadFormat},
        {"24 bits", withFormat([](Format& f) { f.bits = 24; }), WavStatus::BadFormat},
        {"rate 0", withFormat([](Format& f) { f.rate = 0; }), WavStatus::BadFormat},
        {"rate above the mixer's range", withFormat([](Format& f) { f.rate = 400000; }), WavStatus::BadFormat},
        {"block size that disagrees",
         Riff("WAVE", Chunk("fmt ", U16(1) + U16(1) + U32(22050) + U32(44100) + U16(4) + U16(16) + U16(0)) + data),
         WavStatus::BadFormat},
        {"no data chunk", Riff("WAVE", fmt), WavStatus::NoData},
        {"empty data chunk", Riff("WAVE", fmt + Chunk("data", "")), WavStatus::NoData},
        {"less than one frame", Riff("WAVE", fmt + Chunk("data", "x")), WavStatus::NoData},
    };
    // The undamaged file must pass first; otherwise the refusals below could come from the shared
    // parts and prove nothing.
    ASSERT_EQ(parse(good), WavStatus::Ok);
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.file), c.expected) << c.what << ": got " << plat::WavStatusName(parse(c.file));
}

TEST(Wav, ReadsFilesAndRefusesBrokenOnes)
{
    TempDir dir;
    Format f;
    f.rate = 8000;
    const std::string samples = Pcm16({1000, -1000, 32767});
    dir.write("a.wav", Wav(f, samples));
    const std::string whole = Wav(f, samples);
    // One byte short, so the last sample is cut in half while the lengths in the headers still
    // promise it.
    dir.write("cut.wav", whole.substr(0, whole.size() - 1));

    plat::WaveFormat format;
    std::vector<uint8_t> out;
    ASSERT_EQ(plat::ReadWavFile("a.wav", &format, &out), WavStatus::Ok);
    EXPECT_EQ(format.samplesPerSec, 8000u);
    EXPECT_EQ(std::string(out.begin(), out.end()), samples);

    // Filled beforehand to show that a failed read empties the buffer, leaving no old samples for
    // a caller to play.
    out.assign(3, 0xAA);
    EXPECT_EQ(plat::ReadWavFile("cut.wav", &format, &out), WavStatus::Truncated);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(plat::ReadWavFile("missing.wav", &format, &out), WavStatus::CannotOpen);
}

} // namespace
