/*
 * Runs the screen on which pad 0 edits ten stats beside a 3D preview of the current skater, and
 * defines the camera, light, font and button helpers it is built from. StatEdit_DoStatEdit enters
 * through StatEdit_Main, which hands StatEditScreen to the Shop_Main loop. The menu rows start
 * from the saved progress, and the stats panel tracks what was changed. Leaving with changes asks
 * for confirmation first, while backing out reverts them.
 */
#include "game/front/statedit.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "base/sfx.h"
#include "game/career.h"
#include "game/custom/createui.h"
#include "game/custom/customskater.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/d3dinit.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/spool.h"

namespace {

constexpr int kTurnStep = 60;
constexpr int kMaxPartNames = 32;

constexpr const char* kTitleFontName = "r7font1.fnt";
constexpr const char* kPromptFontName = "r7font2.fnt";
constexpr const char* kMenuFontName = "r7menu1.fnt";
constexpr const char* kSkataFontName = "r7skata2.fnt";
constexpr const char* kAnimFile = "anims_fe";

// The part orders of a professional skater's model against the animations'.
void ApplyPartOrder(CSuper* model, const char* modelName)
{
    // Both name lists are limited to kMaxPartNames entries. The loaded texts are freed only after
    // CalculateAnimOrder has read the lists, so names that point into them are still valid there.
    char* animNames[kMaxPartNames] = {};
    char* modelNames[kMaxPartNames] = {};
    int animCount = 0, modelCount = 0;
    char* animText = Spool_LoadPSH("rq7anim", animNames, nullptr, &animCount, kMaxPartNames);
    char* modelText = Spool_LoadPSH(modelName, modelNames, nullptr, &modelCount, kMaxPartNames);
    model->CalculateAnimOrder(animNames, animCount, modelNames, modelCount);
    if (animText != nullptr)
        Mem_Delete(animText);
    if (modelText != nullptr)
        Mem_Delete(modelText);
}

void SetColour(int (&c)[3], int r, int g, int b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

struct StatRow {
    int id;
    const char* label;
};
constexpr StatRow kStatRowsTable[kStatRows] = {{0, "air"},     {1, "hang time"}, {2, "ollie"},  {3, "speed"},
                                               {4, "spin"},    {5, "landing"},   {6, "switch"}, {7, "rail bal"},
                                               {8, "lip bal"}, {9, "manuals"}};

} // namespace

void Shop_Sound(int id) { SFX_PlayX(id, 8192, 0); }

// Reports a press once: the flag is cleared on reading, so a later check in the same frame doesn't
// act on it again.
bool Shop_Take(SButton& button)
{
    if (!button.Triggered)
        return false;
    button.Triggered = 0;
    return true;
}

void Shop_SetUpCamera(int y, int z)
{
    SCamera* camera = &PlayerCamera[0];
    ZKSTUB_IdentityMatrix(&camera->CameraMatrix);
    VECTOR t{0, y, z, 0};
    TransMatrix(&camera->CameraMatrix, &t);
    // The renderer places models relative to the camera's position.
    camera->PosX = t.vx;
    camera->PosY = t.vy;
    camera->PosZ = t.vz;
    M3d_SetFog(10, 6000, 2048);
    M3d_Init();
}

// ---------------------------------------------------------------------------
// The preview.

Font Shop_ScreenFont(const char* name, int hAlign)
{
    // Works on a copy, so the alignment, colour and scale set here leave the loaded font as it
    // was.
    Font f = FrontLoop_CopyOfFont(name);
    f.mHAlign = hAlign;
    f.mVAlign = 3;
    f.setRGB(128, 128, 128);
    f.mScale = 4096;
    return f;
}

void Shop_SetUpPreviewLight(SViewport& viewport, SLight& light)
{
    viewport.Near = 10;
    viewport.Far = 30000;
    viewport.Projection = 1706;
    const int16_t direction[3][3] = {{0, 4096, 0}, {0, -4096, 0}, {0, 0, 4096}};
    // Copies 18 bytes, so LightMatrix has to stay three rows of three 16-bit values.
    std::memcpy(light.LightMatrix, direction, sizeof direction);
    for (auto& row : light.ColourMatrix) {
        row[0] = 640;
        row[1] = 2944;
        row[2] = 320;
    }
    light.BackR = light.BackG = light.BackB = 2176;
}

ShopPreview::ShopPreview()
{
    Shop_SetUpPreviewLight(mViewport, mLight);

    // The animations come first because both the custom skater and the professional model are
    // loaded against this region.
    mAnimRegion = Spool_LoadSkaterPSX(kAnimFile, 0);
    TimeScale = 256;
    Shop_SetUpCamera(-65, -288);
    mpModel = new CSuper;
    mpModel->mpLight = &mLight;
    mpModel->mPos = CVector();
    const int skater = Player_GetSkater(-1);
    if (skater == kCustomSkaterId) {
        mpCustom = CustomSkater_Create(mAnimRegion, 0);
        // Only borrowed: the region belongs to mpCustom, which matters when the preview is
        // destroyed.
        mModelRegion = mpCustom != nullptr ? mpCustom->GetRegion() : -1;
    } else {
        const char* name = Player_SkaterModelName(skater, PlayerSelectRecords[0][2]);
        mModelRegion = Spool_LoadModelWithAnims(name, mAnimRegion);
        if (name != nullptr) {
            mpModel->InitItem(name);
            ApplyPartOrder(mpModel, name);
        }
    }
    // A negative region means no model was loaded; nothing is bound then, and draw() skips the
    // model.
    if (mModelRegion >= 0)
        mpModel->BindFile(uint8_t(mModelRegion), mpModel->mModel);
    mpModel->SetAnimSpeed(0x10000);
    mpModel->CycleAnim(0, 1);
}

ShopPreview::~ShopPreview()
{
    ASSERT_HERE(mAnimRegion >= 0, "No anim region");
    if (mAnimRegion >= 0)
        ClearRegion(mAnimRegion, 1, 0);
    // With a custom skater, mModelRegion is the region mpCustom releases, so clearing it here as
    // well would free it twice. Only a region loaded by the constructor itself is cleared in the
    // other branch.
    if (mpCustom != nullptr) {
        // Its own destructor frees its model and region.
        delete mpCustom;
        mpCustom = nullptr;
    } else {
        ASSERT_HERE(Player_GetSkater(-1) != kCustomSkaterId, "No custom skater\n");
        if (mModelRegion >= 0)
            ClearRegion(mModelRegion, 1, 0);
    }
    delete mpModel;
}

void ShopPreview::update()
{
    // The model is stepped on each update, whether or not it is being turned. L1 and R1 are read
    // as held buttons, so the turn goes on for as long as one is down, and holding both cancels
    // out.
    mpModel->InterleaveAI();
    if (Pad[0].L1.IsDown)
        mpModel->mAngles.vy = int16_t(mpModel->mAngles.vy + kTurnStep);
    if (Pad[0].R1.IsDown)
        mpModel->mAngles.vy = int16_t(mpModel->mAngles.vy - kTurnStep);
}

void ShopPreview::draw()
{
    // Besides a failed load, this catches a region whose file is no longer there.
    if (mModelRegion < 0 || PSXRegions[mModelRegion].pFile == nullptr)
        return;
    // The preview fills the right half of the screen, worked out afresh at each draw so that it
    // follows the current screen size: a width of 640 gives 320 to 640. The bottom scales
    // SCREENHEIGHT from 240 lines to the real height.
    mViewport.Left = uint16_t(ScreenWidth / 2);
    mViewport.Top = 0;
    mViewport.Right = uint16_t(ScreenWidth);
    mViewport.Bottom = uint16_t(SCREENHEIGHT * ScreenHeight / 240);
    mViewport.Projection = 1706;
    // Setup has to come before the transform and the render, and the cleanup after them closes the
    // pass.
    M3d_RenderSetup(&PlayerCamera[0], &mViewport, pDoubleBuffer != nullptr ? pDoubleBuffer->OT3D : nullptr);
    M3d_BuildTransform(mpModel);
    M3d_Render(mpModel);
    M3d_RenderCleanup();
}

ShopFonts::ShopFonts()
    : title(Shop_ScreenFont(kTitleFontName, 1)), skata(Shop_ScreenFont(kSkataFontName, 0)),
      prompt(Shop_ScreenFont(kPromptFontName, 0)), menu(Shop_ScreenFont(kMenuFontName, 0))
{}

void StatEdit_AddCommonElements(ScreenElementList* list, ShopFonts& fonts)
{
    const int skater = Player_GetSkater(-1);
    const char* name = Player_SkaterInfo(skater).DisplayName;
    // The text elements get pointers into `fonts`, not copies, so pass a ShopFonts that lives as
    // long as the list. The name has equal home and start positions, while the sprite below starts
    // off the left edge at x -256.
    list->addItem(new TextScreenElement(name != nullptr ? name : "", &fonts.title, 170, 35, 170, 35));
    list->addItem(new SpriteScreenElement("r7crskw1.bmp", 32, 42, -256, 42, 0, 0));
    // The prompts' starting height, 20 lines below the screen; their home is y 220.
    const int below = SCREENHEIGHT + 20;
    struct PromptDef {
        const char* bitmap;
        const char* text;
        int x;
    };
    constexpr PromptDef prompts[4] = {{"r7prmpt5.bmp", "select", 63},
                                      {"r7prmpt4.bmp", "change", 158},
                                      {"r7prmpt1.bmp", "accept", 276},
                                      {"r7prmpt2.bmp", "back", 382}};
    for (const PromptDef& p : prompts)
        list->addItem(new PromptScreenElement(p.bitmap, p.text, &fonts.prompt, p.x, 220, p.x, below));
}

// ---------------------------------------------------------------------------
// The screen.

StatEditScreen::StatEditScreen() : ScreenElementList(0, 0, 0, 0)
{
    mpDots = new Sprite2(const_cast<char*>("r7dots.bmp"), 1, 64, 64);
    mpLeftArrow = new Sprite2(const_cast<char*>("r7arrow6.bmp"), 1, 64, 64);
    mpRightArrow = new Sprite2(const_cast<char*>("r7arrow7.bmp"), 1, 64, 64);
    mpBackground = new Sprite2(const_cast<char*>("r7bgd4.bmp"), 1, 64, 64);

    mpMenu = new ScrollingMenu(42, 47, 239, 150, 0, 3, 6, 1);
    for (TextMenuProperties*& p : mpProperties)
        p = new TextMenuProperties;
    mpProperties[0]->font = mFonts.title;
    mpProperties[0]->font.mHAlign = 0;
    SetColour(mpProperties[0]->normalColour, 128, 128, 128);
    mpProperties[0]->highlightedScale = mpProperties[0]->normalScale = 4096;
    mpProperties[1]->font = mFonts.menu;
    mpProperties[1]->font.mHAlign = 2;
    SetColour(mpProperties[1]->highlightedColour, 255, 96, 32);
    // About 1.2 times the 4096 that Shop_ScreenFont sets, so the highlighted row stands out by
    // size as well as colour.
    mpProperties[1]->highlightedScale = 4900;
    mpProperties[2]->font = mFonts.skata;
    mpProperties[2]->font.mHAlign = 1;
    SetColour(mpProperties[2]->highlightedColour, 255, 96, 32);
    mpProperties[2]->highlightedScale = 4900;

    const SCharacterProgress* progress = StatsPanel_Progress();
    for (int i = 0; i < kStatRows; i++) {
        // The value is read by row index while the id and label come from the table, so the
        // table's order must match that of Stats. Row 3, for example, is "speed" and shows
        // Stats[3]. Without progress, the rows start at 0.
        const int value = progress != nullptr ? progress->Stats[i] : 0;
        auto* item = new StatMenuItem(kStatRowsTable[i].id, kStatRowsTable[i].label, mpProperties[1], mpDots, value,
                                      mpLeftArrow, mpRightArrow);
        item->selectable = true;
        mpItems[i] = item;
        mpMenu->addItem(item);
    }
    // The id -1 lies outside the stat ids 0 to 9; HandleInput recognises "continue" by it.
    auto* cont = new TextMenuItem(-1, "         continue", mpProperties[2]);
    cont->selectable = true;
    mpItems[kStatRows] = cont;
    mpMenu->addItem(cont);
    // Has to run before the loop below, which keeps the arranged x but replaces y. The stat rows
    // stand 13 apart, from 47 down to 164, and "continue" lands at 60 + 130 = 190, leaving one
    // row's gap, and 60 further right.
    mpMenu->arrange();
    for (int i = 0; i <= kStatRows; i++) {
        MenuItem* item = mpItems[i];
        if (i < kStatRows)
            item->setPosition(item->x, 47 + 13 * i);
        else
            item->setPosition(item->x + 60, 60 + 13 * i);
    }

    StatEdit_AddCommonElements(this, mFonts);
    mpPanel = new StatsPanel(&mFonts.menu, &mFonts.prompt, 301, 161, 301, 161);
    addItem(mpPanel);
}

StatEditScreen::~StatEditScreen()
{
    // Deletes what was never added to this list; mpPanel was added, so it is not deleted here. The
    // items go before their menu, and the properties and sprites they were given go after them.
    delete mpBackground;
    for (MenuItem*& item : mpItems) {
        delete item;
        item = nullptr;
    }
    delete mpMenu;
    for (TextMenuProperties*& p : mpProperties) {
        delete p;
        p = nullptr;
    }
    delete mpDialog;
    delete mpDots;
    delete mpLeftArrow;
    delete mpRightArrow;
}

// Returns 0 to go on, 1 when accepted and 2 when backed out. An open dialog takes all the input:
// its answer 1 accepts the screen, and 2 closes the dialog and returns to the menu.
int StatEditScreen::HandleInput()
{
    SControl& pad = Pad[0];
    if (pad.Up.Triggered || pad.Down.Triggered)
        Shop_Sound(kMenuSoundMove);
    if (mpDialog != nullptr) {
        const int answer = mpDialog->HandleInput(Menu_GetPadDirection(0));
        if (answer == 1)
            return 1;
        if (answer == 2) {
            delete mpDialog;
            mpDialog = nullptr;
        }
        return 0;
    }
    if (Shop_Take(pad.Cross)) {
        Shop_Sound(kMenuSoundAccept);
        // On "continue", unchanged stats leave at once and changed ones open the confirmation. On
        // a stat row the press is passed to the menu instead.
        if (mpMenu->getHighlighted() == -1) {
            if (!mpPanel->HasChanges())
                return 1;
            mpDialog = new YesNoDialog(&mFonts.title, mpPanel->GetConfirmText(), 256, 120);
        } else {
            mpMenu->input(3);
        }
    }
    if (Shop_Take(pad.Triangle)) {
        Shop_Sound(kMenuSoundBack);
        // Reverts before leaving, so edits made on this screen are dropped when the player backs
        // out.
        mpPanel->RevertChanges();
        return 2;
    }
    return 0;
}

void StatEditScreen::update()
{
    // The preview keeps moving while a dialog is open, but the menu and panel stand still, so no
    // stat can change under the question being asked.
    mPreview.update();
    if (mpDialog == nullptr) {
        if (Pad[0].Left.Triggered || Pad[0].Right.Triggered)
            Shop_Sound(kMenuSoundMove);
        mpMenu->input(Menu_GetPadDirection(0));
        mpMenu->update();
        // Comes after the menu's input and update, so the panel shows this frame's change and not
        // the last one's.
        mpPanel->refresh();
    } else {
        mpDialog->Update();
    }
    ScreenElementList::update();
}

void StatEditScreen::draw(int x, int y)
{
    mPreview.draw();
    if (mpDialog != nullptr)
        mpDialog->Draw();
    for (int i = 0; i <= kStatRows; i++) {
        const MenuItem* item = mpItems[i];
        ASSERT_HERE(item != nullptr, "No menu item");
        // A thin rule two lines below each entry, "continue" included, taken from the item's
        // current position so that it moves with the item.
        if (item != nullptr)
            Draw_Rect(item->x, item->y + item->height + 2, 224, 1, 64, 64, 128);
    }
    mpMenu->draw();
    ScreenElementList::draw(x + getX(), y + getY());
    // The background comes after everything else in the draw order; keep it last when adding
    // elements.
    if (mpBackground != nullptr)
        mpBackground->draw(0, 0, 1);
}

int StatEdit_Main()
{
    // The same four fonts that ShopFonts copies; a font added there has to be listed here too, and
    // the count passed below raised.
    static constexpr const char* kFonts[4] = {kTitleFontName, kPromptFontName, kMenuFontName, kSkataFontName};
    return Shop_Main<StatEditScreen>(kFonts, 4);
}

void StatEdit_RelocatableModuleInit(reloc_mod* module)
{
    // Registers the module's clear and entry functions; the screen itself runs only when
    // StatEdit_DoStatEdit is called.
    FrontLoop_InitModule(module, StatEdit_RelocatableModuleClear, StatEdit_DoStatEdit);
}

void StatEdit_RelocatableModuleClear() {}

void StatEdit_DoStatEdit(const unsigned*, unsigned* out)
{
    const int result = StatEdit_Main();
    // The input argument is ignored, and a caller that doesn't need the result may pass null.
    if (out != nullptr)
        *out = unsigned(result);
}
