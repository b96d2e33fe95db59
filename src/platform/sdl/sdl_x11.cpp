#include "platform/sdl/sdl_x11.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#if defined(CORVEL_SDL_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define CORVEL_ON_X 1
#endif

namespace plat::sdl {

#ifdef CORVEL_ON_X

namespace {

// The X display of a window on X and the window's attributes as the X server
// has them; false for a window not on X.
bool attributesOnX(SDL_Window* window, Display** display, XWindowAttributes* attributes)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    return XGetWindowAttributes(*display, info.info.x11.window, attributes) != 0;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

// The 32-bit items (at most `most`) of a window's property of `type`; none
// when the window has no such property.
std::vector<unsigned long> propertyItems(Display* display, Window of, Atom property, Atom type, long most)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, of, property, 0, most, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr)
        XFree(data);
    return items;
}

// The window a window property names, or None; the property may name a window
// that is gone, which is no error here.
Window windowProperty(Display* display, Window of, Atom property)
{
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    const std::vector<unsigned long> items = propertyItems(display, of, property, XA_WINDOW, 1);
    XSync(display, False);
    XSetErrorHandler(previous);
    return items.size() == 1 ? Window(items[0]) : Window(None);
}

} // namespace

bool X11AnswersFullScreen(SDL_Window* window)
{
    Display* display = nullptr;
    XWindowAttributes attributes;
    if (!attributesOnX(window, &display, &attributes))
        return true;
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
    const std::vector<unsigned long> atoms = propertyItems(display, root, supported, XA_ATOM, 4096);
    return std::find(atoms.begin(), atoms.end(), fullScreen) != atoms.end();
}

bool X11WindowSize(SDL_Window* window, int* w, int* h)
{
    Display* display = nullptr;
    XWindowAttributes attributes;
    if (!attributesOnX(window, &display, &attributes))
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
