// The multiplayer mode select: one centred menu of the two-player modes under
// two headings. Accepting a mode sets the game type to the mode's and preloads
// the skater select's archive; backing out sets PRACTICE. Only "trick attack"
// can be chosen; the other modes are listed unselectable.
#pragma once

#include "base/reloc.h"
#include "game/front/frontpre.h"
#include "game/front/menu.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class Sprite2;

constexpr int kMultiSelEntries = 7;
constexpr int kMultiSelSlots = 10;

class MultiSelScreen : public ScreenElementList {
public:
    MultiSelScreen();
    ~MultiSelScreen() override;
    MultiSelScreen(const MultiSelScreen&) = delete;
    MultiSelScreen& operator=(const MultiSelScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;

    // 0 nothing, 1 accepted, 2 backed out (pad 1).
    int HandleMenu();
    void InitEndProcess(int action);
    bool EndProcess();
    int getSelection();

    D3DSprite* background = nullptr;
    Font screenFont;
    ListMenu* menu = nullptr;
    TextMenuProperties* modeStyle = nullptr;
    TextMenuProperties* headingStyle = nullptr;
    MenuItem* entries[kMultiSelSlots] = {};
    Sprite2* leftArrow = nullptr;
    Sprite2* rightArrow = nullptr;
    FrontPreLoader preloader;
    bool ending = false;
};

void MultiSel_RelocatableModuleInit(reloc_mod* module);
void MultiSel_RelocatableModuleClear();
// Runs the screen; stores 0 (accepted) or -1 (backed out) in `*out`.
void MultiSel_DoMultiSel(const unsigned* in, unsigned* out);
// 0 when a mode was accepted, -1 when backed out; either way the new game type
// is in FrontEnd2_MultiGameType.
int MultiSel_Main();
