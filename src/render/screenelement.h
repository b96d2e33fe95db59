// Screen elements: trees of small objects that slide to a home position in
// the 512 by 240 design space and draw relative to their parent; the on-screen
// layout editor; and the debug screen grabs.
#pragma once

#include <cstdint>

#include "base/cclass.h"

class Font;
class Sprite2;

class ScreenElement : public CClass {
public:
    ScreenElement(int homeX, int homeY, int startX, int startY);
    ~ScreenElement() override = default;

    virtual void update();
    virtual void draw(int x, int y) = 0;
    virtual int width();
    virtual void refresh() {}
    virtual void layout(Font* font);
    virtual ScreenElement* next(ScreenElement* current, int* found);
    virtual ScreenElement* prev(ScreenElement* current, int* found);

    void snapToHomeX() { mX = mHomeX; }
    void snapToHomeY() { mY = mHomeY; }
    int getX() const { return mX; }
    int getY() const { return mY; }

    int mHomeX = 0;
    int mHomeY = 0;
    int mFarFlag = 0;
    int mHidden = 0;
    int mDelay = 0;
    uint8_t mArrived = 0;
    int mX = 0;
    int mY = 0;

protected:
    // One step toward home, closing the distance >> shift (or >> 1 when that
    // is 0); a distance of -1, 0 or 1 snaps. A delay only counts down.
    void slide(int shift = 2);
};

class ScreenElementList : public ScreenElement {
public:
    static constexpr int kMaxItems = 32;
    ScreenElementList(int homeX, int homeY, int startX, int startY);
    ~ScreenElementList() override;

    void addItem(ScreenElement* item);
    void update() override;
    void draw(int x, int y) override;
    void layout(Font* font) override;
    ScreenElement* next(ScreenElement* current, int* found) override;
    ScreenElement* prev(ScreenElement* current, int* found) override;

    ScreenElement* mpItems[kMaxItems] = {};
    int mNumItems = 0;
};

// A row of children placed side by side, centred on its own x, 3 pixels apart.
class HorizontalScreenElementList : public ScreenElementList {
public:
    HorizontalScreenElementList(int left, int right, int y);
    void arrange();
};

class TextScreenElement : public ScreenElement {
public:
    TextScreenElement(const char* text, Font* font, int homeX, int homeY, int startX, int startY);
    ~TextScreenElement() override;
    void setString(const char* text);
    void draw(int x, int y) override;
    int width() override;

    char* mpText = nullptr;
    Font* mpFont = nullptr;
};

class SpriteScreenElement : public ScreenElement {
public:
    SpriteScreenElement(const char* bmpFile, int homeX, int homeY, int startX, int startY, int yAlign, int xAlign);
    ~SpriteScreenElement() override;
    void draw(int x, int y) override;
    int width() override;
    int height();

    Sprite2* mpSprite = nullptr;
};

class ScreenElementLayoutEditor : public CClass {
public:
    explicit ScreenElementLayoutEditor(ScreenElementList* list);
    ~ScreenElementLayoutEditor() override = default;
    void layout(Font* font);

    ScreenElement* mpCurrent = nullptr;
    ScreenElementList* mpList = nullptr;
    int mActive = 0;
};

// What other modules read, as at program start.
struct SScreenElementState {
    int ScreenGrabMode = 0; // 2 grabs the whole of video memory; anything else the design screen
};
extern SScreenElementState gScreenElement;

extern int& ScreenGrabMode;

void ScreenGrab_WriteBMP(int width, int height);
void ScreenGrab_GrabScreen();
void ScreenGrab_Grab640x480();
// Tests: the grab mode, the three grab counters and the blink counter as at
// program start.
void ScreenElement_ResetForTest();
