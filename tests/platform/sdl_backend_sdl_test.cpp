// The default backend under SDL's dummy drivers: the real start-up shows
// frames and a quit request on SDL's own queue ends the program with 0.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"

#include <cstdlib>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dtimer.h"
#include "game/init.h"
#include "pc/winmain.h"
#include "platform/display.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// Wraps the SDL backend; after a few presented frames it posts SDL_QUIT.
class QuitAfterFrames final : public plat::Backend {
public:
    explicit QuitAfterFrames(std::unique_ptr<plat::Backend> inner) : inner_(std::move(inner)) {}
    const char* Name() const override { return inner_->Name(); }
    bool OpenWindow(const char* caption) override { return inner_->OpenWindow(caption); }
    void CloseWindow() override { inner_->CloseWindow(); }
    void PumpEvents() override { inner_->PumpEvents(); }
    void Present(const uint16_t* pixels, int width, int height, int pitch) override
    {
        inner_->Present(pixels, width, height, pitch);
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
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempDir dir;
    ResetAllForTest();
    std::string error;
    auto sdl = plat::sdl::CreateSdlBackend(&error);
    ASSERT_NE(sdl, nullptr) << error;
    QuitAfterFrames backend(std::move(sdl));
    plat::InstallBackend(backend);
    SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);

    int code = -1;
    try {
        Init_InstallServices();
        WinMain(nullptr, nullptr, "-R512,384", 1);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_GE(backend.frames, 3);
    EXPECT_EQ(plat::LiveSurfaceCount(), 0);
    std::string log = ReadTestLog();
    EXPECT_NE(log.find("Video Mode 512x384x16bpp\r\n"), std::string::npos);
    EXPECT_NE(log.find("D3DTIMER_Init 16"), std::string::npos);
    EXPECT_NE(log.find("Running ZKMain\r\n"), std::string::npos);

    D3DTIMER_Shutdown();
    Sys_SetExitHook(previous);
    plat::UninstallBackend();
    ResetAllForTest();
}

} // namespace
