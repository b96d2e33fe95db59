/*
 * Writes the picture and font files the options screens load, and makes the event scripts that
 * walk through those screens. The file writers put made-up pictures and fonts under the given data
 * folder. The step lists hold key and button presses by frame, and MenuWalkScript turns such a
 * list into text.
 */
#include "support/optionsfiles.h"

#include <fstream>

#include "support/bmpfile.h"
#include "support/fntfile.h"

namespace fixture {

namespace {

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    // Makes the QMR folder too when the first file in it is written.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Line(int frame, const std::string& what, bool down)
{
    // Only a name that starts with "button " is a joystick event: frame 130 gives "130 button 5
    // down", while "Return" at 70 gives "70 key Return down".
    const bool button = what.rfind("button ", 0) == 0;
    return std::to_string(frame) + (button ? " " : " key ") + what + (down ? " down\n" : " up\n");
}

} // namespace

void WriteOptionsFiles(const std::filesystem::path& data)
{
    Write(data / "r7bgd4.bmp", TwoColourPicture(512, 240, 0x00284058, 0x00582840));
    for (const char* prompt : {"r7prmpt2.bmp", "r7prmpt5.bmp"})
        Write(data / prompt, TwoColourPicture(16, 16, 0x00C0C000, 0x00C0C000));
    for (const char* arrow : {"r7arrow6.bmp", "r7arrow7.bmp"})
        Write(data / arrow, TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
    Write(data / "r7tricks.fnt", Fnt(SimpleFont(75)));
    Write(data / "QMR" / "conbk.bmp", TwoColourPicture(512, 240, 0x00183018, 0x00301818));
    Write(data / "QMR" / "vidbk.bmp", TwoColourPicture(512, 240, 0x00181830, 0x00301830));
    for (const char* window :
         {"conwina.bmp", "conwinb.bmp", "vidwin1a.bmp", "vidwin1b.bmp", "vidwin2a.bmp", "vidwin2b.bmp"})
        Write(data / "QMR" / window, TwoColourPicture(64, 64, 0x00404040, 0x00404040));
}

void WriteSettingsScreenFiles(const std::filesystem::path& data)
{
    WriteOptionsFiles(data);
    for (const char* font : {"mainf.fnt", "r7font2.fnt"})
        Write(data / font, MenuFont());
    for (const char* prompt : {"r7prmpt1.bmp", "r7prmpt4.bmp"})
        Write(data / prompt, TwoColourPicture(16, 16, 0x00C0C0C0, 0x00C0C0C0));
}

std::string MenuWalkScript(const std::vector<MenuStep>& steps, int quit)
{
    std::string s = "# A walk through the options screens\n";
    // Lines come out in the order of the steps, without sorting. Steps more than two frames apart
    // keep the frame numbers rising, since each release is written before the next press.
    for (const MenuStep& step : steps) {
        s += Line(step.frame, step.what, true);
        s += Line(step.frame + 2, step.what, false);
    }
    s += std::to_string(quit) + " key Q down\n";
    s += std::to_string(quit + 90) + " key F12 down\n";
    return s;
}

std::vector<MenuStep> ControlsSteps()
{
    // The last release falls on frame 142, ahead of the Q at kControlsQuit, 170.
    return {{50, "Left"},  {kOptionsOpen, "Return"}, {85, "Down"},   {95, "Return"}, {110, "Right"},
            {120, "Down"}, {130, "button 5"},        {140, "Return"}};
}

std::vector<MenuStep> VideoSteps()
{
    // The screenshot key goes up at 177, which leaves it clear of the Q at kVideoQuit, 190.
    return {{50, "Left"},  {kOptionsOpen, "Return"}, {85, "Return"}, {100, "Down"},
            {110, "Left"}, {120, "Return"},          {135, "V"},     {kVideoShot, "KP0"}};
}

} // namespace fixture
