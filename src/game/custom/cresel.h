// The custom skater select: a small menu in front of the skater editor that
// starts a new custom skater, keeps the current one, loads one from a memory
// card or rolls a random one.
#pragma once

#include "base/reloc.h"
#include "game/front/menuitem.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class ListMenu;
class Sprite2;

constexpr int kSkaterSelectItems = 4;

class CustomSkaterSelectScreen : public ScreenElementList {
public:
    CustomSkaterSelectScreen();
    ~CustomSkaterSelectScreen() override;
    CustomSkaterSelectScreen(const CustomSkaterSelectScreen&) = delete;
    CustomSkaterSelectScreen& operator=(const CustomSkaterSelectScreen&) = delete;

    // Pad 1, once per pass before the update: 0 go on, 1 the custom records
    // are ready for the editor, 2 backed out.
    int HandleInput();
    void update() override;
    void draw(int x, int y) override;

    static constexpr int kMenuMode = -1;
    static constexpr int kLoadMode = 0;

    Font mTextFont;
    Font mPromptFont;
    D3DSprite* mpBackground = nullptr;
    ListMenu* mpMenu = nullptr;
    TextMenuProperties* mpProperties = nullptr;
    TextMenuItem* mpItems[kSkaterSelectItems] = {};
    Sprite2* mpLeftArrow = nullptr;
    Sprite2* mpRightArrow = nullptr;
    int mMode = kMenuMode;
};

void SkaterSelect_RelocatableModuleInit(reloc_mod* module);
void SkaterSelect_RelocatableModuleClear();
// Runs the screen and stores its result in `*out`; the input is not read.
void SkaterSelect_DoSkaterSelect(const unsigned* in, unsigned* out);
// 0 when an entry was chosen (go on to the editor), -1 when backed out.
int SkaterSelect_Main();
