/*
 * Mixes the live sound buffers into 16-bit stereo and carries out the controls that start, stop,
 * place and tune them. A buffer is created through the device, linked into the mixer's list and
 * stays there until it or the device is released. The output thread enters through MixAudio, walks
 * the list, adds the playing buffers into a float accumulator and clamps the sums to samples.
 * Controls and mixing meet in the buffers' playback fields, so both take the mixer's mutex.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/reset.h"

namespace plat {

// The module's state: every live buffer and the device, behind the mutex the
// output's thread mixes under.
struct Mixer {
    // Guards the list, the rate and the playback fields of linked buffers. It is not recursive:
    // link and unlink expect the caller to hold it, and the output must be opened and closed
    // without it.
    std::mutex mutex;
    SoundBuffer* head = nullptr; // every live buffer
    uint32_t rate = kDefaultMixRate;
    SoundDevice* device = nullptr;
    // The backend whose output is pulling, so the one that opened it closes it.
    Backend* output = nullptr;

    void link(SoundBuffer* b)
    {
        b->prev_ = nullptr;
        b->next_ = head;
        if (head)
            head->prev_ = b;
        head = b;
    }

    // The buffer must be in the list: one without a predecessor is taken to be the head, and head
    // is overwritten with its successor.
    void unlink(SoundBuffer* b)
    {
        if (b->prev_)
            b->prev_->next_ = b->next_;
        else
            head = b->next_;
        if (b->next_)
            b->next_->prev_ = b->prev_;
        b->next_ = b->prev_ = nullptr;
    }

    // Reads frame i as a pair on the 16-bit scale; mono gives the same value to both sides. The
    // caller keeps i below frames_.
    static void frameAt(const SoundBuffer& b, uint32_t i, float& left, float& right)
    {
        const uint8_t* p = b.data_ + size_t(i) * b.format_.blockAlign;
        if (b.format_.bitsPerSample == 16) {
            // Joined from bytes, low one first, so neither the alignment of the data nor the
            // host's byte order matters.
            left = float(int16_t(uint16_t(p[0] | (p[1] << 8))));
            right = b.format_.channels == 2 ? float(int16_t(uint16_t(p[2] | (p[3] << 8)))) : left;
        } else {
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            left = float((int(p[0]) - 128) * 256);
            right = b.format_.channels == 2 ? float((int(p[1]) - 128) * 256) : left;
        }
    }

    // Adds `frames` output frames of one playing buffer into acc, linearly
    // interpolating between the buffer's frames at its own playback rate.
    void mixBuffer(SoundBuffer& b, float* acc, size_t frames) const
    {
        const uint32_t freq = b.frequency_ != kFrequencyOriginal ? b.frequency_ : b.format_.samplesPerSec;
        // Source frames per output frame in 32.32 fixed point. A 22050 Hz buffer at a mix rate of
        // 44100 steps by 0x80000000, half a frame, so every second output frame falls midway
        // between two source frames. The rate must not be zero, which SetMixRate ensures.
        const uint64_t step = (uint64_t(freq) << 32) / rate;
        const uint64_t end = uint64_t(b.frames_) << 32;
        const float gain = b.gain_;
        for (size_t n = 0; n < frames; ++n) {
            const uint32_t i = uint32_t(b.position_ >> 32);
            const float frac = float(uint32_t(b.position_)) * (1.0f / 4294967296.0f);
            // The neighbour to interpolate towards. Past the last frame a looping buffer blends
            // into frame 0, while a one-shot holds its last frame, so nothing is read beyond the
            // data.
            uint32_t j = i + 1;
            if (j >= b.frames_)
                j = b.looping_ ? 0 : i;
            float l0, r0, l1, r1;
            frameAt(b, i, l0, r0);
            frameAt(b, j, l1, r1);
            acc[2 * n] += (l0 + (l1 - l0) * frac) * gain;
            acc[2 * n + 1] += (r0 + (r1 - r0) * frac) * gain;
            b.position_ += step;
            if (b.position_ >= end) {
                if (b.looping_) {
                    // The remainder keeps the fraction, so the loop does not drift: with 3 frames,
                    // a position of 3.5 goes on at 0.5. It also copes with a step longer than the
                    // whole buffer.
                    b.position_ %= end;
                } else {
                    // A one-shot buffer that reaches its end stops and rewinds,
                    // so that the next play starts it from the beginning.
                    b.playing_ = false;
                    b.position_ = 0;
                    return;
                }
            }
        }
    }

    void mix(int16_t* out, size_t frames);
};

// Rounds, then clamps, because several loud buffers can add up beyond 16 bits: a sum of 40000
// becomes 32767 instead of wrapping to a negative sample.
static int16_t toSample(float v)
{
    long s = std::lrint(v);
    return int16_t(std::clamp(s, -32768L, 32767L));
}

void Mixer::mix(int16_t* out, size_t frames)
{
    constexpr size_t kChunk = 256;
    float acc[kChunk * kMixChannels];
    // Held for the whole call, so a control takes effect between calls and not between two chunks
    // of one.
    std::lock_guard lock(mutex);
    while (frames > 0) {
        // The accumulator is a fixed stack array, so long requests go in pieces: 600 frames are
        // mixed as 256, 256 and 88. Each buffer's position carries over from one piece to the
        // next.
        const size_t n = std::min(frames, kChunk);
        std::fill(acc, acc + n * kMixChannels, 0.0f);
        for (SoundBuffer* b = head; b; b = b->next_) {
            if (b->playing_)
                mixBuffer(*b, acc, n);
        }
        for (size_t i = 0; i < n * kMixChannels; ++i)
            out[i] = toSample(acc[i]);
        out += n * kMixChannels;
        frames -= n;
    }
}

namespace {

// Never destroyed: an output thread may still pull while the process exits.
Mixer& gMixer = *new Mixer;

Mixer& mixer() { return gMixer; }

} // namespace

bool IsPlayableFormat(const WaveFormat& f)
{
    if (f.formatTag != kWaveFormatPcm)
        return false;
    if (f.channels != 1 && f.channels != 2)
        return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return false;
    // frameAt steps by blockAlign and reads by channels and bits, so the two must agree: 16-bit
    // stereo needs 2 * 16 / 8 = 4.
    if (f.blockAlign != f.channels * f.bitsPerSample / 8)
        return false;
    return f.samplesPerSec >= kFrequencyMin && f.samplesPerSec <= kFrequencyMax;
}

Result CreateSoundDevice(SoundDevice** out)
{
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    Mixer& m = mixer();
    {
        std::lock_guard lock(m.mutex);
        if (m.device != nullptr)
            return DSERR_ALLOCATED;
        // Registered before the output is opened, so a second call in the meantime already gets
        // DSERR_ALLOCATED.
        m.device = new SoundDevice;
    }
    // The opener starts the output thread, which takes the mutex itself.
    Backend& backend = GetBackend();
    m.device->hasOutput_ = backend.OpenAudio();
    m.output = m.device->hasOutput_ ? &backend : nullptr;
    *out = m.device;
    return OK;
}

Result SoundDevice::CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out)
{
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!IsPlayableFormat(desc.format))
        return DSERR_BADFORMAT;
    // At least one whole frame must exist, since the mixer reads frame 0 of a playing buffer
    // without checking.
    if (desc.bytes == 0 || desc.bytes > kBufferBytesMax || desc.bytes % desc.format.blockAlign != 0)
        return DSERR_INVALIDPARAM;
    auto* b = new (std::nothrow) SoundBuffer;
    uint8_t* data = new (std::nothrow) uint8_t[desc.bytes];
    if (b == nullptr || data == nullptr) {
        // data_ is not set yet, so the destructor frees nothing and the sample block has to be
        // deleted on its own.
        delete b;
        delete[] data;
        return DSERR_OUTOFMEMORY;
    }
    // Silence is the midpoint of the sample range, which is 0x80 for unsigned 8-bit data and 0 for
    // signed 16-bit data.
    std::memset(data, desc.format.bitsPerSample == 8 ? 0x80 : 0, desc.bytes);
    b->format_ = desc.format;
    b->flags_ = desc.flags;
    b->bytes_ = desc.bytes;
    b->frames_ = desc.bytes / desc.format.blockAlign;
    b->data_ = data;
    Mixer& m = mixer();
    {
        // Linked last: from here on the output thread can reach the buffer, so its fields must be
        // complete.
        std::lock_guard lock(m.mutex);
        m.link(b);
    }
    *out = b;
    return OK;
}

void SoundDevice::Release()
{
    Mixer& m = mixer();
    // The output closes first and without the mutex, as its thread may be waiting for that mutex
    // inside a mix.
    if (hasOutput_ && m.output != nullptr)
        m.output->CloseAudio();
    m.output = nullptr;
    SoundBuffer* list;
    {
        std::lock_guard lock(m.mutex);
        list = m.head;
        m.head = nullptr;
        m.device = nullptr;
    }
    // The list is already detached, so the buffers can be deleted without the mutex. Pointers that
    // callers still hold to them are dead after this.
    while (list) {
        SoundBuffer* next = list->next_;
        delete list;
        list = next;
    }
    delete this;
}

// Does not unlink: whoever deletes a linked buffer must take it out of the mixer's list first.
SoundBuffer::~SoundBuffer() { delete[] data_; }

Result SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                         uint32_t* bytes2)
{
    if (part1 == nullptr || bytes1 == nullptr)
        return DSERR_INVALIDPARAM;
    if (offset >= bytes_ || bytes == 0 || bytes > bytes_)
        return DSERR_INVALIDPARAM;
    // In a 1000-byte buffer, offset 900 with 300 bytes gives 100 bytes at 900 and 200 at the
    // start. The limit on bytes above keeps the second part from running into the first.
    const uint32_t first = std::min(bytes, bytes_ - offset);
    const uint32_t second = bytes - first;
    if (second != 0 && (part2 == nullptr || bytes2 == nullptr))
        return DSERR_INVALIDPARAM;
    {
        std::lock_guard lock(mixer().mutex);
        if (lost_)
            return DSERR_BUFFERLOST;
    }
    *part1 = data_ + offset;
    *bytes1 = first;
    if (part2)
        *part2 = second ? data_ : nullptr;
    if (bytes2)
        *bytes2 = second;
    return OK;
}

Result SoundBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    // Checks that the range lies within the data. The length is compared with the space left after
    // q, which avoids an addition that could overflow.
    const auto inside = [this](void* p, uint32_t n) {
        auto* q = static_cast<uint8_t*>(p);
        return q >= data_ && q < data_ + bytes_ && n <= uint32_t(data_ + bytes_ - q);
    };
    if (!inside(part1, bytes1))
        return DSERR_INVALIDPARAM;
    if (part2 != nullptr && bytes2 != 0 && !inside(part2, bytes2))
        return DSERR_INVALIDPARAM;
    return OK;
}

Result SoundBuffer::Restore()
{
    std::lock_guard lock(mixer().mutex);
    // Playback does not resume by itself, because Lose cleared playing_; the owner has to call
    // Play again.
    lost_ = false;
    return OK;
}

Result SoundBuffer::Play(bool loop)
{
    std::lock_guard lock(mixer().mutex);
    if (lost_)
        return DSERR_BUFFERLOST;
    playing_ = true;
    looping_ = loop;
    return OK;
}

Result SoundBuffer::Stop()
{
    std::lock_guard lock(mixer().mutex);
    playing_ = false;
    return OK;
}

Result SoundBuffer::SetCurrentPosition(uint32_t byteOffset)
{
    if (byteOffset >= bytes_)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mixer().mutex);
    // Rounds down to a whole frame and drops the fraction: with 4-byte frames, offset 10 selects
    // frame 2 and reads back as 8.
    position_ = uint64_t(byteOffset / format_.blockAlign) << 32;
    return OK;
}

Result SoundBuffer::GetCurrentPosition(uint32_t* byteOffset) const
{
    if (byteOffset == nullptr)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mixer().mutex);
    *byteOffset = uint32_t(position_ >> 32) * format_.blockAlign;
    return OK;
}

Result SoundBuffer::SetVolume(int32_t hundredths)
{
    if ((flags_ & kBufferCtrlVolume) == 0)
        return DSERR_CONTROLUNAVAIL;
    if (hundredths < kVolumeMin || hundredths > kVolumeMax)
        return DSERR_INVALIDPARAM;
    // 20 dB per factor of ten in amplitude; the bottom of the range is silence.
    const float gain = hundredths == kVolumeMin ? 0.0f : float(std::pow(10.0, hundredths / 2000.0));
    std::lock_guard lock(mixer().mutex);
    volume_ = hundredths;
    gain_ = gain;
    return OK;
}

Result SoundBuffer::GetVolume(int32_t* hundredths) const
{
    if (hundredths == nullptr)
        return DSERR_INVALIDPARAM;
    if ((flags_ & kBufferCtrlVolume) == 0)
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(mixer().mutex);
    *hundredths = volume_;
    return OK;
}

Result SoundBuffer::SetFrequency(uint32_t framesPerSecond)
{
    if ((flags_ & kBufferCtrlFrequency) == 0)
        return DSERR_CONTROLUNAVAIL;
    if (framesPerSecond != kFrequencyOriginal && (framesPerSecond < kFrequencyMin || framesPerSecond > kFrequencyMax))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mixer().mutex);
    // kFrequencyOriginal is stored as it is and resolved when mixing; GetFrequency reports the
    // format's rate in its place.
    frequency_ = framesPerSecond;
    return OK;
}

Result SoundBuffer::GetFrequency(uint32_t* framesPerSecond) const
{
    if (framesPerSecond == nullptr)
        return DSERR_INVALIDPARAM;
    if ((flags_ & kBufferCtrlFrequency) == 0)
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(mixer().mutex);
    *framesPerSecond = frequency_ != kFrequencyOriginal ? frequency_ : format_.samplesPerSec;
    return OK;
}

Result SoundBuffer::GetStatus(uint32_t* status) const
{
    if (status == nullptr)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mixer().mutex);
    *status = (playing_ ? kStatusPlaying : 0u) | (playing_ && looping_ ? kStatusLooping : 0u) |
              (lost_ ? kStatusBufferLost : 0u);
    return OK;
}

void SoundBuffer::Release()
{
    Mixer& m = mixer();
    {
        // Waits for a running mix to end; once unlinked, the buffer is out of the mixer's reach
        // and can be deleted outside the mutex.
        std::lock_guard lock(m.mutex);
        m.unlink(this);
    }
    delete this;
}

void SoundBuffer::Lose()
{
    std::lock_guard lock(mixer().mutex);
    playing_ = false;
    lost_ = true;
}

void MixAudio(int16_t* out, size_t frames) { mixer().mix(out, frames); }

void SetMixRate(uint32_t framesPerSecond)
{
    // A zero rate would make mixBuffer divide by zero, so the old rate is kept.
    if (framesPerSecond == 0)
        return;
    std::lock_guard lock(mixer().mutex);
    mixer().rate = framesPerSecond;
}

uint32_t MixRate()
{
    std::lock_guard lock(mixer().mutex);
    return mixer().rate;
}

void Audio_ResetForTest()
{
    // What is left was left by its owners, who have all let go by now.
    // Releasing the device closes the output, whose thread takes the mutex.
    if (gMixer.device != nullptr)
        gMixer.device->Release();
    RemakeInPlace(gMixer);
}
CORVEL_RESET("audio", 50, Audio_ResetForTest)

} // namespace plat
