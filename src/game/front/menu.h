// Menus of the front-end screens: a rectangle of up to 96 items with one of
// them current and highlighted, moved by one direction a frame (0 left,
// 1 right, 2 up, 3 down, -1 none). A list menu fits its rectangle and wraps
// around; a scrolling menu clips to it, scrolls to keep the current item in
// view and does not wrap. A menu wrapper bundles a text menu built from a list
// of strings with the accept and back handling.
#pragma once

#include "base/cclass.h"
#include "game/front/menuitem.h"

class Sprite2;

constexpr int kMenuSlots = 96;

// The front-end sounds of the menus, played at volume 8192.
constexpr int kMenuSoundMove = 144;
constexpr int kMenuSoundAccept = 145;
constexpr int kMenuSoundRefused = 146;
constexpr int kMenuSoundBack = 147;
void Menu_PlaySound(int id);

// The direction of the first triggered one of left, right, up and down of
// that pad (the trigger is taken), -1 when none.
int Menu_GetPadDirection(int pad);

class BasicMenu : public CClass {
public:
    ~BasicMenu() override = default;

    // The left arrow is anchored at its right edge, the right one at its left
    // edge, both centred vertically.
    virtual void setArrows(Sprite2* left, Sprite2* right, int gap);
    virtual void arrange() {}
    // Here only the darkened box.
    virtual void draw();
    virtual void update() {}
    virtual void input(int) {}
    virtual void addItem(MenuItem*) {}

    // The id of the first highlighted item; -1, reported, when none is.
    int getHighlighted();
    // Makes the first item with that id current and highlighted.
    void setHighlighted(int id);

    bool drawBox = false;
    Sprite2* leftArrow = nullptr;
    Sprite2* rightArrow = nullptr;
    int arrowGap = 0;
    MenuItem* items[kMenuSlots] = {};
    int itemCount = 0;
    int current = 0;
    int x, y, width, height;
    int justification; // 0 left, 1 centred

protected:
    BasicMenu(int x, int y, int width, int height, int justification);
    // Appends an item, reported and refused when all slots are held.
    bool append(MenuItem* item);
    // Where item columns start in a left-aligned menu: past the arrow.
    int leftOffset() const;
    int itemX(const MenuItem& item) const;
    // From the current item onwards, the first selectable one (wrapping), and
    // only one round of the items.
    void skipToSelectable(int step);
};

class ListMenu : public BasicMenu {
public:
    ListMenu(int x, int y, int width, int height, int justification, int verticalCentre, int spacing);
    ~ListMenu() override = default;

    void arrange() override;
    void draw() override;
    void update() override;
    void input(int direction) override;
    void addItem(MenuItem* item) override;

    int verticalCentre;
    int spacing;
};

class ScrollingMenu : public BasicMenu {
public:
    ScrollingMenu(int x, int y, int width, int height, int justification, int scrollStep, int spacing, int popEnabled);
    ~ScrollingMenu() override = default;

    void arrange() override;
    void draw() override;
    void update() override;
    void input(int direction) override;
    void addItem(MenuItem* item) override;

    bool underline = false;
    int itemOffset[kMenuSlots] = {};
    int scrollStep;
    int viewTop = 0, viewBottom;
    int spacing;
    int popEnabled;
};

// A menu with its selection; done once the player has chosen or backed out.
class MenuWrapper : public CClass {
public:
    ~MenuWrapper() override = default;
    virtual void update() {}
    virtual bool isDone() { return false; }
    virtual int getSelection() { return selection; }

    BasicMenu* menu = nullptr;
    int selection = -1;
};

constexpr int kWrapperItems = 32;

// A centred menu of texts with their ids (-1 makes a heading), printed in a
// loaded font; it owns its menu and items. Cross or start reports the
// highlighted id, triangle -1.
class TextMenuWrapper : public MenuWrapper {
public:
    TextMenuWrapper(char** texts, int* ids, int count, char* fontName, bool scrolling);
    ~TextMenuWrapper() override;
    TextMenuWrapper(const TextMenuWrapper&) = delete;
    TextMenuWrapper& operator=(const TextMenuWrapper&) = delete;

    void update() override;
    bool isDone() override;

    TextMenuProperties properties;
    MenuItem* items[kWrapperItems] = {};
    int itemCount = 0;
};
