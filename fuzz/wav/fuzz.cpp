// WAV files: the in-memory reader and the file reader agree, samples lie
// inside the file, and the sound library loads, plays, mixes and frees what
// they accept.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pchost.h"
#include "pc/soundlib.h"
#include "platform/audio.h"
#include "platform/wav.h"
#include "support.h"

namespace {

// The fuzz entry point runs once per input in the same process, so the static flag keeps the mixer
// rate and the sound library from being set up again on later inputs.
void startSound()
{
    static bool up = false;
    if (up)
        return;
    plat::SetMixRate(44100);
    SOUNDLIB_Init(nullptr);
    up = true;
}

bool silent(size_t frames)
{
    // The buffer starts at 1, not 0, so a mixer that leaves it unwritten fails the test instead of
    // passing as silence. Two values are reserved per frame.
    std::vector<int16_t> out(frames * 2, 1);
    plat::MixAudio(out.data(), frames);
    for (int16_t v : out)
        if (v != 0)
            return false;
    return true;
}

bool sameFormat(const plat::WaveFormat& a, const plat::WaveFormat& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample &&
           a.extraSize == b.extraSize;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    PCinit();
    startSound();
    // Counted after the host and sound start-up, so handles those keep open are not taken for
    // leaks at the final comparison.
    const int fds = fuzz::OpenDescriptorCount();

    plat::WavLayout layout;
    const plat::WavStatus status = plat::ParseWav(data, size, &layout);
    if (status == plat::WavStatus::Ok) {
        FUZZ_CHECK(layout.dataBytes > 0, "no samples in an accepted file");
        // The offset is compared first, so the subtraction can't wrap below zero; adding offset
        // and length instead could overflow.
        FUZZ_CHECK(layout.dataOffset <= size && layout.dataBytes <= size - layout.dataOffset,
                   "samples at %zu, %u bytes, in a file of %zu", layout.dataOffset, layout.dataBytes, size);
        FUZZ_CHECK(plat::IsPlayableFormat(layout.format), "unplayable format accepted");
        FUZZ_CHECK(layout.dataBytes % layout.format.blockAlign == 0, "part of a frame accepted");
    }

    fuzz::WriteFile("audio/fuzz.wav", std::string(reinterpret_cast<const char*>(data), size));
    const std::string path = std::string(CurrentPath) + "/audio/fuzz.wav";
    plat::WaveFormat format;
    // Three stale bytes go in so that a refused file has to clear the vector, not merely leave it
    // alone.
    std::vector<uint8_t> samples = {1, 2, 3};
    const plat::WavStatus fileStatus = plat::ReadWavFile(path.c_str(), &format, &samples);
    FUZZ_CHECK(fileStatus == status, "file reader says \"%s\", memory reader \"%s\"", plat::WavStatusName(fileStatus),
               plat::WavStatusName(status));
    if (status == plat::WavStatus::Ok) {
        FUZZ_CHECK(sameFormat(format, layout.format), "the readers disagree on the format");
        FUZZ_CHECK(samples.size() == layout.dataBytes &&
                       std::memcmp(samples.data(), data + layout.dataOffset, samples.size()) == 0,
                   "the readers disagree on the samples");
    } else {
        FUZZ_CHECK(samples.empty(), "a refused file left %zu samples", samples.size());
    }

    const int slot = SOUNDLIB_LoadWav(path.c_str());
    // The loader must accept exactly the files the memory reader accepts: a slot for a refused
    // file fails here, and so does no slot for a good one.
    FUZZ_CHECK((slot >= 0) == (status == plat::WavStatus::Ok), "slot %d for a file read as \"%s\"", slot,
               plat::WavStatusName(status));
    if (slot >= 0) {
        FUZZ_CHECK(SoundSlots[slot].buffer != nullptr && SoundSlots[slot].buffer->Bytes() == layout.dataBytes,
                   "the sound buffer does not hold the samples");
        SOUNDLIB_Play(slot);
        std::vector<int16_t> out(2 * 300);
        plat::MixAudio(out.data(), 300);
        // Volumes outside 0..16384 included.
        SOUNDLIB_PlayVolume(slot, short(data[size / 2] * 80 - 2000), 1.0f);
        // The volume just used comes from the file's middle byte: 0 gives -2000, 25 gives 0 and
        // 255 gives 18400, which still fits a short.
        plat::MixAudio(out.data(), 300);
        SOUNDLIB_Stop(slot);
        // Tested before the slot is freed, so the silence must come from the stop itself.
        FUZZ_CHECK(silent(64), "a stopped sound is still heard");
        SOUNDLIB_FreeSlot(slot);
    }
    // Runs for refused files too, so a failed load that kept a slot or a buffer is caught.
    for (int s = 0; s < kSoundSlots; ++s)
        FUZZ_CHECK(SoundSlots[s].state == SOUNDSLOT_FREE && SoundSlots[s].buffer == nullptr, "slot %d left in use", s);
    FUZZ_CHECK(silent(16), "sound without a loaded slot");
    FUZZ_CHECK(fuzz::OpenDescriptorCount() == fds, "file handles left open");
    return 0;
}
