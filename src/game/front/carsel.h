// The career select: a list of five career actions (continue, new, load from
// the card, save to the card, randomize) in front of the skater select. No
// menu leads here; its entries exist for the screen table's shape.
#pragma once

#include "base/reloc.h"
#include "game/front/frontpre.h"
#include "game/front/menu.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class Sprite2;

constexpr int kCareerSelectItems = 5;

// Item ids, as the list carries them.
enum : int {
    CAREERSEL_NEW = 0,
    CAREERSEL_LOAD = 1,
    CAREERSEL_SAVE = 2,
    CAREERSEL_CONTINUE = 3,
    CAREERSEL_RANDOMIZE = 4,
};

class CareerSelectScreen : public ScreenElementList {
public:
    // The card screen's sub-modes.
    static constexpr int kCardNone = -1;
    static constexpr int kCardLoading = 1;
    static constexpr int kCardSaving = 2;

    CareerSelectScreen();
    ~CareerSelectScreen() override;
    CareerSelectScreen(const CareerSelectScreen&) = delete;
    CareerSelectScreen& operator=(const CareerSelectScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;

    // 0 go on, 1 accepted (or a career loaded from the card), 2 backed out.
    int HandleMenu();
    void InitEndProcess(int answer);
    int EndProcess();

    D3DSprite* background = nullptr;
    Font menuFont;
    Font promptFont;
    ListMenu* menu = nullptr;
    TextMenuProperties* properties = nullptr;
    MenuItem* items[kCareerSelectItems] = {};
    Sprite2* leftArrow = nullptr;
    Sprite2* rightArrow = nullptr;
    FrontPreLoader preloader;
    int cardMode = kCardNone;
    bool loadedFromCard = false;
    bool finishing = false;
};

void CareerSelect_RelocatableModuleInit(reloc_mod* module);
void CareerSelect_RelocatableModuleClear();
// Runs the screen; stores its result in `*out`.
void CareerSelect_DoCareerSelect(const unsigned* in, unsigned* out);
// -1 after backing out, else 0.
int CareerSelect_Main();
