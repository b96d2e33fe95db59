// Alt+Return's full screen, apart from SDL so that what it decides can be
// tried against any window system's answers.
//
// SDL 2 takes its desktop full screen as granted: the moment it asks the
// window system, it says the window is the desktop's size, and the renderer
// draws for that size, whatever happens to the real window. On X only a
// window manager answers that request. With none, or one that ignores it, the
// real window stays as it was, so the picture is drawn for a window it is not
// in (under OpenGL the real window shows the lower-left part of it), and
// leaving full screen keeps SDL's wrong size, since the real window never
// changed and the X server says nothing. So full screen asks the window
// manager only where one says it does full screen, and otherwise covers the
// desktop with a borderless window, which the X server grants by itself (and
// SDL hears of, as of any resize). After each toggle SDL's size is checked
// against the real window's: a difference still there after a while means no
// one answered, so SDL is told the real size, and full screen that was asked
// for and not given is made with the borderless window instead.
#pragma once

#include <cstdint>

namespace plat::sdl {

struct WindowRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const WindowRect&) const = default;
};

// What full screen uses of the window system.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Whether a full screen request has someone to answer it: on X, a window
    // manager that names full screen among what it does; off X, always.
    virtual bool AnswersFullScreen() = 0;
    // The bounds of the display the window is on.
    virtual WindowRect Desktop() = 0;
    // The window's place (as SDL places windows) and its real size.
    virtual WindowRect Real() = 0;
    // The size SDL believes the window is, which the picture is drawn for.
    virtual void BelievedSize(int* w, int* h) = 0;
    // SDL's desktop full screen, on or off.
    virtual void AskFullScreen(bool on) = 0;
    // A window with or without its border, at `r`.
    virtual void Place(const WindowRect& r, bool bordered) = 0;
    // Tells SDL the window's size without moving it.
    virtual void Resize(int w, int h) = 0;
};

class FullScreen {
public:
    // How long a toggle may wait for the window system's answer before the
    // window is taken to be as it stands (window managers answer within a
    // frame or so).
    static constexpr uint64_t kAnswerWaitMicros = 1000000;

    bool On() const { return way_ != Way::Off; }
    void Toggle(WindowSystem& ws, uint64_t nowMicros);
    // Called each frame: while a toggle waits for its answer, checks that the
    // picture is drawn for the window's real size, and gives up on an answer
    // that has not come in time.
    void Follow(WindowSystem& ws, uint64_t nowMicros);

private:
    enum class Way { Off, Asked, Borderless };
    void coverDesktop(WindowSystem& ws);

    Way way_ = Way::Off;
    WindowRect windowed_; // where the window was before full screen
    bool waiting_ = false;
    uint64_t askedAt_ = 0;
};

} // namespace plat::sdl
