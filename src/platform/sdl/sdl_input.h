// Game controllers through SDL's game-controller API, presented as the
// platform joystick (see README "Controls" for the button numbering).
#pragma once

#include "platform/input.h"

namespace plat::sdl {

// The SDL backend offers it as its controllers (Backend::Controllers).
const InputProvider* ControllerInput();

// Lets go of the open controller and the SDL subsystems this file started.
void ShutdownControllerInput();

} // namespace plat::sdl
