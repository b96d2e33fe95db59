// Mixing cost per output block, by the number of buffers playing at once.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio.h"

namespace {

// Times plat::MixAudio producing 1024 frames while 1, 16 or 64 buffers have been started on one
// device. Device and buffers are set up before the timed loop, so only mixing is measured, and
// releasing the device ends the run.
void BM_MixBlock(benchmark::State& state)
{
    plat::SetMixRate(44100);
    plat::SoundDevice* device = nullptr;
    if (plat::CreateSoundDevice(&device) != plat::OK) {
        state.SkipWithError("no sound device");
        return;
    }
    plat::BufferDesc desc;
    desc.flags = plat::kBufferStatic | plat::kBufferCtrlVolume | plat::kBufferCtrlFrequency;
    desc.format.formatTag = plat::kWaveFormatPcm;
    desc.format.channels = 1;
    desc.format.bitsPerSample = 16;
    desc.format.samplesPerSec = 22050;
    desc.format.blockAlign = 2;
    desc.format.avgBytesPerSec = 44100;
    // One second of 16-bit mono at 22050 Hz, half the mix rate.
    desc.bytes = 2 * 22050;
    for (int i = 0; i < state.range(0); ++i) {
        plat::SoundBuffer* b = nullptr;
        device->CreateSoundBuffer(desc, &b);
        b->SetVolume(-2000);
        b->Play(true);
    }
    std::vector<int16_t> out(1024 * plat::kMixChannels);
    for (auto _ : state) {
        plat::MixAudio(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are output frames, so the reported rate falls as more buffers share a block.
    state.SetItemsProcessed(state.iterations() * 1024);
    device->Release();
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(16)->Arg(64);

} // namespace
