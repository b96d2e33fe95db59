// The SDL2 backend of the platform layer.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace plat::sdl {

// Starts SDL's video and events; nullptr with `error` set when SDL cannot start.
// The backend brings SDL's sound output and game controllers too.
std::unique_ptr<Backend> CreateSdlBackend(std::string* error);

} // namespace plat::sdl

namespace plat::sdl {
// Puts a quit request on SDL's own event queue (as the window manager would).
bool PushQuitEvent();
} // namespace plat::sdl
