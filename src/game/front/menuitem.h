// Menu items: the rows and cells of the front-end menus (plain text, headings,
// text with extra columns and arrows, number pickers, option cyclers and stat
// bars). Items never read the pads for themselves, except the number item's
// auto-repeat; their menu places them, highlights them, forwards left and right
// to them and asks them to draw. All in the 512 by 240 design space.
#pragma once

#include <cstddef>

#include "base/cclass.h"
#include "render/font.h"

class Sprite2;

// The look shared by the items of one menu: one font, two scales (4096 = 1.0)
// and three colours. Owned by the screen or wrapper that made it.
class TextMenuProperties : public CClass {
public:
    TextMenuProperties() = default;

    Font font;
    int highlightedScale = 4900;
    int normalScale = 4096;
    int highlightedColour[3] = {182, 132, 36};
    int normalColour[3] = {122, 122, 122};
    int unselectableColour[3] = {64, 64, 64};
};

// a + (b - a) * t / n, reported when t lies outside 0..n.
int Menu_ScaleBetween(int a, int b, int t, int n);

class MenuItem : public CClass {
public:
    explicit MenuItem(int id);
    ~MenuItem() override = default;

    virtual void setPosition(int x, int y);
    virtual void draw() {}
    virtual void setHighlighted(bool on) { highlighted = on; }
    virtual void setValue(int v) { value = v; }
    // direction 0 left, 1 right.
    virtual void changeValue(int direction);
    virtual void update() {}

    int id;
    bool selectable = false;
    bool highlighted = false;
    int value = 0;
    int width = 0, height = 0;
    int x = 0, y = 0;
    int popCount = 0;
    int popEnabled = 0;
    int justification = 0; // 0 left, 1 centred
};

class VMenuItem : public MenuItem {
public:
    explicit VMenuItem(int id) : MenuItem(id) {}
    ~VMenuItem() override = default;
};

constexpr int kMenuTextBytes = 32;

class TextMenuItem : public VMenuItem {
public:
    TextMenuItem(int id, const char* text, TextMenuProperties* p);
    ~TextMenuItem() override = default;

    void draw() override;
    // Texts of 32 characters or more are reported and cut to 31.
    virtual void setText(const char* text);

    char text[kMenuTextBytes] = {};
    TextMenuProperties* properties;

protected:
    // Sets the font of p for printing this item: alignment, scale and colour
    // by selectability, highlight and pop.
    void applyLook(TextMenuProperties* p);
};

constexpr int kMenuColumns = 4;

class ColumnTextMenuItem : public TextMenuItem {
public:
    ColumnTextMenuItem(int id, const char* text, TextMenuProperties* p, int columns, Sprite2* left, Sprite2* right);
    ~ColumnTextMenuItem() override = default;

    void draw() override;
    // column 0..columnCount - 1; a column outside the four is not written.
    // Null properties: the item's own.
    virtual void setColumn(const char* text, int column, int x, TextMenuProperties* p);

    char columnText[kMenuColumns][kMenuTextBytes] = {};
    int columnX[kMenuColumns] = {};
    int columnCount;
    TextMenuProperties* columnProperties[kMenuColumns] = {};
    Sprite2* leftArrow;
    Sprite2* rightArrow;
};

// Label and number; a held left or right steps at once, 16 frames later,
// then every 4 frames (the screen calls autoRepeat every frame).
class NumberMenuItem : public ColumnTextMenuItem {
public:
    NumberMenuItem(int id, const char* label, int value, int minimum, int maximum, int numberX,
                   TextMenuProperties* labelProperties, TextMenuProperties* numberProperties, Sprite2* left,
                   Sprite2* right);
    ~NumberMenuItem() override = default;

    void changeValue(int direction) override;
    int getValue() const { return number; }
    void autoRepeat();

    int number;
    int minimum, maximum;
    int leftRepeat = 15, rightRepeat = 15;

private:
    void showNumber();
};

class HeadingMenuItem : public TextMenuItem {
public:
    HeadingMenuItem(int id, const char* text, TextMenuProperties* p);
    ~HeadingMenuItem() override = default;
    void draw() override;
};

constexpr int kOptionEntries = 6;

// A label and its choices on one line; value is the chosen entry, 1..entryCount - 1.
class OptionMenuItem : public VMenuItem {
public:
    OptionMenuItem(int id, TextMenuProperties* p, const char* const* entries, int count, int chosen);
    ~OptionMenuItem() override = default;

    void changeValue(int direction) override;
    void draw() override;

    bool startAtX = false; // a centred item starts its text at x
    char entries[kOptionEntries][kMenuTextBytes] = {};
    int entryCount = 0;
    TextMenuProperties* properties;
};

// A row of up to ten dots, 12 units apart, from one picture of ten dots.
class LightBar : public CClass {
public:
    LightBar(int id, Sprite2* dots, int value, int maximum);
    ~LightBar() override = default;

    void setRange(int minimum, int value);
    void draw(int x, int y);

    int value;
    int minimum;
    int maximum;
    Sprite2* dots;
    int pulse = 30;

protected:
    void stepPulse();
};

// A stat of the current skater (id 0..9) as a light bar beside its label;
// right buys a point, left sells one back down to the starting value.
class StatMenuItem : public LightBar, public TextMenuItem {
public:
    StatMenuItem(int id, const char* label, TextMenuProperties* p, Sprite2* dots, int value, Sprite2* left,
                 Sprite2* right);
    ~StatMenuItem() override = default;

    static void* operator new(std::size_t size) { return CClass::operator new(size); }
    static void operator delete(void* p) { CClass::operator delete(p); }

    void draw() override;
    void changeValue(int direction) override;

    Sprite2* leftArrow;
    Sprite2* rightArrow;
};
