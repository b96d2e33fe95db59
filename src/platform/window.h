// The window and its message queue: the few messages the game's window
// procedure handles, fed by the backend's events.
#pragma once

#include <cstdint>

namespace plat {

enum class MessageKind : uint8_t { ActivateApp, Close, Destroy, KeyDown, Quit };

struct Message {
    MessageKind kind = MessageKind::Quit;
    // ActivateApp: 1 when the application becomes active, 0 when it loses it.
    // KeyDown: the plat::Key. Quit: the exit code.
    int32_t param = 0;
};

// The one window of the process.
struct Window {
    const char* caption = "";
    bool open = false;
};

// Opens the window through the backend; nullptr when the backend cannot.
Window* CreateMainWindow(const char* caption);
void DestroyMainWindow(Window* window);
void ShowCursor(bool show);
// A modal information box through the backend.
void ShowMessageBox(const char* caption, const char* text);

void PostMessage(const Message& message);
void PostQuitMessage(int exitCode);
// Takes the oldest waiting message; when none waits the backend's events are
// pumped first. False when the queue is still empty.
bool PeekMessage(Message* out);
// Tests: drop every waiting message.
void ClearMessages();

// Tests: closes the window and drops every waiting message.
void Window_ResetForTest();

} // namespace plat
