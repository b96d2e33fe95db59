// Name entry: a title, the name typed so far with a dash under each place and
// a blinking dash at the cursor, over a grid of letter cells (A-Z, 0-9, SPC,
// DEL, END) that the highlight crosses in all four directions with wrap-around.
// The grid is a menu of fixed columns and rows, used only here.
#pragma once

#include "base/cclass.h"

class Font;
class MenuItem;
class TextMenuProperties;

class GridMenu : public CClass {
public:
    GridMenu(int x, int y, int columns, int rows, int columnGap, int rowGap, int popEnabled);
    ~GridMenu() override;
    GridMenu(const GridMenu&) = delete;
    GridMenu& operator=(const GridMenu&) = delete;

    // Fills the next cell, row by row; refused when all are filled.
    void addItem(MenuItem* item);
    void arrange();
    void draw();
    void update();
    void input(int direction);
    int getHighlighted();
    void setHighlighted(int id);

    int columns, rows;
    MenuItem** cells; // columns x rows, from heap 0
    int column = 0, row = 0;
    int cellCount = 0;
    int x, y; // the grid's centre
    int columnGap, rowGap;
    int centreHorizontally = 1, centreVertically = 1;
    int popEnabled;

private:
    int cellTotal() const { return columns * rows; }
    MenuItem* cellAt(int r, int c) const { return cells[r * columns + c]; }
};

// Cell ids besides the characters' own codes.
constexpr int kNameCellSpace = -3;
constexpr int kNameCellDelete = -2;
constexpr int kNameCellEnd = -1;

constexpr int kNameBytes = 32;

class NameControl : public CClass {
public:
    // maxChars up to 31; the grid is centred on (gridX, gridY), the name on (x, y).
    NameControl(Font* font, int maxChars, int x, int y, int gridX, int gridY);
    ~NameControl() override;
    NameControl(const NameControl&) = delete;
    NameControl& operator=(const NameControl&) = delete;

    char* getName() { return name; }
    void setName(const char* name);
    void setTitle(const char* title, int x, int y);
    void draw();
    // 0 go on, 1 name accepted, 2 backed out.
    int update(int direction);

    char name[kNameBytes];
    int cursor = 0;
    int x, y;
    int limit; // maximum characters + 1
    GridMenu* grid = nullptr;
    MenuItem* cellItems[64] = {};
    TextMenuProperties* properties = nullptr;
    Font* font;
    char title[kNameBytes] = {};
    int titleX = 0, titleY = 0;
};
