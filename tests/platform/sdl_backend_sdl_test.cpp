// The default backend under SDL's dummy drivers: the real start-up shows
// frames and a quit request on SDL's own queue ends the program with 0; modal
// dialogs take the window's mouse, keys and typed text.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dtimer.h"
#include "game/init.h"
#include "pc/winmain.h"
#include "platform/dialogs.h"
#include "platform/dialogview.h"
#include "platform/display.h"
#include "platform/window.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// Wraps the SDL backend; after a few presented frames it posts SDL_QUIT.
class QuitAfterFrames final : public plat::Backend {
public:
    // Takes ownership of the wrapped backend, which lives until this wrapper is destroyed.
    explicit QuitAfterFrames(std::unique_ptr<plat::Backend> inner) : inner_(std::move(inner)) {}
    // Each override but Present is a plain forward. A virtual of Backend that is not forwarded
    // here runs the base class's version, not the SDL one.
    const char* Name() const override { return inner_->Name(); }
    bool OpenWindow(const char* caption) override { return inner_->OpenWindow(caption); }
    void CloseWindow() override { inner_->CloseWindow(); }
    void PumpEvents() override { inner_->PumpEvents(); }
    void Present(const uint16_t* pixels, int width, int height, int pitch) override
    {
        inner_->Present(pixels, width, height, pitch);
        // Tested for equality, so the quit is pushed once, after the third frame has been shown;
        // later frames only count on.
        if (++frames == 3)
            plat::sdl::PushQuitEvent();
    }
    uint64_t ProcessClockMicros() override { return inner_->ProcessClockMicros(); }
    uint64_t NowMicros() override { return inner_->NowMicros(); }
    bool TimerAvailable() const override { return inner_->TimerAvailable(); }
    int frames = 0;

private:
    std::unique_ptr<plat::Backend> inner_;
};

TEST(SdlBackend, StartsShowsFramesAndEndsOnAQuitRequest)
{
    // SDL reads the driver names when it starts its subsystems, so both are set before the backend
    // is created.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempDir dir;
    ResetAllForTest();
    std::string error;
    auto sdl = plat::sdl::CreateSdlBackend(&error);
    ASSERT_NE(sdl, nullptr) << error;
    QuitAfterFrames backend(std::move(sdl));
    plat::InstallBackend(backend);
    // The hook throws instead of ending the process, which lets the catch below pick up the exit
    // code and the test carry on.
    SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);

    // Stays -1 if WinMain returns without going through the exit hook, so that fails the check for
    // 0 as well.
    int code = -1;
    try {
        Init_InstallServices();
        // The size given here has to come back in the log as "Video Mode 512x384x16bpp".
        WinMain(nullptr, nullptr, "-R512,384", 1);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    // At least 3 and not exactly 3, as more frames may be presented between the push and the
    // program acting on it.
    EXPECT_GE(backend.frames, 3);
    EXPECT_EQ(plat::LiveSurfaceCount(), 0);
    std::string log = ReadTestLog();
    EXPECT_NE(log.find("Video Mode 512x384x16bpp\r\n"), std::string::npos);
    EXPECT_NE(log.find("D3DTIMER_Init 16"), std::string::npos);
    EXPECT_NE(log.find("Running ZKMain\r\n"), std::string::npos);

    D3DTIMER_Shutdown();
    Sys_SetExitHook(previous);
    // The backend was installed by reference and is a local of this test, so it is taken out
    // before it goes out of scope.
    plat::UninstallBackend();
    ResetAllForTest();
}

// sayProc goes by these ids: 1 is the edit it reads and empties, 2 sends, 3 ends the dialog.
const plat::DialogSpec kSaySpec{"Say",
                                120,
                                60,
                                {{1, plat::ControlKind::Edit, "", 7, 7, 100, 14},
                                 {2, plat::ControlKind::DefaultButton, "Send", 7, 30, 50, 14},
                                 {3, plat::ControlKind::Button, "Done", 63, 30, 50, 14}}};
// Filled by sayProc across both dialogs of the test, which clears it once at the start.
std::vector<std::string> gSaid;

// Says the edit's text on Send; Done ends with 7, a cancel with 0.
void sayProc(plat::Dialog& d, const plat::DialogMsg& m, void*)
{
    if (m.event == plat::DialogEvent::Command && m.id == 2) {
        gSaid.push_back(d.Text(1));
        d.SetText(1, "");
    } else if (m.event == plat::DialogEvent::Command && m.id == 3) {
        d.End(7);
    } else if (m.event == plat::DialogEvent::Cancel) {
        gSaid.push_back("cancel");
        d.End(0);
    }
}

// SDL copies the event into its queue, so the local may go once it is pushed. A click takes two
// calls, one for down and one for up.
void pushButton(Uint32 type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

TEST(SdlBackend, DialogsTakeTheWindowsMouseKeysAndText)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ResetAllForTest();
    // A value inherited from the environment must not influence whether the dialogs are on screen.
    unsetenv("CORVEL_DIALOGS");
    std::string error;
    auto sdl = plat::sdl::CreateSdlBackend(&error);
    ASSERT_NE(sdl, nullptr) << error;
    plat::InstallBackend(*sdl);
    EXPECT_FALSE(sdl->DialogsOnScreen()) << "no window yet";
    ASSERT_TRUE(sdl->OpenWindow("Corvel"));
    EXPECT_TRUE(sdl->DialogsOnScreen());
    gSaid.clear();

    // Typed into the edit (it has the focus), Return for the default button,
    // a click on Done.
    SDL_Event text{};
    // All input is queued before RunModalDialog, which returns only when the dialog has ended. The
    // order counts: text first, then Return, then the click.
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "hi");
    SDL_PushEvent(&text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // Only the scancode is filled in; the key symbol stays 0, so Return has to be recognised by
    // its scancode.
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&key);
    // This dialog is never run; it is built from the same spec just to work out where Done lies.
    plat::Dialog layout{kSaySpec};
    const plat::DialogRect done = plat::DialogView(layout).ControlRect(3);
    pushButton(SDL_MOUSEBUTTONDOWN, done.x + 5, done.y + 5);
    pushButton(SDL_MOUSEBUTTONUP, done.x + 5, done.y + 5);
    // Return sends command 2, which stores "hi" and empties the edit; the click sends command 3,
    // which ends the dialog with 7.
    EXPECT_EQ(plat::RunModalDialog(kSaySpec, sayProc, nullptr), 7);
    EXPECT_EQ(gSaid, std::vector<std::string>{"hi"});

    // Closing the window cancels the dialog, and the close stays for the game.
    plat::sdl::PushQuitEvent();
    // The quit reaches sayProc as Cancel, which stores "cancel" and ends with 0.
    EXPECT_EQ(plat::RunModalDialog(kSaySpec, sayProc, nullptr), 0);
    EXPECT_EQ(gSaid.back(), "cancel");
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ(m.kind, plat::MessageKind::Close);

    // Uninstalled before sdl is reset, since the platform layer was handed a reference to the
    // object it owns.
    plat::UninstallBackend();
    sdl.reset();
    ResetAllForTest();
}

} // namespace
