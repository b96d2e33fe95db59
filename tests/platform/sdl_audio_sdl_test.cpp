#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio.h"
#include "platform/headless/headless_backend.h"

namespace {

using namespace plat;

// A headless backend with SDL's sound output, installed for the life of the object.
class SdlSoundBackend : public HeadlessBackend {
public:
    SdlSoundBackend() { InstallBackend(*this); }
    ~SdlSoundBackend() override { UninstallBackend(); }
    bool OpenAudio() override { return sdl::OpenAudioDevice(); }
    void CloseAudio() override { sdl::CloseAudioDevice(); }
};

WaveFormat mono16()
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = 1;
    f.bitsPerSample = 16;
    f.samplesPerSec = 22050;
    f.blockAlign = 2;
    f.avgBytesPerSec = 44100;
    return f;
}

TEST(SdlAudio, TheOutputPullsFromTheMixer)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlSoundBackend backend;
    SoundDevice* device = nullptr;
    ASSERT_EQ(CreateSoundDevice(&device), OK);
    ASSERT_TRUE(device->HasOutput());
    EXPECT_GT(MixRate(), 0u);

    BufferDesc desc;
    desc.flags = kBufferStatic | kBufferCtrlVolume | kBufferCtrlFrequency;
    desc.format = mono16();
    desc.bytes = 2 * 22050 * 10;
    SoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &b), OK);
    // Looping: still playing when we look, however late that is.
    ASSERT_EQ(b->Play(true), OK);
    // Wait for the output thread to take some frames (only a hung one takes
    // two minutes).
    uint32_t position = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (position == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(b->GetCurrentPosition(&position), OK);
    }
    EXPECT_GT(position, 0u);
    device->Release();
}

TEST(SdlAudio, NoUsableOutputMeansSilenceNotFailure)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(sdl::OpenAudioDevice());
    sdl::CloseAudioDevice(); // nothing open: nothing to do

    SdlSoundBackend backend;
    SoundDevice* device = nullptr;
    ASSERT_EQ(CreateSoundDevice(&device), OK);
    EXPECT_FALSE(device->HasOutput());
    BufferDesc desc;
    desc.flags = kBufferStatic;
    desc.format = mono16();
    desc.bytes = 64;
    SoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &b), OK);
    EXPECT_EQ(b->Play(true), OK);
    device->Release();
}

} // namespace
