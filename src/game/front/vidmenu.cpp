/*
 * Edits the shared VideoSettings table through a screen of rows and applies it on acceptance.
 * VidMenu_Main loads the table, runs the screen and deletes it before the display is changed. Left
 * and right go through UpdateRow, which writes straight to the table, so the choices outlive the
 * screen.
 */
#include "game/front/vidmenu.h"

#include <cstdio>

#include "game/front/menu.h"
#include "pc/d3dinit.h"
#include "pc/pad.h"
#include "runtime/debug.h"

namespace {

constexpr int kValueX = 260;

// The rows the display layer does not name, with their choices.
constexpr const char* kHighMedLow[3] = {"HIGH", "MED", "LOW"};
constexpr const char* kOnOff[2] = {"ON", "OFF"};
// Indexed by row number; the two empty entries stand for the rows whose captions come from the
// display layer.
constexpr struct {
    const char* label;
    const char* const* choices;
    int count;
} kOwnRows[kVidMenuRows] = {
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {"GAMMA", nullptr, 0},
    {"TEXTURE RESOLUTION ", kHighMedLow, 3},
    {"PLAYER TEXTURES ", kOnOff, 2},
    {"DYNAMIC LIGHTING ", kOnOff, 2},
    {"TRANSLUCENT POLYGONS ", kOnOff, 2},
};
// The software rasteriser offers the last three sizes.
constexpr int kSoftwareFirstResolution = 2;
constexpr int kSoftwareResolutions = 3;
constexpr int kHardwareResolutions = 5;

} // namespace

VidMenuScreen::VidMenuScreen() : SettingsScreen("QMR\\vidbk.bmp", 66, 240, 2200)
{
    addItem(new SpriteScreenElement("QMR\\vidwin1a.bmp", 75, 50, -500, 50, 0, 0));
    addItem(new SpriteScreenElement("QMR\\vidwin1b.bmp", 330, 50, -245, 50, 0, 0));
    addItem(new SpriteScreenElement("QMR\\vidwin2a.bmp", 75, 120, -500, 120, 0, 0));
    addItem(new SpriteScreenElement("QMR\\vidwin2b.bmp", 330, 120, -245, 120, 0, 0));
    // This must come before the labels are gathered and before UpdateRow, which both read these
    // fields.
    for (int row = 2; row < kVidMenuRows; row++) {
        VideoSettings[row].caption = kOwnRows[row].label;
        VideoSettings[row].choices = kOwnRows[row].choices;
        VideoSettings[row].choiceCount = kOwnRows[row].count;
    }
    const char* labels[kVidMenuRows];
    for (int row = 0; row < kVidMenuRows; row++)
        labels[row] = VideoSettings[row].caption;
    addRows(labels, kVidMenuRows, 2, 112);
    // With step and set both 0 the value is kept if in range, and its text is shown.
    for (int row = 0; row < kVidMenuRows; row++)
        UpdateRow(row, 0, 0);
    BuildResolutionList();
}

void VidMenuScreen::UpdateRow(int row, int step, int set)
{
    if (row < 0 || row >= kVidMenuRows)
        return;
    VideoSetting& r = VideoSettings[row];
    // Gamma has no list of names, so its count comes from the constant. Stepping down from 0 gives
    // 9.
    const int count = row == 2 ? kGammaChoices : r.choiceCount;
    int value = r.value;
    // A step takes precedence over set, and a set of 0 means no change, so choice 0 cannot be
    // asked for that way.
    if (step != 0)
        value += step;
    else if (set != 0)
        value = set;
    if (value >= count)
        value = 0;
    else if (value < 0)
        value = count - 1;
    r.value = value;
    char text[kMenuTextBytes] = {};
    if (row == 2)
        std::snprintf(text, sizeof text, "%d", value);
    else if (r.choices != nullptr && value < count)
        std::snprintf(text, sizeof text, "%s", r.choices[value]);
    showValue(row, text, kValueX);
}

void VidMenuScreen::BuildResolutionList()
{
    VideoSetting& res = VideoSettings[1];
    const bool software = VideoSettings[0].value == 1;
    // The software list starts two entries in, so its choice 0 is entry 2 of the full list and its
    // choice 2 is entry 4.
    res.choices = kVideoResolutionChoices + (software ? kSoftwareFirstResolution : 0);
    res.choiceCount = software ? kSoftwareResolutions : kHardwareResolutions;
    UpdateRow(1, 0, 2);
}

void VidMenuScreen::update()
{
    SControl& pad = Pad[0];
    const int row = menu->items[menu->current]->id;
    int step = 0;
    // Left is tried first; when it is taken, right is not looked at in this update.
    if (FrontLoop_Take(pad.Left))
        step = -1;
    else if (FrontLoop_Take(pad.Right))
        step = 1;
    if (step != 0) {
        UpdateRow(row, step, 0);
        // The driver's new value must be stored first, because the resolution list is chosen from
        // it.
        if (row == 0)
            BuildResolutionList();
    }
    ScreenElementList::update();
}

void VidMenu_DoVidMenu(const unsigned*, unsigned* out)
{
    const int result = VidMenu_Main();
    if (out != nullptr)
        *out = unsigned(result);
}

int VidMenu_Main()
{
    const int32_t sky = FrontLoop_Begin();
    FrontLoop_FreeUnusedTextures();
    // Every visit starts from the reset values, not the last applied ones.
    WINMAIN_LoadVideoConfig();
    auto* screen = new VidMenuScreen;
    // Keeps the press that opened this screen from also acting on it.
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunA(*screen, [] { return false; });
    FrontLoop_End(sky);
    delete screen;
    if (result != -1) {
        DEBUG_printf("VIDMENU: Set and store configuration\n");
        WINMAIN_SetVideoConfig();
        WINMAIN_SaveVideoConfig();
    }
    return result;
}
