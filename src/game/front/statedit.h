// The stat editor screen of the front end: the career's skater buys and sells
// stat points, one row per stat, with the skater turning on the right and the
// stats panel showing the cash and the next point's price. Also the preview
// model set-up it shares with the trick selection.
#pragma once

#include "base/reloc.h"
#include "game/front/frontloop.h"
#include "render/font.h"
#include "render/m3ddefs.h"
#include "render/screenelement.h"

struct SButton;
class CSuper;
class CustomSkater;
class MenuItem;
class ScrollingMenu;
class Sprite2;
class StatsPanel;
class TextMenuProperties;
class YesNoDialog;

// The shop screens' sound (volume 8192), and a press acted on once: true when
// it was triggered, and the trigger is taken.
void Shop_Sound(int id);
bool Shop_Take(SButton& button);

// The frame loop of the stat editor and the trick selection: the input step
// after the pads are read answers 0 (go on), 1 (accepted) or 2 (backed out);
// the pass that answers is neither updated nor drawn. -1 for a back-out, else 0.
template <class Screen>
int Shop_RunScreen(Screen& screen)
{
    FrontLoop_ClearTriggers();
    for (;;) {
        FrontLoop_Tick();
        FrontLoop_StartPass();
        if (const int answer = screen.HandleInput())
            return answer == 2 ? -1 : 0;
        screen.update();
        screen.draw(0, 0);
        FrontLoop_EndPass();
    }
}

// A shop screen's whole run: its fonts loaded, the screen made and run, and
// everything put back. -1 for a back-out, else 0.
template <class Screen>
int Shop_Main(const char* const* fonts, int fontCount)
{
    const int32_t sky = FrontLoop_Begin();
    for (int i = 0; i < fontCount; i++)
        FontManager::LoadFont(fonts[i]);
    auto* screen = new Screen;
    const int result = Shop_RunScreen(*screen);
    FrontLoop_End(sky);
    delete screen;
    for (int i = 0; i < fontCount; i++)
        FontManager::UnloadFont(fonts[i]);
    return result;
}

// The front-end camera looking down +z from (0, y, z), with the menus' fog.
void Shop_SetUpCamera(int y, int z);
// The 3D view's depth range and the light of a skater turning in a menu.
void Shop_SetUpPreviewLight(SViewport& viewport, SLight& light);
// A copy of a screen font (loaded if it is not) in the shop screens' look:
// the given horizontal alignment, bottom-aligned, grey, full scale.
Font Shop_ScreenFont(const char* name, int hAlign);

// The current skater turning in the right half of the screen.
class ShopPreview {
public:
    ShopPreview();
    ~ShopPreview();
    ShopPreview(const ShopPreview&) = delete;
    ShopPreview& operator=(const ShopPreview&) = delete;
    // The behaviour step; L1 held turns it one way, R1 the other.
    void update();
    void draw();

    int mAnimRegion = -1;
    int mModelRegion = -1;
    CSuper* mpModel = nullptr;
    CustomSkater* mpCustom = nullptr;
    SViewport mViewport{};
    SLight mLight{};
};

// The four fonts of the stat editor and the trick selection: the title
// (centred), "r7skata2.fnt", the prompts and the menu font.
struct ShopFonts {
    ShopFonts();
    Font title, skata, prompt, menu;
};

// The name, the skater window and the four prompts of both screens.
void StatEdit_AddCommonElements(ScreenElementList* list, ShopFonts& fonts);

constexpr int kStatRows = 10;

class StatEditScreen : public ScreenElementList {
public:
    StatEditScreen();
    ~StatEditScreen() override;
    StatEditScreen(const StatEditScreen&) = delete;
    StatEditScreen& operator=(const StatEditScreen&) = delete;

    // 0 go on, 1 accepted, 2 backed out.
    int HandleInput();
    void update() override;
    void draw(int x, int y) override;

    ShopFonts mFonts;
    Sprite2* mpBackground = nullptr;
    ScrollingMenu* mpMenu = nullptr;
    MenuItem* mpItems[96] = {};
    TextMenuProperties* mpProperties[3] = {};
    Sprite2* mpDots = nullptr;
    Sprite2* mpLeftArrow = nullptr;
    Sprite2* mpRightArrow = nullptr;
    StatsPanel* mpPanel = nullptr;
    YesNoDialog* mpDialog = nullptr;
    ShopPreview mPreview;
};

void StatEdit_RelocatableModuleInit(reloc_mod* module);
void StatEdit_RelocatableModuleClear();
// Runs the screen; stores 0 (accepted) or -1 (backed out) in `*out`.
void StatEdit_DoStatEdit(const unsigned* in, unsigned* out);
int StatEdit_Main();
