// The skater editor screen of create-a-skater: personal data, appearance and
// stats of the custom skater, each on its own page, with the assembled skater
// turning on the right half of the screen. Every change is rebuilt and
// recoloured at once; the skater's texture files arrive in the background.
#pragma once

#include "base/reloc.h"
#include "game/custom/createcolor.h"
#include "game/custom/cretexset.h"
#include "render/font.h"
#include "render/m3ddefs.h"
#include "render/screenelement.h"

class ColorMenuItem;
class CSuper;
class CustomSkater;
class MenuItem;
class NameControl;
class ScrollingMenu;
class Sprite2;
class StatsPanel;
class TextMenuProperties;
class YesNoDialog;
struct SCustomSkaterRecord;

// The editor's state as the shell sets it: edit one page only.
struct SSkaterEditorState {
    int SkaterEditor_SinglePage = 0;
};
extern SSkaterEditorState gSkaterEditor;
extern int& SkaterEditor_SinglePage;

enum : int { CREATE_EDITPERSONALINFO = 0, CREATE_EDITAPPEARANCE = 1, CREATE_EDITSTATS = 2 };

// The colour choices of the cap, shirt, sleeve and pants items; entry 0 is no
// colour.
constexpr int kEditorColours = 36;
extern const HSV_VALUE kEditorColourTable[kEditorColours];

constexpr int kEditorItems = 16;
constexpr int kEditorFonts = 4;

// Menu item ids of the three pages.
enum : int {
    kEditLogo = 1,
    kEditShins = 2,
    kEditShoes = 3,
    kEditCapColour = 4,
    kEditShirtColour = 5,
    kEditSleeveColour = 6,
    kEditPantsColour = 7,
    kEditHead = 8,
    kEditTorso = 9,
    kEditLegs = 10,
    kEditSkin = 11,
    kEditName = 12,
    kEditHometown = 13,
    kEditAge = 14,
    kEditStyle = 15,
    kEditStance = 16,
    kEditWeight = 17,
    kEditMusic = 18,
    kEditContinue = -1,
    kEditBlankRow = -2,
};

// The label of a music value ("Top 40" for any value past the three genres).
const char* SkaterEditor_MusicLabel(int music);
// The weight in pounds as the personal page shows it.
int SkaterEditor_Pounds(int weight);

class SkaterEditorScreen : public ScreenElementList {
public:
    SkaterEditorScreen(int firstPage, int singlePage);
    ~SkaterEditorScreen() override;
    SkaterEditorScreen(const SkaterEditorScreen&) = delete;
    SkaterEditorScreen& operator=(const SkaterEditorScreen&) = delete;

    // Before the update, every pass: 0 stay, 1 accepted, 2 backed out.
    int HandleInput();
    void update() override;
    void draw(int x, int y) override;
    // The new page's menu in place of the old one (name entry and dialog
    // closed); the title slides in again.
    void SetPage(int page);

    // Each colour item's choice put on its texpart, its swatch set against
    // the part's colour; which items can be chosen follows the sets worn.
    void ApplyColourItems();
    // The four colour items' entries into the skater.
    void StoreColourIndices();
    SCustomSkaterRecord* Record();
    ColorMenuItem* ColourItem(int id);
    MenuItem* Item(int id);

    Font mFonts[kEditorFonts]; // "r7font1.fnt", "r7skata2.fnt", "r7font2.fnt", "r7menu1.fnt"
    int mPage = CREATE_EDITPERSONALINFO;
    int mSinglePage = 0;
    ScrollingMenu* mpMenu = nullptr;
    TextMenuProperties* mpProperties[3] = {};
    MenuItem* mpItems[kEditorItems] = {};
    int mItemCount = 0;
    CustomSkater* mpSkater = nullptr;
    CSuper* mpBody = nullptr;
    SLight mLight{};
    int mAnimRegion = -1;
    CRETEX_ID mSetIds[7] = {}; // head, torso family root, torso, -, legs, shins, shoes
    CRETEX_ID mHeadRoot = -1;
    int mSkinTone = 0;
    SViewport mViewport{};

    TextScreenElement* mpName = nullptr;
    SpriteScreenElement* mpStyleIcons[3] = {};
    SpriteScreenElement* mpStanceIcons[2] = {};
    SpriteScreenElement* mpTitle = nullptr;
    StatsPanel* mpPanel = nullptr;
    ScreenElementLayoutEditor* mpLayout = nullptr;
    Sprite2* mpDots = nullptr;
    Sprite2* mpLeftArrow = nullptr;
    Sprite2* mpRightArrow = nullptr;
    Sprite2* mpBackground = nullptr;
    NameControl* mpNameEntry = nullptr;
    int mNameEntryField = kEditName;
    YesNoDialog* mpDialog = nullptr;

private:
    void buildMenu();
    void deleteMenu();
    void personalInput();
    void appearanceInput();
    void statsInput();
    void stepAppearance(int id, int direction);
    void drawView();
    void drawPersonal();
    void drawAppearance();
    void drawSeparators(bool (*wanted)(const MenuItem* item, int row));
    CreateTextureSetDatabase* sets();
    SCreateTextureSet* set(int slot);
};

// The editor's whole run from the first page; the shell's single-page flag
// says whether only that page is edited. 0 accepted, -1 backed out.
int SkaterEditor_Main(int firstPage, int singlePage);
// Runs the editor from the first page `*in` with the shell's single-page
// flag; stores 0 (accepted) or -1 (backed out) in `*out`.
void SkaterEditor_DoSkaterEditor(const unsigned* in, unsigned* out);
void SkaterEditor_RelocatableModuleInit(reloc_mod* module);
void SkaterEditor_RelocatableModuleClear();
// A module that only proves the module loader ran its entry: it logs one line.
void SkaterEditorTest_RelocatableModuleInit(reloc_mod* module);
void SkaterEditorTest_DoTest(const unsigned* in, unsigned* out);
