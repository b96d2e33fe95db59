/*
 * Tests sound buffers by pulling mixed frames by hand and comparing them with worked-out samples.
 * The fixture creates one device per test at an output rate of 44100 Hz; a test fills a buffer
 * through Lock and Unlock, plays it and calls MixAudio for just the frames it wants, so each check
 * knows how far playback has come. The tests outside the fixture create their own device, because
 * a second one is refused while the first exists: one swaps in backends with and without an
 * output, the other mixes on a second thread.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/headless/headless_backend.h"

namespace {

using namespace plat;

// The default for make(). A buffer created without the volume or frequency flag refuses the
// matching call with DSERR_CONTROLUNAVAIL, which RefusedRequests checks with kBufferStatic alone.
constexpr uint32_t kAllControls = kBufferStatic | kBufferCtrlVolume | kBufferCtrlFrequency;

WaveFormat pcm(uint16_t channels, uint16_t bits, uint32_t rate)
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSec = rate;
    // Bytes per frame over all channels: two channels of 16 bits give 4, so 44100 Hz comes to
    // 176400 bytes per second.
    f.blockAlign = uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

std::vector<uint8_t> le16(const std::vector<int16_t>& v)
{
    std::vector<uint8_t> b;
    for (int16_t s : v) {
        // Low byte first. The cast to unsigned keeps the sign out of the shift: -2000 is 0xF830
        // and becomes 0x30, 0xF8.
        b.push_back(uint8_t(uint16_t(s) & 0xFF));
        b.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return b;
}

// (i + 1) * step for i = 0..n-1: every output frame tells which input frame it came from.
std::vector<int16_t> ramp(int n, int step = 1)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(int16_t((i + 1) * step));
    return v;
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rate outlives the device, and FrequencySetsThePlaybackRate leaves it at 22050, so it
        // is set anew before each test.
        SetMixRate(44100);
        ASSERT_EQ(CreateSoundDevice(&device_), OK);
    }
    void TearDown() override
    {
        // Null when SetUp failed, since TearDown still runs then. Releasing the device also frees
        // the buffers a test has not released itself.
        if (device_)
            device_->Release();
    }

    SoundBuffer* make(const WaveFormat& f, const std::vector<uint8_t>& bytes, uint32_t flags = kAllControls)
    {
        BufferDesc desc;
        desc.flags = flags;
        desc.bytes = uint32_t(bytes.size());
        desc.format = f;
        SoundBuffer* b = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(desc, &b), OK);
        if (!b)
            return nullptr;
        void* p1;
        void* p2;
        uint32_t n1, n2;
        // A lock of the whole buffer from offset 0 does not wrap, so it comes back as one part and
        // copying n1 bytes fills everything.
        EXPECT_EQ(b->Lock(0, desc.bytes, &p1, &n1, &p2, &n2), OK);
        std::memcpy(p1, bytes.data(), n1);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), OK);
        return b;
    }
    SoundBuffer* mono16(const std::vector<int16_t>& s, uint32_t rate = 44100)
    {
        return make(pcm(1, 16, rate), le16(s));
    }

    // Mixes `frames` frames and returns the left channel.
    static std::vector<int> left(size_t frames)
    {
        // Prefilled with a value that is not silence, so a frame the mixer failed to write shows
        // up as 12345 instead of passing for 0. Each call moves the playing buffers on, so the
        // next call continues where this one ended.
        std::vector<int16_t> out(frames * 2, 12345);
        MixAudio(out.data(), frames);
        std::vector<int> l;
        for (size_t i = 0; i < frames; ++i)
            l.push_back(out[2 * i]);
        return l;
    }
    static uint32_t status(SoundBuffer* b)
    {
        uint32_t s = 0;
        EXPECT_EQ(b->GetStatus(&s), OK);
        return s;
    }
    // The position counts bytes, not frames: 300 frames of 16-bit mono are 600.
    static uint32_t position(SoundBuffer* b)
    {
        uint32_t p = 0;
        EXPECT_EQ(b->GetCurrentPosition(&p), OK);
        return p;
    }

    SoundDevice* device_ = nullptr;
};

TEST_F(Audio, VolumeIsAttenuationInHundredthsOfADecibel)
{
    // Amplitude factor 10^(v / 2000): worked out by hand.
    const struct {
        int32_t volume;
        int expected16; // from a constant 10000
        int expected8;  // from a constant 0xC0, that is +16384
    } cases[] = {
        {0, 10000, 16384},  {-2000, 1000, 1638}, // -20 dB: a tenth
        {-4000, 100, 164},                       // 163.84
        {-600, 5012, 8211},                      // 10^-0.3 = 0.501187
        {-10000, 0, 0},                          // the bottom of the range is silence
    };
    for (const auto& c : cases) {
        // Longer than the 500 frames mixed, so the buffer does not run out within the compared
        // range.
        SoundBuffer* b16 = mono16(std::vector<int16_t>(600, 10000));
        ASSERT_EQ(b16->SetVolume(c.volume), OK);
        ASSERT_EQ(b16->Play(false), OK);
        for (int v : left(500))
            ASSERT_EQ(v, c.expected16) << "volume " << c.volume;
        // It still has 100 frames to play and would be added to the next buffer's samples if it
        // stayed.
        b16->Release();

        // 8-bit samples are unsigned around 128, so 0xC0 is (192 - 128) * 256 = 16384. Results are
        // rounded to the nearest: at -4000 the exact 163.84 becomes 164.
        SoundBuffer* b8 = make(pcm(1, 8, 44100), std::vector<uint8_t>(600, 0xC0));
        ASSERT_EQ(b8->SetVolume(c.volume), OK);
        ASSERT_EQ(b8->Play(false), OK);
        for (int v : left(500))
            ASSERT_EQ(v, c.expected8) << "8-bit, volume " << c.volume;
        b8->Release();
    }
}

TEST_F(Audio, ChannelsAndBuffersAddUpAndClip)
{
    SoundBuffer* stereo = make(pcm(2, 16, 44100), le16({1000, -2000, 1000, -2000, 1000, -2000, 1000, -2000}));
    SoundBuffer* loud = mono16(std::vector<int16_t>(4, 32000));
    ASSERT_EQ(stereo->Play(false), OK);
    ASSERT_EQ(loud->Play(false), OK);
    std::vector<int16_t> out(2 * 6);
    MixAudio(out.data(), 6);
    // The mono buffer goes to both channels. Left is 1000 + 32000 = 33000, clipped to 32767; right
    // is -2000 + 32000 = 30000. Both buffers hold four frames, so the last two are silent.
    const std::vector<int16_t> expected = {32767, 30000, 32767, 30000, 32767, 30000, 32767, 30000, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST_F(Audio, FrequencySetsThePlaybackRate)
{
    // 100 frames recorded at 22050 Hz last 200 frames of 44100 Hz output,
    // every other output frame halfway between two input frames.
    SoundBuffer* b = mono16(ramp(100, 100), 22050);
    ASSERT_EQ(b->Play(false), OK);
    std::vector<int> out = left(220);
    // Output frame n reads input position n / 2. For n = 3 that is halfway between 200 and 300,
    // giving 250; n = 198 lands exactly on the last input frame, 10000.
    for (int n = 0; n <= 198; ++n)
        ASSERT_EQ(out[n], 100 + 50 * n) << n;
    EXPECT_EQ(out[199], 10000); // the last frame is held, not faded to silence
    for (int n = 200; n < 220; ++n)
        ASSERT_EQ(out[n], 0) << n;
    EXPECT_EQ(status(b), 0u);

    // Frequency -> output frames the buffer lasts, and the input frame each starts from.
    const struct {
        uint32_t frequency;
        int frames;
    } cases[] = {{44100, 100}, {11025, 400}, {88200, 50}, {kFrequencyOriginal, 200}};
    for (const auto& c : cases) {
        ASSERT_EQ(b->SetFrequency(c.frequency), OK);
        uint32_t got = 0;
        ASSERT_EQ(b->GetFrequency(&got), OK);
        // A frequency of zero is expected to read back as the recorded rate.
        EXPECT_EQ(got, c.frequency ? c.frequency : 22050u);
        ASSERT_EQ(b->Play(false), OK);
        out = left(500);
        // Counts frames up to the first zero. This works because the ramp starts at 100 and has no
        // zero of its own, and because 500 frames are more than the longest case, 100 * 44100 /
        // 11025 = 400. Every case starts at 100 again since the buffer went back to its start when
        // it ended.
        int sounding = 0;
        while (sounding < 500 && out[sounding] != 0)
            ++sounding;
        EXPECT_EQ(sounding, c.frames) << "frequency " << c.frequency;
        EXPECT_EQ(out[0], 100);
    }

    // The output's own rate counts too: at 22050 Hz output the recorded rate plays frame for frame.
    SetMixRate(22050);
    ASSERT_EQ(b->SetFrequency(kFrequencyOriginal), OK);
    ASSERT_EQ(b->Play(false), OK);
    out = left(101);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[99], 10000);
    EXPECT_EQ(out[100], 0);
}

TEST_F(Audio, StopPausesWhereItIsAndPlayGoesOnFromThere)
{
    SoundBuffer* b = mono16(ramp(1000));
    ASSERT_EQ(b->Play(false), OK);
    std::vector<int> out = left(300);
    EXPECT_EQ(out[299], 300);
    ASSERT_EQ(b->Stop(), OK);
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(position(b), 300u * 2);
    // Mixing while stopped must not move the position, or the next Play would not go on at 301.
    for (int v : left(50))
        ASSERT_EQ(v, 0);
    ASSERT_EQ(b->Play(false), OK);
    out = left(3);
    EXPECT_EQ(out, (std::vector<int>{301, 302, 303}));

    // Moving the position: a rewind starts over.
    ASSERT_EQ(b->SetCurrentPosition(0), OK);
    EXPECT_EQ(left(2), (std::vector<int>{1, 2}));
    // Positions fall to the start of their frame.
    ASSERT_EQ(b->SetCurrentPosition(21), OK);
    EXPECT_EQ(position(b), 20u);
}

TEST_F(Audio, ALoopingBufferWrapsAndAOneShotStopsAtItsStart)
{
    SoundBuffer* loop = mono16(ramp(10));
    ASSERT_EQ(loop->Play(true), OK);
    EXPECT_EQ(status(loop), kStatusPlaying | kStatusLooping);
    std::vector<int> out = left(35);
    for (int n = 0; n < 35; ++n)
        ASSERT_EQ(out[n], n % 10 + 1) << n;
    EXPECT_EQ(status(loop), kStatusPlaying | kStatusLooping);
    // 35 frames are three rounds of ten and five more, so the sixth frame, at byte 10, is next.
    EXPECT_EQ(position(loop), 5u * 2);
    // Play on a playing buffer keeps its place and takes the new looping.
    ASSERT_EQ(loop->Play(false), OK);
    out = left(7);
    // Looping is now off, so the five frames left in this round play and silence follows.
    EXPECT_EQ(out, (std::vector<int>{6, 7, 8, 9, 10, 0, 0}));
    EXPECT_EQ(status(loop), 0u);
    EXPECT_EQ(position(loop), 0u);
    // Played again after its end, a one-shot buffer starts from the beginning.
    ASSERT_EQ(loop->Play(false), OK);
    EXPECT_EQ(left(2), (std::vector<int>{1, 2}));
}

TEST_F(Audio, ALostBufferIsSilentUntilRestored)
{
    SoundBuffer* b = mono16(ramp(100));
    ASSERT_EQ(b->Play(true), OK);
    b->Lose();
    // Losing the buffer also clears the playing and looping flags.
    EXPECT_EQ(status(b), kStatusBufferLost);
    for (int v : left(20))
        ASSERT_EQ(v, 0);
    void* p1;
    void* p2;
    uint32_t n1, n2;
    EXPECT_EQ(b->Lock(0, 2, &p1, &n1, &p2, &n2), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(false), DSERR_BUFFERLOST);
    // Restoring does not resume the playback that was cut off: the status is 0 and Play must be
    // called again.
    ASSERT_EQ(b->Restore(), OK);
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(b->Lock(0, 2, &p1, &n1, &p2, &n2), OK);
    EXPECT_EQ(b->Play(false), OK);
}

TEST_F(Audio, LockGivesTheWrappedRangeInTwoParts)
{
    SoundBuffer* b = mono16(ramp(8)); // 16 bytes
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // 12 + 8 = 20 runs 4 bytes past the end at 16. The first part is bytes 12 to 15 and the second
    // is bytes 0 to 3, so the pointers lie 12 apart.
    ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2), OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 12);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), OK);
    ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2), OK);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
}

TEST_F(Audio, RefusedRequests)
{
    SoundBuffer* b = mono16(ramp(8)); // 16 bytes
    SoundBuffer* plain = make(pcm(1, 16, 44100), le16(ramp(8)), kBufferStatic);
    void* p1;
    void* p2;
    uint32_t n1, n2;
    BufferDesc odd;
    odd.format = pcm(2, 16, 44100);
    // Stereo 16-bit frames take 4 bytes, so 6 is one frame and a half.
    odd.bytes = 6;
    BufferDesc empty = odd;
    empty.bytes = 0;
    BufferDesc huge = odd;
    huge.bytes = kBufferBytesMax + 1;
    BufferDesc bad = odd;
    bad.format.bitsPerSample = 12;
    // Two whole frames, so that only the sample size is wrong.
    bad.bytes = 8;
    SoundBuffer* none = nullptr;
    SoundDevice* second = nullptr;
    // The calls run in row order while the table is being built; the loop afterwards only compares
    // results.
    const struct {
        const char* what;
        Result got;
        Result expected;
    } cases[] = {
        {"volume above 0", b->SetVolume(1), DSERR_INVALIDPARAM},
        {"volume below -10000", b->SetVolume(-10001), DSERR_INVALIDPARAM},
        {"volume without its control", plain->SetVolume(-100), DSERR_CONTROLUNAVAIL},
        {"frequency without its control", plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL},
        {"frequency below 100", b->SetFrequency(99), DSERR_INVALIDPARAM},
        {"frequency above 200000", b->SetFrequency(200001), DSERR_INVALIDPARAM},
        {"position at the end", b->SetCurrentPosition(16), DSERR_INVALIDPARAM},
        {"lock past the end", b->Lock(16, 2, &p1, &n1, &p2, &n2), DSERR_INVALIDPARAM},
        {"lock longer than the buffer", b->Lock(0, 18, &p1, &n1, &p2, &n2), DSERR_INVALIDPARAM},
        {"wrapped lock without a second part", b->Lock(12, 8, &p1, &n1, nullptr, nullptr), DSERR_INVALIDPARAM},
        {"unlock of memory outside", b->Unlock(&n1, 4, nullptr, 0), DSERR_INVALIDPARAM},
        {"part frame", device_->CreateSoundBuffer(odd, &none), DSERR_INVALIDPARAM},
        {"no bytes", device_->CreateSoundBuffer(empty, &none), DSERR_INVALIDPARAM},
        {"too many bytes", device_->CreateSoundBuffer(huge, &none), DSERR_INVALIDPARAM},
        {"12-bit samples", device_->CreateSoundBuffer(bad, &none), DSERR_BADFORMAT},
        {"second device", CreateSoundDevice(&second), DSERR_ALLOCATED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(second, nullptr);
    // Starts at a value SetVolume refuses, so the 0 must come from GetVolume. It also shows that
    // the refused volumes left the setting alone.
    int32_t volume = 1;
    ASSERT_EQ(b->GetVolume(&volume), OK);
    EXPECT_EQ(volume, 0);
}

// An output that opens or not as told and counts its opens and closes.
class CountingOutputBackend : public HeadlessBackend {
public:
    explicit CountingOutputBackend(bool opens) : opens_(opens) {}
    bool OpenAudio() override
    {
        ++opens;
        return opens_;
    }
    void CloseAudio() override { ++closes; }
    int opens = 0, closes = 0;

private:
    bool opens_;
};

TEST(AudioDevice, WithoutAnOutputEverythingWorksSilently)
{
    for (bool opens : {false, true}) {
        CountingOutputBackend backend(opens);
        // Installed before the device is created, so that the device asks this backend for its
        // output.
        InstallBackend(backend);
        SoundDevice* d = nullptr;
        ASSERT_EQ(CreateSoundDevice(&d), OK);
        EXPECT_EQ(d->HasOutput(), opens);
        BufferDesc desc;
        desc.flags = kAllControls;
        desc.format = pcm(1, 16, 22050);
        desc.bytes = 64;
        SoundBuffer* b = nullptr;
        ASSERT_EQ(d->CreateSoundBuffer(desc, &b), OK);
        EXPECT_EQ(b->Play(true), OK);
        d->Release(); // takes its remaining buffers with it
        EXPECT_EQ(backend.opens, 1);
        // An open that failed must not be followed by a close.
        EXPECT_EQ(backend.closes, opens ? 1 : 0);
        // The backend is local to the loop body, so it is taken out before it is destroyed.
        UninstallBackend();
    }
}

TEST(AudioDevice, TheOutputThreadMixesWhileTheGameChangesBuffers)
{
    SetMixRate(44100);
    SoundDevice* d = nullptr;
    ASSERT_EQ(CreateSoundDevice(&d), OK);
    std::atomic<bool> done{false};
    std::thread output([&] {
        std::vector<int16_t> out(512 * 2);
        // A real output pulls a block now and then; yielding lets the game thread in.
        while (!done.load()) {
            MixAudio(out.data(), 512);
            std::this_thread::yield();
        }
    });
    BufferDesc desc;
    desc.flags = kAllControls;
    desc.format = pcm(2, 16, 48000);
    desc.bytes = 4 * 300;
    for (int i = 0; i < 200; ++i) {
        SoundBuffer* b = nullptr;
        ASSERT_EQ(d->CreateSoundBuffer(desc, &b), OK);
        // Both settings stay within their accepted ranges: the volume goes down to -5970 and the
        // frequency up to 27900.
        EXPECT_EQ(b->SetVolume(-(i * 30)), OK);
        EXPECT_EQ(b->SetFrequency(8000 + uint32_t(i) * 100), OK);
        EXPECT_EQ(b->Play(i % 2 == 0), OK);
        EXPECT_EQ(b->Stop(), OK);
        EXPECT_EQ(b->Play(true), OK);
        // Every fourth buffer is kept looping, so 50 pile up in the mix until the device goes. The
        // others are released while they play.
        if (i % 4 != 0)
            b->Release();
    }
    // The thread is stopped and joined before the device is released, so no block is being mixed
    // during the release.
    done = true;
    output.join();
    d->Release();
}

} // namespace
