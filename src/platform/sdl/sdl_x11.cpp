#include "platform/sdl/sdl_x11.h"

#include <SDL.h>

#if defined(CORVEL_SDL_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define CORVEL_ON_X 1
#endif

namespace plat::sdl {

#ifdef CORVEL_ON_X

namespace {

bool onX(SDL_Window* window, Display** display, Window* xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

// The window a window property names, or None; the property may name a window
// that is gone, which is no error here.
Window windowProperty(Display* display, Window of, Atom property)
{
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data != nullptr)
        XFree(data);
    XSync(display, False);
    XSetErrorHandler(previous);
    return named;
}

} // namespace

bool X11AnswersFullScreen(SDL_Window* window)
{
    Display* display = nullptr;
    Window xwindow = None;
    if (!onX(window, &display, &xwindow))
        return true;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0)
        return false;
    const Window root = attributes.root;
    // A running window manager names a window of its own, which names itself
    // (a manager that has gone may leave the root's name behind).
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || fullScreen == None)
        return false;
    const Window manager = windowProperty(display, root, check);
    if (manager == None || windowProperty(display, manager, check) != manager)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == fullScreen;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

bool X11WindowSize(SDL_Window* window, int* w, int* h)
{
    Display* display = nullptr;
    Window xwindow = None;
    if (!onX(window, &display, &xwindow))
        return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0)
        return false;
    *w = attributes.width;
    *h = attributes.height;
    return true;
}

#else

bool X11AnswersFullScreen(SDL_Window*) { return true; }

bool X11WindowSize(SDL_Window*, int*, int*) { return false; }

#endif

} // namespace plat::sdl
