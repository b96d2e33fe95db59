// The in-game menus' vertical lists of text lines drawn with the message
// font over the stopped level (the selected line grows and turns gold, up and
// down move the selection with auto-repeat), and the button prompts drawn at
// the bottom of the in-game screens.
#pragma once

#include <cstdint>

#include "base/cclass.h"

constexpr int kFrontMenuEntries = 15;

struct SFrontMenuEntry {
    const char* text; // the owner's, not copied
    int16_t currentScale;
    int16_t targetScale;
    int16_t selectedScale;
    int16_t unselectedScale;
    uint8_t shown;
    uint8_t selectedRGB[3];
    uint8_t unselectedRGB[3];
};

class FrontMenu : public CClass {
public:
    FrontMenu(int x, int top, int justify, int selectedScale, int unselectedScale, int pitch);

    // Appends a shown entry; a menu holds at most 15.
    void Add(const char* text);
    // The first entry whose text matches, letter case aside; 0 when none does.
    int Find(const char* text);
    void Enable(const char* text);
    // A hidden entry is not drawn, takes no room and cannot be selected.
    void Disable(const char* text);
    bool IsShown(const char* text);
    bool IsCurrent(const char* text);
    const char* GetCurrentText();
    // Selects at once, without growing or shrinking.
    void Select(int index);
    // Places the shown entries symmetrically about y 120.
    void Centre();
    // Navigation and the scales' animation, once a frame.
    void Update();
    void Draw();

    uint8_t mJustify;
    uint8_t mSelection;
    uint8_t mCount;
    int32_t mX;
    int32_t mTop;
    int32_t mPitch;
    SFrontMenuEntry mEntries[kFrontMenuEntries];

private:
    // One move of the selection to the next shown entry up (-1) or down (+1).
    void Step(int direction);
};

// The prompts: a pad button icon with its word beside it.
void Front_DrawButtonPrompt(const char* text);
void Front_DrawSelectPrompt();
void Front_DrawBackPrompt();
void Front_DrawMenuPrompts();

// Tests: the menus' shared repeat counter as at program start.
void FrontMenu_ResetForTest();
