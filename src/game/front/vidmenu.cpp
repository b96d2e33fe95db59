#include "game/front/vidmenu.h"

#include <cstdio>

#include "base/sfx.h"
#include "game/front/frontloop.h"
#include "game/player_ui.h"
#include "pc/d3dinit.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

namespace {

constexpr const char* kMenuFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";
constexpr int kValueX = 260;

// The rows the display layer does not name, with their choices.
constexpr const char* kHighMedLow[3] = {"HIGH", "MED", "LOW"};
constexpr const char* kOnOff[2] = {"ON", "OFF"};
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

bool Take(SButton& b)
{
    if (!b.Triggered)
        return false;
    b.Triggered = 0;
    return true;
}

} // namespace

VidMenuScreen::VidMenuScreen() : ScreenElementList(0, 0, 0, 0)
{
    if (char* image = FrontLoop_LoadPicture("QMR\\vidbk.bmp"))
        background = new D3DSprite(image, false, false);
    addItem(new SpriteScreenElement("QMR\\vidwin1a.bmp", 75, 50, -500, 50, 0, 0));
    addItem(new SpriteScreenElement("QMR\\vidwin1b.bmp", 330, 50, -245, 50, 0, 0));
    addItem(new SpriteScreenElement("QMR\\vidwin2a.bmp", 75, 120, -500, 120, 0, 0));
    addItem(new SpriteScreenElement("QMR\\vidwin2b.bmp", 330, 120, -245, 120, 0, 0));
    leftArrow = new Sprite2(const_cast<char*>("r7arrow6.bmp"), 1, 64, 64);
    rightArrow = new Sprite2(const_cast<char*>("r7arrow7.bmp"), 1, 64, 64);

    menuFont = FrontLoop_CopyOfFont(kMenuFont);
    menuFont.mScale = 2048;
    promptFont = FrontLoop_CopyOfFont(kPromptFont);
    promptFont.setRGB(128, 128, 128);
    promptFont.mVAlign = 3;
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &promptFont, 159, 220, 159, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &promptFont, 272, 220, 272, SCREENHEIGHT + 20));

    properties.font = menuFont;
    properties.font.setRGB(255, 96, 32);
    properties.highlightedScale = 2200;
    properties.normalScale = 2048;

    for (int row = 2; row < kVidMenuRows; row++) {
        VideoSettings[row].caption = kOwnRows[row].label;
        VideoSettings[row].choices = kOwnRows[row].choices;
        VideoSettings[row].choiceCount = kOwnRows[row].count;
    }
    menu = new ListMenu(89, 66, 500, 240, 0, 0, 3);
    for (int row = 0; row < kVidMenuRows; row++) {
        items[row] = new ColumnTextMenuItem(row, VideoSettings[row].caption, &properties, 2, leftArrow, rightArrow);
        menu->addItem(items[row]);
    }
    menu->arrange();
    for (int row = 2; row < kVidMenuRows; row++)
        items[row]->setPosition(89, 112 + 12 * row);
    for (int row = 0; row < kVidMenuRows; row++)
        UpdateRow(row, 0, 0);
    BuildResolutionList();
}

VidMenuScreen::~VidMenuScreen()
{
    for (ColumnTextMenuItem*& item : items) {
        ASSERT_HERE(item != nullptr, "no item to delete");
        delete item;
        item = nullptr;
    }
    delete menu;
    delete leftArrow;
    delete rightArrow;
    delete background;
    FontManager::UnloadFont(kMenuFont);
    FontManager::UnloadFont(kPromptFont);
}

void VidMenuScreen::UpdateRow(int row, int step, int set)
{
    if (row < 0 || row >= kVidMenuRows)
        return;
    VideoSetting& r = VideoSettings[row];
    const int count = row == 2 ? kGammaChoices : r.choiceCount;
    int value = r.value;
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
    items[row]->setColumn(text, 1, kValueX, &properties);
}

void VidMenuScreen::BuildResolutionList()
{
    VideoSetting& res = VideoSettings[1];
    if (VideoSettings[0].value == 1) {
        res.choices = kVideoResolutionChoices + kSoftwareFirstResolution;
        res.choiceCount = kSoftwareResolutions;
    } else {
        res.choices = kVideoResolutionChoices;
        res.choiceCount = 5;
    }
    UpdateRow(1, 0, 2);
}

void VidMenuScreen::update()
{
    SControl& pad = Pad[0];
    const int row = menu->items[menu->current]->id;
    int step = 0;
    if (Take(pad.Left))
        step = -1;
    else if (Take(pad.Right))
        step = 1;
    if (step != 0) {
        UpdateRow(row, step, 0);
        if (row == 0)
            BuildResolutionList();
    }
    ScreenElementList::update();
}

void VidMenuScreen::draw()
{
    menu->draw();
    menu->input(Menu_GetPadDirection(0));
    menu->update();
    ScreenElementList::draw(0, 0);
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

bool VidMenuScreen::isDone(int* result)
{
    SControl& pad = Pad[0];
    if (Take(pad.Triangle)) {
        *result = -1;
        SFX_PlayX(kMenuSoundRefused, 8192, 0);
    } else if (Take(pad.Cross) || Take(pad.Start)) {
        *result = 1;
        SFX_PlayX(kMenuSoundAccept, 8192, 0);
    } else {
        return false;
    }
    finished = true;
    return true;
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
