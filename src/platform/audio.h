// Sound output: static buffers of PCM samples and the mixer that plays them.
//
// The game thread creates, fills and controls buffers; the output device's
// thread pulls mixed frames through MixAudio. Buffer controls and the mixer
// share one mutex, held only for the few instructions of a state change or for
// one mixing pass. Mixing allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace plat {

// The wave format record of a WAV file's "fmt " chunk (its first 18 bytes).
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

constexpr uint16_t kWaveFormatPcm = 1;

// Buffer capabilities asked for at creation.
enum BufferCaps : uint32_t {
    kBufferStatic = 0x00000002,
    kBufferCtrlFrequency = 0x00000020,
    kBufferCtrlVolume = 0x00000080,
};

// Bits of SoundBuffer::GetStatus.
enum BufferStatus : uint32_t {
    kStatusPlaying = 0x1,
    kStatusBufferLost = 0x2,
    kStatusLooping = 0x4,
};

// Attenuation in hundredths of a decibel: 0 is full level, -10000 silence.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
// Playback rates a buffer accepts, in frames per second; 0 means the buffer's own rate.
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;
// Largest buffer, in bytes.
constexpr uint32_t kBufferBytesMax = 0x0FFFFFFF;

// True for the sample layouts the mixer plays: PCM, 8 or 16 bits, one or two
// channels, whole frames, a rate within the frequency range.
bool IsPlayableFormat(const WaveFormat& format);

struct BufferDesc {
    uint32_t flags = 0;
    uint32_t bytes = 0; // a whole number of frames, at least one
    WaveFormat format;
};

class SoundBuffer;

// The one sound device. It exists whether or not an output could be opened;
// without one everything works and nothing is heard.
class SoundDevice {
public:
    // Creates a buffer of the given format and size, filled with silence.
    // DSERR_BADFORMAT for a layout the mixer cannot play, DSERR_INVALIDPARAM
    // for a size that is not a whole number of frames or is out of range.
    Result CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out);
    // Whether an output device is pulling from the mixer.
    bool HasOutput() const { return hasOutput_; }
    // Releases every buffer still alive, closes the output and deletes the device.
    void Release();

private:
    friend Result CreateSoundDevice(SoundDevice** out);
    SoundDevice() = default;
    ~SoundDevice() = default;
    bool hasOutput_ = false;
};

// Creates the device and opens the output through the backend (Backend::OpenAudio).
// DSERR_ALLOCATED while a device exists.
Result CreateSoundDevice(SoundDevice** out);

class SoundBuffer {
public:
    // Gives write access to `bytes` bytes from `offset`; a range running past
    // the end continues at the start in the second part (null, 0 when it does not).
    // DSERR_BUFFERLOST while the buffer is lost.
    Result Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2);
    Result Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    // Gives a lost buffer its memory back (the samples must be written again).
    Result Restore();
    // Plays from the current position; a playing buffer goes on, with the new looping.
    Result Play(bool loop);
    // Stops without moving the position.
    Result Stop();
    Result SetCurrentPosition(uint32_t byteOffset);
    Result GetCurrentPosition(uint32_t* byteOffset) const;
    Result SetVolume(int32_t hundredthsOfDecibel);
    Result GetVolume(int32_t* hundredthsOfDecibel) const;
    Result SetFrequency(uint32_t framesPerSecond);
    Result GetFrequency(uint32_t* framesPerSecond) const;
    Result GetStatus(uint32_t* status) const;
    uint32_t Bytes() const { return bytes_; }
    const WaveFormat& Format() const { return format_; }
    // Stops the buffer and deletes it.
    void Release();

    // The output took the buffer's memory away, as another program taking the
    // device would: it stops and refuses locks and play until restored.
    void Lose();

private:
    friend class SoundDevice;
    friend struct Mixer;
    SoundBuffer() = default;
    ~SoundBuffer();

    WaveFormat format_;
    uint32_t flags_ = 0;
    uint32_t bytes_ = 0;
    uint32_t frames_ = 0;
    uint8_t* data_ = nullptr;
    // Shared with the mixing thread: changed under the mixer's mutex.
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    uint32_t frequency_ = 0;
    int32_t volume_ = kVolumeMax;
    float gain_ = 1.0f;
    uint64_t position_ = 0; // in frames, 32.32 fixed point
    SoundBuffer* next_ = nullptr;
    SoundBuffer* prev_ = nullptr;
};

// Frames are 16-bit signed stereo, left then right.
constexpr int kMixChannels = 2;
constexpr uint32_t kDefaultMixRate = 44100;

// Fills `frames` stereo frames with the mix of every playing buffer (silence
// when there is none). Called from the output's thread, or by tests.
void MixAudio(int16_t* out, size_t frames);
// The output's frame rate; buffers are resampled to it.
void SetMixRate(uint32_t framesPerSecond);
uint32_t MixRate();

// Tests: the default mix rate, no device and no buffers (a device still alive
// is released, with its buffers).
void Audio_ResetForTest();

} // namespace plat
