#include "platform/sdl/sdl_fullscreen.h"

namespace plat::sdl {

void FullScreen::Toggle(WindowSystem& ws, uint64_t nowMicros)
{
    switch (way_) {
    case Way::Off:
        windowed_ = ws.Real();
        if (ws.AnswersFullScreen()) {
            ws.AskFullScreen(true);
            way_ = Way::Asked;
        } else {
            coverDesktop(ws);
        }
        break;
    case Way::Asked:
        // Whoever put the window in full screen puts it back.
        ws.AskFullScreen(false);
        way_ = Way::Off;
        break;
    case Way::Borderless:
        ws.Place(windowed_, true);
        way_ = Way::Off;
        break;
    }
    waiting_ = true;
    askedAt_ = nowMicros;
}

void FullScreen::Follow(WindowSystem& ws, uint64_t nowMicros)
{
    if (!waiting_)
        return;
    const WindowRect real = ws.Real();
    int w = 0;
    int h = 0;
    ws.BelievedSize(&w, &h);
    // Once the window system has said the window's size, SDL follows it as it
    // follows any resize.
    if (w == real.w && h == real.h) {
        waiting_ = false;
        return;
    }
    if (nowMicros - askedAt_ < kAnswerWaitMicros)
        return;
    // No answer: the window is as it stands, and SDL is told so. Full screen
    // that was asked for and not given is made the other way.
    waiting_ = false;
    if (way_ == Way::Asked) {
        ws.AskFullScreen(false);
        ws.Resize(real.w, real.h);
        coverDesktop(ws);
        waiting_ = true;
        askedAt_ = nowMicros;
    } else {
        ws.Resize(real.w, real.h);
    }
}

void FullScreen::coverDesktop(WindowSystem& ws)
{
    ws.Place(ws.Desktop(), false);
    way_ = Way::Borderless;
}

} // namespace plat::sdl
