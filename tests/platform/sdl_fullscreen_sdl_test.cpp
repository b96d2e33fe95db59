// Alt+Return's full screen: the picture is drawn for the window's real size
// after every toggle, and toggling back puts the window where it was, whatever
// the window manager answers (none at all, one that does full screen at once
// or late, one that says it does and never answers). First against a model of
// SDL 2 on X; then, where Xvfb is installed, the backend itself on an X server
// with no window manager, looking at the window's pixels.
#include "platform/sdl/sdl_fullscreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/sdl/sdl_backend.h"

#ifdef CORVEL_TEST_X11
#include <SDL2/SDL.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/waits.h"

extern char** environ;
#endif

namespace {

using plat::sdl::FullScreen;
using plat::sdl::WindowRect;

enum class Manager {
    Absent, // no window manager: the X server does what it is asked
    Grants, // does full screen, answering within a frame
    Late,   // does full screen, answering after half a second
    Silent, // says it does full screen, and never answers
};

// SDL 2 on X, as SDL 2.26 behaves on Xvfb: SDL's size for the window (which
// the picture is drawn for) changes when the X server reports a new size, when
// SDL is asked to set one, and when SDL's desktop full screen is switched on:
// then SDL says at once that the window is the desktop's size, whether or not
// anyone makes it so. Switched off, SDL keeps the size it believes until the
// X server reports another. Only a window manager answers full screen.
class SdlOnX final : public plat::sdl::WindowSystem {
public:
    explicit SdlOnX(Manager m) : manager_(m) {}

    const WindowRect desktop{0, 0, 1280, 1024};
    WindowRect real{320, 272, 640, 480};
    int believedW = 640;
    int believedH = 480;
    bool bordered = true;
    bool managerFull = false; // the window manager's own full screen

    bool PictureFits() const { return believedW == real.w && believedH == real.h; }

    // Time passes; a window manager's answer may come.
    void Advance(uint64_t now)
    {
        now_ = now;
        if (answer_ && now_ >= answerAt_) {
            configure(*answer_);
            managerFull = sdlFull_;
            answer_.reset();
        }
    }

    bool AnswersFullScreen() override { return manager_ != Manager::Absent; }
    WindowRect Desktop() override { return desktop; }
    WindowRect Real() override { return real; }
    void BelievedSize(int* w, int* h) override
    {
        *w = believedW;
        *h = believedH;
    }

    void AskFullScreen(bool on) override
    {
        if (on == sdlFull_)
            return;
        sdlFull_ = on;
        if (on) {
            believedW = desktop.w;
            believedH = desktop.h;
        }
        if (manager_ == Manager::Grants || manager_ == Manager::Late) {
            if (on)
                managerWindowed_ = real;
            answer_ = on ? desktop : managerWindowed_;
            answerAt_ = now_ + (manager_ == Manager::Late ? 500000 : 10000);
        }
    }

    void Place(const WindowRect& r, bool withBorder) override
    {
        EXPECT_FALSE(sdlFull_) << "SDL only records sizes asked for in its full screen";
        bordered = withBorder;
        believedW = r.w;
        believedH = r.h;
        configure(r);
    }

    void Resize(int w, int h) override
    {
        EXPECT_FALSE(sdlFull_) << "SDL only records sizes asked for in its full screen";
        believedW = w;
        believedH = h;
        configure({real.x, real.y, w, h});
    }

private:
    // The X server's report of the window's place and size; SDL takes a size
    // that differs from the one reported before.
    void configure(const WindowRect& r)
    {
        if (r.w != real.w || r.h != real.h) {
            believedW = r.w;
            believedH = r.h;
        }
        real = r;
    }

    Manager manager_;
    bool sdlFull_ = false;
    uint64_t now_ = 0;
    WindowRect managerWindowed_;
    std::optional<WindowRect> answer_;
    uint64_t answerAt_ = 0;
};

TEST(SdlFullScreen, ThePictureFollowsTheRealWindowWhateverTheWindowManagerAnswers)
{
    struct Case {
        Manager manager;
        const char* name;
        bool managerDoesIt; // full screen is the window manager's own
    };
    const Case cases[] = {
        {Manager::Absent, "no window manager", false},
        {Manager::Grants, "a window manager that does full screen", true},
        {Manager::Late, "a window manager that answers late", true},
        {Manager::Silent, "a window manager that never answers", false},
    };
    for (const Case& c : cases) {
        SdlOnX x(c.manager);
        FullScreen fullScreen;
        const WindowRect windowed = x.real;
        uint64_t now = 1000000;
        for (int toggle = 1; toggle <= 4; ++toggle) {
            const bool on = toggle % 2 == 1;
            fullScreen.Toggle(x, now);
            // Two seconds of frames.
            for (int frame = 0; frame < 120; ++frame) {
                now += 16667;
                x.Advance(now);
                fullScreen.Follow(x, now);
                if (c.manager == Manager::Absent) {
                    ASSERT_TRUE(x.PictureFits())
                        << c.name << ", toggle " << toggle << ", frame " << frame << ": the picture is drawn for "
                        << x.believedW << "x" << x.believedH << " in a window of " << x.real.w << "x" << x.real.h;
                }
            }
            EXPECT_TRUE(x.PictureFits()) << c.name << ", toggle " << toggle << ": the picture is drawn for "
                                         << x.believedW << "x" << x.believedH << " in a window of " << x.real.w << "x"
                                         << x.real.h;
            EXPECT_EQ(x.real, on ? x.desktop : windowed) << c.name << ", toggle " << toggle;
            EXPECT_EQ(fullScreen.On(), on) << c.name << ", toggle " << toggle;
            EXPECT_EQ(x.managerFull, on && c.managerDoesIt) << c.name << ", toggle " << toggle;
            EXPECT_EQ(x.bordered, !on || c.managerDoesIt) << c.name << ", toggle " << toggle;
        }
    }
}

#ifdef CORVEL_TEST_X11

std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return "";
}

// An X server of the test's own, with no window manager, on a display number
// it picks itself.
class Xvfb {
public:
    explicit Xvfb(const std::string& program)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {program,        "-displayfd", fd,    "-screen", "0",
                                         "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes the display's number once it takes connections (a
        // loaded machine may take its time starting it).
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, kHangMs) == 1) {
            char ch = 0;
            if (read(fds[0], &ch, 1) != 1 || ch == '\n')
                break;
            number += ch;
        }
        close(fds[0]);
        if (!number.empty())
            display = ":" + number;
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    std::string display; // empty when it did not start

private:
    pid_t pid_ = -1;
};

struct Rgb {
    int r, g, b;
};

// A 320x240 frame in four colours: red, green above; blue, white below.
std::vector<uint16_t> quarters()
{
    std::vector<uint16_t> frame(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            frame[size_t(y) * 320 + size_t(x)] = y < 120 ? (x < 160 ? 0xF800 : 0x07E0) : (x < 160 ? 0x001F : 0xFFFF);
    return frame;
}

bool near(Rgb got, Rgb want)
{
    return std::abs(got.r - want.r) < 48 && std::abs(got.g - want.g) < 48 && std::abs(got.b - want.b) < 48;
}

class XWindowView {
public:
    explicit XWindowView(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~XWindowView()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    XWindowView(const XWindowView&) = delete;
    XWindowView& operator=(const XWindowView&) = delete;

    Display* display() const { return display_; }

    // The game's window: with no window manager, a child of the root.
    Window find()
    {
        Window root = DefaultRootWindow(display_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(display_, children[i], &name) && name) {
                    if (std::strcmp(name, "Corvel") == 0)
                        found = children[i];
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    WindowRect rect(Window w)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a))
            return {};
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, a.root, 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    Rgb pixel(Window w, int x, int y)
    {
        XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }

    // What is wrong with the window's picture: the frame with its aspect kept,
    // as large as the window allows, centred, black around it; empty when right.
    std::string pictureFault(Window w)
    {
        const WindowRect r = rect(w);
        const double scale = std::min(r.w / 320.0, r.h / 240.0);
        const int pw = int(320 * scale);
        const int ph = int(240 * scale);
        const int ox = (r.w - pw) / 2;
        const int oy = (r.h - ph) / 2;
        struct Spot {
            int x, y;
            Rgb want;
            const char* what;
        };
        std::vector<Spot> spots = {
            {ox + pw / 4, oy + ph / 4, {255, 0, 0}, "red, upper left"},
            {ox + pw * 3 / 4, oy + ph / 4, {0, 255, 0}, "green, upper right"},
            {ox + pw / 4, oy + ph * 3 / 4, {0, 0, 255}, "blue, lower left"},
            {ox + pw * 3 / 4, oy + ph * 3 / 4, {255, 255, 255}, "white, lower right"},
        };
        if (oy >= 8)
            spots.push_back({r.w / 2, oy / 2, {0, 0, 0}, "black, above"});
        for (const Spot& s : spots) {
            const Rgb got = pixel(w, s.x, s.y);
            if (!near(got, s.want))
                return std::string("at ") + std::to_string(s.x) + "," + std::to_string(s.y) + " of a " +
                       std::to_string(r.w) + "x" + std::to_string(r.h) + " window, want " + s.what + ", got " +
                       std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b);
        }
        return "";
    }

    // Says on the root window that a window manager doing full screen runs,
    // though none does.
    void pretendWindowManager()
    {
        const Window root = DefaultRootWindow(display_);
        Window own = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom supported[2] = {XInternAtom(display_, "_NET_WM_STATE", False),
                             XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False)};
        XChangeProperty(display_, own, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&own),
                        1);
        XChangeProperty(display_, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&own),
                        1);
        XChangeProperty(display_, root, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), 2);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// Sets an environment variable for the test's time, and puts it back.
class SetEnvForTest {
public:
    SetEnvForTest(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~SetEnvForTest()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    SetEnvForTest(const SetEnvForTest&) = delete;
    SetEnvForTest& operator=(const SetEnvForTest&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void pressAltReturn()
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
}

// Toggles full screen three times on an X server with no window manager (or
// one that only says it is there), checking the window and its picture each time.
void toggleOnXvfb(bool pretendManager)
{
    const std::string xvfbProgram = findProgram("Xvfb");
    if (xvfbProgram.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    Xvfb xvfb(xvfbProgram);
    ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start";
    XWindowView view(xvfb.display);
    ASSERT_NE(view.display(), nullptr);
    if (pretendManager)
        view.pretendWindowManager();

    TempDir dir;
    SetEnvForTest videoDriver("SDL_VIDEODRIVER", "x11");
    SetEnvForTest audioDriver("SDL_AUDIODRIVER", "dummy");
    SetEnvForTest xDisplay("DISPLAY", xvfb.display.c_str());
    ResetAllForTest();
    std::string error;
    auto sdl = plat::sdl::CreateSdlBackend(&error);
    ASSERT_NE(sdl, nullptr) << error;
    plat::InstallBackend(*sdl);
    ASSERT_TRUE(sdl->OpenWindow("Corvel"));
    const std::vector<uint16_t> frame = quarters();

    Window window = 0;
    // Frames are shown until the window is `want` (or, with no `want`, any
    // size) and its picture right, however long the X server and the wait
    // for a window manager's answer take (the bound is for a hung run); the
    // fault, if any.
    auto settle = [&](std::optional<WindowRect> want) {
        std::string fault = "no window";
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
        while (std::chrono::steady_clock::now() < giveUp) {
            sdl->PumpEvents();
            sdl->Present(frame.data(), 320, 240, 320 * 2);
            XSync(view.display(), False);
            if (!window)
                window = view.find();
            if (window) {
                const WindowRect r = view.rect(window);
                if (want && !(r == *want))
                    fault = "the window is " + std::to_string(r.w) + "x" + std::to_string(r.h) + " at " +
                            std::to_string(r.x) + "," + std::to_string(r.y);
                else
                    fault = view.pictureFault(window);
                if (fault.empty())
                    return fault;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fault;
    };

    EXPECT_EQ(settle(std::nullopt), "") << "before any toggle";
    ASSERT_NE(window, 0u);
    const WindowRect windowed = view.rect(window);
    EXPECT_EQ(windowed.w, 640);
    EXPECT_EQ(windowed.h, 480);
    const WindowRect desktop{0, 0, 1280, 1024};
    for (int toggle = 1; toggle <= 3; ++toggle) {
        pressAltReturn();
        EXPECT_EQ(settle(toggle % 2 == 1 ? desktop : windowed), "") << "after toggle " << toggle;
    }
    // A plain resize is still followed.
    pressAltReturn();
    EXPECT_EQ(settle(windowed), "") << "after toggle 4";
    XResizeWindow(view.display(), window, 900, 400);
    EXPECT_EQ(settle(WindowRect{windowed.x, windowed.y, 900, 400}), "") << "after a resize";

    plat::UninstallBackend();
    sdl.reset();
    ResetAllForTest();
}

TEST(SdlFullScreen, OnXWithoutAWindowManagerThePictureFillsTheWindowBothWays) { toggleOnXvfb(false); }

TEST(SdlFullScreen, OnXWithAWindowManagerThatNeverAnswersThePictureFillsTheWindowBothWays) { toggleOnXvfb(true); }

#endif

} // namespace
