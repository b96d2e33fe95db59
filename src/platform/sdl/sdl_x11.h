// What the SDL backend asks the X server itself, where SDL runs on X; kept
// apart so that X's names stay out of the rest of the backend.
#pragma once

struct SDL_Window;

namespace plat::sdl {

// Whether a window manager that does full screen (one that names
// _NET_WM_STATE_FULLSCREEN among what it supports) runs on the window's X
// server; true for a window that is not on X.
bool X11AnswersFullScreen(SDL_Window* window);

// The window's size as the X server has it; false for a window not on X.
bool X11WindowSize(SDL_Window* window, int* w, int* h);

} // namespace plat::sdl
