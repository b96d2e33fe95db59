// The skater select screen of the front end: one skater at a time with name,
// face, stat dots, icons, a scrolling biography and a turning 3D preview;
// accept opens a small menu whose "continue" goes on to the level select.
#pragma once

#include "base/reloc.h"
#include "game/front/playerspool.h"
#include "render/font.h"
#include "render/m3ddefs.h"
#include "render/screenelement.h"

class CSuper;
class CustomSkater;
class D3DSprite;
class MedalPanel;
class ScrollingMenu;
class TextMenuProperties;
class MenuItem;

constexpr int kBioMaxLines = 16;
constexpr int kSkaterIcons = 8; // seven pictures and, last, the "Loading..." text

// The biography of the current skater, scrolled inside its window.
class BioWindow : public ScreenElementList {
public:
    BioWindow(Font* font, int homeX, int homeY, int startX, int startY);
    ~BioWindow() override;
    void update() override;
    void draw(int x, int y) override;
    void ScrollDown();
    void ScrollUp();

    int mScrollRange = 0;
    TextScreenElement* mpLines[kBioMaxLines] = {};
    int mLineCount = 0;
    Font* mpFont = nullptr;
    int mSkaterShown = -1;
    SpriteScreenElement* mpMarker = nullptr;

private:
    void Rebuild(int skater);
};

// Ten stat bars of the current skater: each point shows 12 pixels of the strip.
class StatDotsElement : public ScreenElementList {
public:
    StatDotsElement(int homeX, int homeY);
    ~StatDotsElement() override;
    void update() override;
    void draw(int x, int y) override;

    SpriteScreenElement* mpDots = nullptr; // owned, not a child
};

// "player N" / "choose skater" in multi-player selection.
class ChoosePlayerLabel : public ScreenElementList {
public:
    ChoosePlayerLabel(Font* font, int homeX, int homeY, int startX, int startY);
    ~ChoosePlayerLabel() override;
    void update() override;

    TextScreenElement* mpPlayer = nullptr;
};

// The skater menu: only "continue" can be chosen.
class SkaterMenuElement : public ScreenElementList {
public:
    SkaterMenuElement(Font* font, int gameType, int homeX, int homeY);
    ~SkaterMenuElement() override;
    void draw(int x, int y) override;

    ScrollingMenu* mpMenu = nullptr;
    MenuItem* mpItems[96] = {};
    TextMenuProperties* mpProperties = nullptr;
    int mSelected = 0;
};

// The skater chooser: the preview, face, icons and arrows, and the preloader.
class SkaterScreenElement : public ScreenElementList, public PlayerSpoolOwner {
public:
    SkaterScreenElement(bool largePreview, Font* font, int homeX, int homeY, int startX, int startY);
    ~SkaterScreenElement() override;
    void update() override;
    void draw(int x, int y) override;
    // Installs the current skater's model into the preview.
    void refresh() override;
    // Steps player 1 to the previous (-1) or next (1) selectable skater.
    static void CycleSkater(int step);
    static bool ArrowsShownAt(int blink, bool menuOpen);
    void UpdateLoading();
    void SetupModel();
    bool ArrowsShown() const;

    uint8_t mMenuOpen = 0;
    int mBlink = 0;
    ScreenElement* mpIcons[kSkaterIcons] = {};
    Font* mpFont = nullptr;
    int mLargePreview = 0;
    SpriteScreenElement* mpWindow = nullptr;
    SpriteScreenElement* mpArrows[2] = {};
    PlayerSpool mSpool;
    Sprite2* mpDefaultFace = nullptr;
    int mAnimRegion = -1;
    int mModelRegion = -1;
    CSuper* mpModel = nullptr;
    CustomSkater* mpCustom[1] = {};
    int mCustomTexturesPending = 1;
    SViewport mViewport{};
    SLight mLight{};
};

class PlaySelScreen : public ScreenElementList {
public:
    explicit PlaySelScreen(int gameType);
    ~PlaySelScreen() override;
    void update() override;
    void refresh() override;
    // 0 go on, 1 accepted, 2 backed out.
    int HandleInput();
    void drawScreen();

    int mState = 0;
    D3DSprite* mpBackground = nullptr;
    Font mPromptFont, mMainFont, mBioFont;
    int mMulti = 0;
    int mChooserCount = 2;
    int mGameType = 0;
    SkaterScreenElement* mpChooser = nullptr;
    MedalPanel* mpMedals = nullptr;
    BioWindow* mpBio = nullptr;
    ChoosePlayerLabel* mpChoose = nullptr;
    SkaterMenuElement* mpMenu = nullptr;
    TextScreenElement* mpName = nullptr;
};

// Whether the screen chooses for several players, and for how many.
bool PlaySel_IsMulti(int gameType);
int PlaySel_ChooserCount(int gameType);

void PlaySel_RelocatableModuleInit(reloc_mod* module);
void PlaySel_RelocatableModuleClear();
// Runs the screen for the game type `*in`; stores 0 (accepted) or -1 (backed
// out) in `*out`. The screen may set the shell's next screen itself.
void PlaySel_DoPlaySel(const unsigned* in, unsigned* out);
int PlaySel_Main(int gameType);
