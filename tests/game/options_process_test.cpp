// The control and display configuration screens in the real program,
// headless, reached from the main menu through the options menu with event
// scripts: the joystick binding written to the options file, the display
// mode and the renderer switched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/bmpfile.h"
#include "support/corvel_process.h"
#include "support/endtoend.h"
#include "support/optionsfiles.h"

namespace {

using fixture::MenuStep;

int CountApart(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        n++;
    return n;
}

// The "JoyPad" line of the options file.
std::string JoyPadLine(const std::string& file)
{
    const size_t at = file.find("JoyPad=");
    return at == std::string::npos ? std::string() : file.substr(at, file.find('\n', at) - at);
}

class OptionsRun : public ::testing::Test {
protected:
    void SetUp() override { WriteEndToEndFolder(dir_.path()); }
    CorvelRun walk(const std::vector<MenuStep>& steps, int quit, const std::string& args = "-R320,240")
    {
        return RunCorvel(dir_, fixture::MenuWalkScript(steps, quit), args);
    }
    TempDir dir_;
};

constexpr const char* kDefaultJoyPad = "JoyPad=1,3,2,0,4,6,6,7,9,8";

TEST_F(OptionsRun, ControlsEventsBindButtonFiveToJumpAndWriteTheOptionsFile)
{
    const CorvelRun r = RunCorvel(dir_, dir_.read("controls.events"), "-R320,240");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::string log = r.log;
    for (const char* screen : {"Screen 0\n", "Screen 16\n", "Screen 20\n"})
        EXPECT_NE(log.find(screen), std::string::npos) << screen;
    EXPECT_LT(log.find("Screen 16\n"), log.find("Screen 20\n"));
    EXPECT_EQ(CountApart(log, "Screen 0\n"), 2) << "back in the main menu after the controls";
    EXPECT_EQ(JoyPadLine(dir_.read("Zk2Opt.cfg")), "JoyPad=5,3,2,0,4,6,6,7,9,8");
}

TEST_F(OptionsRun, TheControlScreensOtherWaysOut)
{
    // The steps of controls.events up to the button, then the way out.
    std::vector<MenuStep> toJump = fixture::ControlsSteps();
    toJump.pop_back();
    const auto with = [&](std::vector<MenuStep> extra, std::vector<MenuStep> base) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    std::vector<MenuStep> toControls(toJump.begin(), toJump.begin() + 4);
    struct Case {
        const char* what;
        std::vector<MenuStep> steps;
        int quit;
        const char* joyPad;
    };
    const Case cases[] = {
        {"start accepts like cross", with({{140, "P"}}, toJump), 170, "JoyPad=5,3,2,0,4,6,6,7,9,8"},
        {"triangle writes nothing", with({{140, "V"}}, toJump), 170, kDefaultJoyPad},
        // Back in after triangle: the joystick is still shown and the
        // binding still holds; SLIDE bound to 8 and accepted.
        {"the binding and the type stay for the run",
         with({{140, "V"},
               {160, "Return"},
               {175, "Down"},
               {185, "Return"},
               {200, "Down"},
               {206, "Down"},
               {215, "button 8"},
               {225, "Return"}},
              toJump),
         260, "JoyPad=5,8,2,0,4,6,6,7,9,8"},
        // Keyboard shown, or the type row highlighted: buttons change nothing;
        // right from JOYSTICK wraps to KEYBOARD.
        {"no binding without the joystick on an action",
         with({{105, "button 5"},
               {112, "Down"},
               {120, "button 6"},
               {128, "Up"},
               {135, "Right"},
               {142, "button 7"},
               {150, "Right"},
               {157, "Down"},
               {165, "button 9"},
               {175, "Return"}},
              toControls),
         200, kDefaultJoyPad},
        // Triangle's own button: were the pads fed, it would back out.
        {"buttons do not feed the pads",
         with({{130, "button 3"}, {140, "Return"}}, std::vector<MenuStep>(toJump.begin(), toJump.end() - 1)), 170,
         "JoyPad=3,3,2,0,4,6,6,7,9,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run starts from the built-in bindings.
        std::filesystem::remove(dir_.path() / "Zk2Opt.cfg");
        const CorvelRun r = walk(c.steps, c.quit);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_NE(r.log.find("Screen 20\n"), std::string::npos);
        EXPECT_EQ(JoyPadLine(dir_.read("Zk2Opt.cfg")), c.joyPad) << r.log;
    }
}

TEST_F(OptionsRun, VideoEventsSwitchTheDisplayTo800By600)
{
    const CorvelRun r = RunCorvel(dir_, dir_.read("video.events"), "-R320,240");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.log.find("Screen 17\n"), std::string::npos);
    EXPECT_NE(r.log.find("VIDMENU: Set and store configuration\n"), std::string::npos);
    EXPECT_NE(r.log.find("Video Mode 800x600x16bpp\r\n"), std::string::npos) << r.log;
    const std::filesystem::path shot = dir_.path() / "SCR00000.bmp";
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"); folder && std::filesystem::exists(shot))
        std::filesystem::copy_file(shot, std::filesystem::path(folder) / "main_menu_800x600.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    const fixture::Bmp24Read menu = fixture::ReadBmp24(dir_.read("SCR00000.bmp"));
    ASSERT_TRUE(menu.ok);
    EXPECT_EQ(menu.width, 800);
    EXPECT_EQ(menu.height, 600);
    // The main menu over the whole of the new buffer: the background's halves
    // meet in the middle, the wheel (turned to options) around the centre, the
    // pointer above it and the prompts at the foot.
    const uint32_t left = menu.at(40, 300), right = menu.at(760, 300);
    EXPECT_NE(left, right);
    EXPECT_EQ(menu.at(390, 20), left);
    EXPECT_EQ(menu.at(410, 20), right);
    EXPECT_EQ(menu.at(400, 120), 0xF8FCF8u) << std::hex << menu.at(400, 120);
    for (const auto& [x, y] : {std::pair{360, 240}, std::pair{460, 280}, std::pair{330, 340}, std::pair{420, 390}}) {
        EXPECT_NE(menu.at(x, y), left);
        EXPECT_NE(menu.at(x, y), right);
    }
    EXPECT_EQ(menu.at(260, 550), 0xC000C0u) << std::hex << menu.at(260, 550);
    EXPECT_EQ(fixture::PictureHash(menu), 0xe8969279u) << std::hex << fixture::PictureHash(menu);
}

TEST_F(OptionsRun, TheDisplayScreensChoicesAndWaysOut)
{
    // From the options menu: "Video controls", then the case's steps.
    const std::vector<MenuStep> toVideo = {{50, "Left"}, {fixture::kOptionsOpen, "Return"}, {85, "Return"}};
    const auto with = [&](std::vector<MenuStep> extra) {
        std::vector<MenuStep> s = toVideo;
        s.insert(s.end(), extra.begin(), extra.end());
        return s;
    };
    struct Case {
        const char* what;
        std::vector<MenuStep> steps;
        const char* mode; // the mode set after start-up, null for none
        bool applied;
        bool software;
    };
    const Case cases[] = {
        {"Software and back: 640x480", with({{100, "Right"}, {106, "Right"}, {115, "Return"}}), "640x480", true, false},
        {"Software: 320x240, the software rasteriser", with({{100, "Right"}, {115, "Return"}}), nullptr, true, true},
        {"triangle applies nothing", with({{100, "Down"}, {106, "Left"}, {115, "V"}}), nullptr, false, false},
        // Back in after triangle: the reset values, 640x480.
        {"reopened on the reset values",
         with({{100, "Down"}, {106, "Left"}, {115, "V"}, {130, "Return"}, {145, "Return"}}), "640x480", true, false},
        // Back in after "Software": a new mode on "Hardware" keeps the
        // software rasteriser.
        {"the software rasteriser stays for the run",
         with({{100, "Right"}, {115, "Return"}, {130, "Return"}, {145, "Down"}, {152, "Left"}, {160, "Return"}}),
         "800x600", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CorvelRun r = walk(c.steps, 190);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(CountApart(r.log, "Video Mode "), c.mode != nullptr ? 2 : 1) << r.log;
        if (c.mode != nullptr) {
            EXPECT_NE(r.log.find(std::string("Video Mode ") + c.mode + "x16bpp"), std::string::npos);
        }
        EXPECT_EQ(r.log.find("VIDMENU: Set and store configuration\n") != std::string::npos, c.applied);
        const size_t device = r.log.rfind("D3D Device: ");
        ASSERT_NE(device, std::string::npos);
        EXPECT_EQ(r.log.substr(device, r.log.find('\n', device) - device).find("RGB") != std::string::npos, c.software)
            << r.log.substr(device, 60);
    }
}

} // namespace
