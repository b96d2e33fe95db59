// Sound output through SDL: the device pulls frames from the platform mixer.
#pragma once

namespace plat::sdl {

// Opens the default audio output (16-bit stereo at the rate SDL offers) and
// starts pulling from the mixer. False, with nothing left open, when there is
// no usable output: the game then plays silently.
bool OpenAudioDevice();
// Stops the output and closes it; does nothing when none is open.
void CloseAudioDevice();

} // namespace plat::sdl
