/*
 * Keeps one window record and a first-in, first-out message queue, both in gState. Posting appends
 * to the queue; PeekMessage takes from its front and asks the backend for events only once it is
 * empty. Opening and closing go through the backend, with the open flag guarding against doing
 * either twice.
 */
#include "platform/window.h"

#include <deque>

#include "platform/platform.h"
#include "platform/reset.h"

namespace plat {

namespace {

struct State {
    std::deque<Message> queue;
    Window window;
};
State gState;

} // namespace

Window* CreateMainWindow(const char* caption)
{
    if (gState.window.open)
        return &gState.window;
    if (!GetBackend().OpenWindow(caption))
        return nullptr;
    // Only the pointer is kept, so the string must outlive the window.
    gState.window.caption = caption;
    gState.window.open = true;
    return &gState.window;
}

void DestroyMainWindow(Window* window)
{
    if (window == nullptr || !window->open)
        return;
    GetBackend().CloseWindow();
    window->open = false;
}

void ShowCursor(bool show) { GetBackend().ShowCursor(show); }

void ShowMessageBox(const char* caption, const char* text)
{
    GetBackend().ShowMessageBox(caption != nullptr ? caption : "", text != nullptr ? text : "");
}

void PostMessage(const Message& message) { gState.queue.push_back(message); }

void PostQuitMessage(int exitCode) { gState.queue.push_back({MessageKind::Quit, exitCode}); }

bool PeekMessage(Message* out)
{
    if (gState.queue.empty())
        GetBackend().PumpEvents();
    if (gState.queue.empty())
        return false;
    *out = gState.queue.front();
    gState.queue.pop_front();
    return true;
}

void ClearMessages() { gState.queue.clear(); }

void Window_ResetForTest()
{
    // Must run before gState is cleared: it does nothing once open is false.
    DestroyMainWindow(&gState.window);
    gState = {};
}
CORVEL_RESET("window", 60, Window_ResetForTest)

} // namespace plat
