// The level-select screen of the front end: the first two levels of the level
// table, one at a time, with their sliding name lines, a turning globe with
// its cross-hair, the level picture with its lock notice, the preview picture
// and the player's face and name (and, in career, the medal panel).
#pragma once

#include "base/reloc.h"
#include "render/font.h"
#include "render/m3ddefs.h"
#include "render/screenelement.h"
#include "world/objects/ob.h"

class D3DSprite;
class GoalWindow;
class MedalPanel;
class SlidingTextElement;
class Sprite2;
class VideoWindow;

// The screen's cursor: the level it shows, kept from one visit to the next.
struct SLevelSelState {
    int LevelSel_CurrentLevel = 0;
};
extern SLevelSelState gLevelSel;
extern int& LevelSel_CurrentLevel;

// The levels the screen turns through: the regular level and the edited park.
constexpr int kLevelSelLevels = 2;

// The face and name of one player's skater; player 2's has a badge.
class VersusPanel : public ScreenElementList {
public:
    static constexpr int kNameSize = 20;
    VersusPanel(int player, int homeX, int homeY, int startX, int startY);
    ~VersusPanel() override;

    SpriteScreenElement* mpFace = nullptr;
    TextScreenElement* mpFirstName = nullptr;
    TextScreenElement* mpLastName = nullptr;
    char mFirstName[kNameSize] = {};
    char mLastName[kNameSize] = {};
    Font mFont;
};

// The turning globe: it eases toward the shown level's angle the short way
// round, and its cross-hair toward the level's offset.
class GlobeElement : public ScreenElement {
public:
    GlobeElement(int homeX, int homeY, int startX, int startY);
    ~GlobeElement() override;
    void update() override;
    void draw(int x, int y) override;
    void layout(Font* font) override;
    void setLevel(int level);

    CItem mGlobe;
    int mRegion = -1;
    Sprite2* mpCrossHair = nullptr;
    int mCrossHairOffset = 0, mTargetCrossHairOffset = 0;
    int mAngle = 0, mTargetAngle = 0;
    SViewport mViewport{};
};

// The level's two name lines at the top: on a change both slide off, the
// texts change, and they slide back in side by side.
class LevelTitlePanel : public ScreenElementList {
public:
    enum Phase { kSwap = 0, kIdle = 1, kSlidingOut = 2 };
    static constexpr int kGap = 20;
    static constexpr int kLine1Away = -262, kLine2Away = 522;

    LevelTitlePanel(int homeX, int homeY, int startX, int startY);
    ~LevelTitlePanel() override;
    void update() override;
    void setLevel(int level);

    SlidingTextElement* mpLine1 = nullptr;
    SlidingTextElement* mpLine2 = nullptr;
    Font mFonts[2];
    int mHomeXAtStart = 0;
    int mShownLevel = 0, mPendingLevel = 0;
    int mPhase = kIdle;
};

class LevelSelectScreen : public ScreenElementList {
public:
    LevelSelectScreen();
    ~LevelSelectScreen() override;
    void update() override;
    void refresh() override {}
    // True when the screen has ended: the level accepted, or -1 backed out.
    bool isDone(int* out);
    // Steps the shown level by -1 or +1, round the two levels.
    void changeLevel(int step);
    // The elements, then the background behind them.
    void drawScreen();

    LevelTitlePanel* mpTitle = nullptr;
    GlobeElement* mpGlobe = nullptr;
    VideoWindow* mpVideo = nullptr;
    GoalWindow* mpGoals = nullptr;
    D3DSprite* mpBackground = nullptr;
    Font mFont;
    ScreenElementLayoutEditor* mpLayoutEditor = nullptr;
    MedalPanel* mpMedals = nullptr; // career only
    VersusPanel* mpVersus = nullptr;
};

void LevelSel_RelocatableModuleInit(reloc_mod* module);
void LevelSel_RelocatableModuleClear();
// Runs the screen; stores the chosen level, or -1 when backed out, in `*out`.
void LevelSel_DoLevelSel(const unsigned* in, unsigned* out);
// The chosen level (0 or 1), or -1 when the player backed out.
int LevelSel_Main();
