/*
 * Plays the platform mixer through one SDL output device held in `gDevice`, where 0 means closed.
 * Once opened and unpaused, SDL calls `pull` on its own audio thread whenever it needs more
 * frames.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <cstdint>

#include "platform/audio.h"

namespace plat::sdl {

namespace {

SDL_AudioDeviceID gDevice = 0;

void pull(void*, Uint8* stream, int len)
{
    // SDL counts bytes, the mixer frames: 4096 bytes of 16-bit stereo are 1024 frames.
    MixAudio(reinterpret_cast<int16_t*>(stream), size_t(len) / (sizeof(int16_t) * kMixChannels));
}

} // namespace

bool OpenAudioDevice()
{
    if (gDevice != 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = int(kDefaultMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = pull;
    SDL_AudioSpec have{};
    // Only the rate may differ from what we ask; SDL converts anything else.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (gDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The device opens paused, so the mixer learns the real rate before the first pull.
    SetMixRate(uint32_t(have.freq));
    SDL_PauseAudioDevice(gDevice, 0);
    return true;
}

void CloseAudioDevice()
{
    if (gDevice == 0)
        return;
    SDL_CloseAudioDevice(gDevice);
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace plat::sdl
