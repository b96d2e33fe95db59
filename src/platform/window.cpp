#include "platform/window.h"

#include <deque>

#include "platform/platform.h"

namespace plat {

namespace {
std::deque<Message> gQueue;
Window gWindow;
} // namespace

Window* CreateMainWindow(const char* caption)
{
    if (gWindow.open)
        return &gWindow;
    if (!GetBackend().OpenWindow(caption))
        return nullptr;
    gWindow.caption = caption;
    gWindow.open = true;
    return &gWindow;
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

void PostMessage(const Message& message) { gQueue.push_back(message); }

void PostQuitMessage(int exitCode) { gQueue.push_back({MessageKind::Quit, exitCode}); }

bool PeekMessage(Message* out)
{
    if (gQueue.empty())
        GetBackend().PumpEvents();
    if (gQueue.empty())
        return false;
    *out = gQueue.front();
    gQueue.pop_front();
    return true;
}

void ClearMessages() { gQueue.clear(); }

void Window_ResetForTest()
{
    DestroyMainWindow(&gWindow);
    gWindow = Window{};
    gQueue.clear();
}

} // namespace plat
