// The options screens' files in the end-to-end data folder, and the event
// scripts that walk the control and display configuration screens.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// The options menu's background and prompts, the control and display
// screens' backgrounds, windows and arrows, and the trick font.
void WriteOptionsFiles(const std::filesystem::path& data);
// For a settings screen's test on its own: those files, the menu and prompt
// fonts and the select and accept prompts.
void WriteSettingsScreenFiles(const std::filesystem::path& data);

// One step of a menu walk: at `frame` a key (by its script name) or a
// joystick button ("button N") goes down, and up two frames later.
struct MenuStep {
    int frame;
    std::string what;
};
// The script of the steps, then Q (quit from the main menu) at `quit` and
// F12 at `quit` + 90, should the program not have ended.
std::string MenuWalkScript(const std::vector<MenuStep>& steps, int quit);

// From the main menu at rest: Left and Return to the options menu.
constexpr int kOptionsOpen = 70;
// controls.events: options, "Player controls", right on "CONTROL SELECT" to
// "JOYSTICK", down to "JUMP", joystick button 5, Return; Q in the main menu.
std::vector<MenuStep> ControlsSteps();
constexpr int kControlsQuit = 170;
// video.events: options, "Video controls", down to "SCREEN RESOLUTION", left
// to "800x600", Return; back out of the options menu, keypad 0 (a screenshot
// of the main menu at its new size), Q.
std::vector<MenuStep> VideoSteps();
constexpr int kVideoShot = 175;
constexpr int kVideoQuit = 190;

} // namespace fixture
