// Screen elements the front-end screens build their panels from: a money
// counter, the medal panel with the current skater's career total, cash and
// contest medal, a button prompt, and a text that slides into place.
#pragma once

#include "render/screenelement.h"

class Font;

// Counts up or down to its amount, halving the distance each frame.
class MoneyElement : public ScreenElementList {
public:
    static constexpr int kMaxShown = 999999;
    MoneyElement(int value, Font* font, int homeX, int homeY);
    // Above kMaxShown counts to kMaxShown; a negative amount shows "$   ---".
    void SetValue(int value);
    void update() override;
    void draw(int x, int y) override;

    int mTarget = 0;
    int mShown = 0;
    TextScreenElement* mpText = nullptr; // the only child
    Font* mpFont = nullptr;
};

// The current skater's career total and cash over the window picture, and
// the medal of each contest level.
class MedalPanel : public ScreenElementList {
public:
    enum { kGold, kSilver, kBronze };
    MedalPanel(Font* font, int homeX, int homeY, int startX, int startY);
    ~MedalPanel() override;
    void update() override;
    void draw(int x, int y) override;

    MoneyElement* mpTotal = nullptr;
    MoneyElement* mpCash = nullptr;
    SpriteScreenElement* mpMedals[3] = {}; // not children: drawn per level
};

// A button picture with a label to its right.
class PromptScreenElement : public ScreenElementList {
public:
    PromptScreenElement(const char* bitmap, const char* text, Font* font, int homeX, int homeY, int startX, int startY);
    int width() override;
    void SetText(const char* text);

    TextScreenElement* mpLabel = nullptr;
};

// A text that closes the distance to home by >> 1 (fast) or >> 2 a frame.
class SlidingTextElement : public TextScreenElement {
public:
    SlidingTextElement(const char* text, Font* font, bool fast, int homeX, int homeY, int startX, int startY);
    void update() override;

    int mShift = 2;
};
