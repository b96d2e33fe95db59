// The SDL2 backend of the platform layer: a resizable window that shows each
// flipped frame scaled with its aspect kept, events turned into window
// messages and input events, and the real clocks. Alt+Return toggles full
// screen (the window covers the desktop; the desktop mode never changes; see
// sdl_fullscreen.h for who makes it so).
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/input_events.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_fullscreen.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/window.h"

namespace plat::sdl {

namespace {

// Full screen's window system: SDL's window, with the X server's word on its
// size where it is on X.
class SdlWindowSystem final : public WindowSystem {
public:
    explicit SdlWindowSystem(SDL_Window* window) : window_(window) {}

    bool AnswersFullScreen() override { return X11AnswersFullScreen(window_); }

    // When SDL can't name the display or give its bounds, the window's own rectangle stands in, so
    // the caller gets a rectangle either way.
    WindowRect Desktop() override
    {
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
            return Real();
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }

    // The size comes from the X server when it answers and from SDL otherwise. BelievedSize gives
    // SDL's figure alone, so the two can differ.
    WindowRect Real() override
    {
        WindowRect r;
        SDL_GetWindowPosition(window_, &r.x, &r.y);
        if (!X11WindowSize(window_, &r.w, &r.h))
            SDL_GetWindowSize(window_, &r.w, &r.h);
        return r;
    }

    void BelievedSize(int* w, int* h) override { SDL_GetWindowSize(window_, w, h); }

    void AskFullScreen(bool on) override { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

    // Sets border, position and size directly and leaves SDL's full-screen flag alone;
    // AskFullScreen is the one that changes that flag.
    void Place(const WindowRect& r, bool bordered) override
    {
        SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowPosition(window_, r.x, r.y);
        SDL_SetWindowSize(window_, r.w, r.h);
        SDL_RaiseWindow(window_);
    }

    void Resize(int w, int h) override { SDL_SetWindowSize(window_, w, h); }

private:
    // Borrowed from SdlBackend: Present and toggleFullScreen each build this object on the stack
    // for a single call.
    SDL_Window* window_;
};

// Owns the window, its renderer and one streaming texture that Present refills for each frame.
// PumpEvents and NextDialogInput drain the same SDL queue, so an event taken by one is gone for
// the other; both reach full screen through toggleFullScreen, and Present then follows the change
// up before it draws.
class SdlBackend final : public Backend {
public:
    // The window goes first, while the video subsystem it needs is still up. The quit balances the
    // SDL_InitSubSystem call in CreateSdlBackend.
    ~SdlBackend() override
    {
        CloseWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    const char* Name() const override { return "sdl"; }

    bool OpenWindow(const char* caption) override
    {
        // A second call keeps the open window and ignores the new caption.
        if (window_ != nullptr)
            return true;
        window_ = SDL_CreateWindow(caption, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (window_ == nullptr)
            return false;
        // Tries a renderer that waits for the display's refresh, then falls back to software
        // drawing without that wait.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            CloseWindow();
            return false;
        }
        // SDL reads this hint when a texture is created, so it has to be set before Present makes
        // its first one.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_RaiseWindow(window_);
        return true;
    }

    // Frees in reverse order of creation, since the texture belongs to the renderer and the
    // renderer to the window. It copes with a half-opened window, which OpenWindow relies on when
    // no renderer can be made, and clearing the pointers makes a repeated call harmless.
    void CloseWindow() override
    {
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        texWidth_ = texHeight_ = 0;
        // The next window starts with fresh full-screen state.
        fullScreen_ = {};
    }

    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

    void ShowMessageBox(const char* caption, const char* text) override
    {
        // If SDL can't show the box, the base class handles the message.
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, window_) != 0)
            Backend::ShowMessageBox(caption, text);
    }

    void PumpEvents() override
    {
        SDL_Event e;
        // Runs until the queue is empty. Mouse and typed-text events fall to the default case and
        // are dropped here; only NextDialogInput uses them.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: PostMessage({MessageKind::Close, 0}); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    PostMessage({MessageKind::Close, 0});
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    PostMessage({MessageKind::ActivateApp, 1});
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    PostMessage({MessageKind::ActivateApp, 0});
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: key(e.key); break;
            default: break;
            }
        }
    }

    bool DialogsOnScreen() const override { return window_ != nullptr; }

    // The window's events while a dialog runs: the mouse (in the presented
    // frame's pixels, as the logical size maps them), keys and typed text.
    bool NextDialogInput(DialogInput* out) override
    {
        SDL_Event e;
        // Hands back one input per call, so the caller repeats until false. Events a dialog has no
        // use for are consumed and the loop goes on to the next.
        while (SDL_PollEvent(&e)) {
            *out = {};
            switch (e.type) {
            case SDL_QUIT:
                // Closing the window cancels the dialog and then ends the program.
                PostMessage({MessageKind::Close, 0});
                out->kind = DialogInput::Kind::Close;
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.event != SDL_WINDOWEVENT_CLOSE)
                    break;
                PostMessage({MessageKind::Close, 0});
                out->kind = DialogInput::Kind::Close;
                return true;
            case SDL_MOUSEMOTION:
                // Remembered because the wheel case below reports the last known pointer position.
                mouseX_ = e.motion.x;
                mouseY_ = e.motion.y;
                out->kind = DialogInput::Kind::MouseMove;
                out->x = mouseX_;
                out->y = mouseY_;
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT)
                    break;
                mouseX_ = e.button.x;
                mouseY_ = e.button.y;
                out->kind = e.type == SDL_MOUSEBUTTONDOWN ? DialogInput::Kind::MouseDown : DialogInput::Kind::MouseUp;
                out->x = mouseX_;
                out->y = mouseY_;
                return true;
            case SDL_MOUSEWHEEL:
                out->kind = DialogInput::Kind::Wheel;
                out->x = mouseX_;
                out->y = mouseY_;
                // A flipped wheel reports its sign reversed, so a y of -1 becomes 1 and the dialog
                // sees one direction convention.
                out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                return true;
            case SDL_KEYDOWN:
                // The break leaves only the switch, so the dialog never receives Alt+Return.
                // Auto-repeats are swallowed too, or holding the keys would flip the mode back and
                // forth.
                if (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT) != 0) {
                    if (!e.key.repeat)
                        toggleFullScreen();
                    break;
                }
                out->kind = DialogInput::Kind::Key;
                // The raw SDL scancode, without the KEY_COUNT limit that key() applies. Repeats
                // pass as well, so a held key keeps acting in the dialog.
                out->key = uint16_t(e.key.keysym.scancode);
                out->shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
                return true;
            case SDL_TEXTINPUT:
                out->kind = DialogInput::Kind::Text;
                out->text = e.text.text;
                return true;
            default: break;
            }
        }
        return false;
    }

    void Present(const uint16_t* pixels, int width, int height, int pitchBytes) override
    {
        if (renderer_ == nullptr)
            return;
        // The picture is drawn for the size SDL believes the window is.
        SdlWindowSystem ws(window_);
        fullScreen_.Follow(ws, SteadyMicros());
        // The texture is remade only when the frame size changes. After a failed creation texture_
        // is null, so the next frame tries again.
        if (texture_ == nullptr || texWidth_ != width || texHeight_ != height) {
            if (texture_)
                SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
            if (texture_ == nullptr)
                return;
            texWidth_ = width;
            texHeight_ = height;
            // SDL scales this size to fit the window and centres it: a 640x480 frame in a
            // 1920x1080 window is scaled by 2.25 to 1440x1080, leaving 240 pixels at each side.
            SDL_RenderSetLogicalSize(renderer_, width, height);
        }
        void* dst = nullptr;
        int dstPitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &dst, &dstPitch) == 0) {
            // Each side keeps its own pitch.
            const auto* src = reinterpret_cast<const uint8_t*>(pixels);
            // RGB565 takes two bytes a pixel, so a row 640 wide is 1280 bytes; any padding in
            // either pitch is skipped.
            size_t rowBytes = size_t(width) * 2;
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<uint8_t*>(dst) + size_t(y) * size_t(dstPitch),
                            src + size_t(y) * size_t(pitchBytes), rowBytes);
            SDL_UnlockTexture(texture_);
        }
        // Clearing to black paints the bars around the scaled picture.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // Both clocks read the same steady source, so here process time is elapsed time, not processor
    // time.
    uint64_t ProcessClockMicros() override { return SteadyMicros(); }
    uint64_t NowMicros() override { return SteadyMicros(); }
    bool TimerAvailable() const override { return true; }

    bool OpenAudio() override { return OpenAudioDevice(); }
    void CloseAudio() override { CloseAudioDevice(); }
    const InputProvider* Controllers() override { return ControllerInput(); }
    void Shutdown() override { ShutdownControllerInput(); }

private:
    void key(const SDL_KeyboardEvent& k)
    {
        bool down = k.type == SDL_KEYDOWN;
        // Scancodes at or above KEY_COUNT become 0, so the cast can't yield a key beyond the
        // enum's range.
        auto code = static_cast<Key>(int(k.keysym.scancode) < int(KEY_COUNT) ? int(k.keysym.scancode) : 0);
        // Handled before anything is delivered, so this press of Return doesn't reach the game as
        // input.
        if (down && code == KEY_Return && (k.keysym.mod & KMOD_ALT) != 0) {
            if (!k.repeat)
                toggleFullScreen();
            return;
        }
        if (code == KEY_UNKNOWN)
            return;
        // These two keys also go out as a window message, once per press, in addition to the input
        // event below.
        if (down && (code == KEY_F12 || code == KEY_KP0) && !k.repeat)
            PostMessage({MessageKind::KeyDown, int32_t(code)});
        // Listeners get one event for each press and one for each release.
        if (k.repeat)
            return;
        InputEvent in;
        in.kind = InputEvent::Kind::Key;
        in.key = code;
        in.down = down;
        DeliverInputEvent(in);
    }

    // Takes its time from the same clock as the Follow call in Present, so the two can be
    // compared.
    void toggleFullScreen()
    {
        if (window_ == nullptr)
            return;
        SdlWindowSystem ws(window_);
        fullScreen_.Toggle(ws, SteadyMicros());
    }

    SDL_Window* window_ = nullptr;
    int mouseX_ = 0;
    int mouseY_ = 0;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texWidth_ = 0;
    int texHeight_ = 0;
    FullScreen fullScreen_;
};

} // namespace

// On failure returns null and, if `error` is given, stores SDL's message there.
std::unique_ptr<Backend> CreateSdlBackend(std::string* error)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    // Whichever way the process ends, SDL gives the display back.
    static bool registered = false;
    // Creating a backend again must not add a second exit handler.
    if (!registered) {
        std::atexit(SDL_Quit);
        registered = true;
    }
    return std::make_unique<SdlBackend>();
}

} // namespace plat::sdl

namespace plat::sdl {
// Goes through SDL's own queue, so it comes out of PumpEvents or NextDialogInput as a Close
// message, just as a real quit does. False when SDL filters the event out or can't queue it.
bool PushQuitEvent()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return SDL_PushEvent(&e) == 1;
}
} // namespace plat::sdl
