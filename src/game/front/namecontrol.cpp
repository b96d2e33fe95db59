/*
 * Lets the player spell a short name on the pad by picking characters from a grid. GridMenu keeps
 * a table of cells and one current place, which moves with wrap-around and skips gaps. NameControl
 * owns the cells, their shared text style and the grid, and edits a name buffer at a cursor. Its
 * update first moves the grid's highlight, then applies a button press to the highlighted cell,
 * and returns 0 while editing, 1 when the name is confirmed and 2 for back. The cell ids tie the
 * two together: a character's id is its own code, and three special ids stand for space, delete
 * and end.
 */
#include "game/front/namecontrol.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/font.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

// ---- GridMenu ----

GridMenu::GridMenu(int gx, int gy, int cols, int rowCount, int colGap, int rGap, int pop)
    : columns(std::max(cols, 1)), rows(std::max(rowCount, 1)), x(gx), y(gy), columnGap(colGap), rowGap(rGap),
      popEnabled(pop)
{
    // Columns and rows are at least 1, so the table is never empty and the divisions by columns
    // hold. Zeroing matters: a null slot is a gap that the other methods step over.
    const unsigned bytes = unsigned(cellTotal()) * unsigned(sizeof(MenuItem*));
    cells = static_cast<MenuItem**>(Mem_NewAligned(bytes, SMALLHEAP, 1));
    std::memset(cells, 0, bytes);
}

// Frees the table alone; the items stay with whoever added them.
GridMenu::~GridMenu() { Mem_DeleteAligned(cells); }

void GridMenu::addItem(MenuItem* item)
{
    ASSERT_HERE(cellCount < cellTotal(), "Out of menu slots");
    if (cellCount >= cellTotal())
        return;
    // Slots fill row by row: with 8 columns, the eleventh item (index 10) lands in row 1, column
    // 2.
    cells[cellCount++] = item;
}

void GridMenu::arrange()
{
    // The first cell of a row sets its height and the first cell of a column its width, so a
    // larger cell elsewhere does not widen the layout.
    auto rowHeight = [&](int r) { return cellAt(r, 0) != nullptr ? cellAt(r, 0)->height : 0; };
    auto columnWidth = [&](int c) { return cellAt(0, c) != nullptr ? cellAt(0, c)->width : 0; };
    int totalH = 0, totalW = 0;
    for (int r = 0; r < rows; r++)
        totalH += rowHeight(r) + rowGap;
    for (int c = 0; c < columns; c++)
        totalW += columnWidth(c) + columnGap;
    // The totals include one gap too many, after the last row and column, so it is taken off
    // before halving. Eight columns 10 wide with gaps of 40 total 400; the visible width is 360
    // and the left edge lies 180 before x.
    const int top = centreVertically ? y - (totalH - rowGap) / 2 : y;
    const int left = centreHorizontally ? x - (totalW - columnGap) / 2 : x;

    int rowTop = top;
    for (int r = 0; r < rows; r++) {
        int columnLeft = left;
        for (int c = 0; c < columns; c++) {
            if (MenuItem* cell = cellAt(r, c)) {
                // Justification 1 centres the cell on the column's left edge, other values in the
                // column's middle. For a column at 100, 30 wide, a cell 10 wide goes to 95 or to
                // 110.
                const int cx = cell->justification == 1 ? columnLeft - cell->width / 2
                                                        : columnLeft + columnWidth(c) / 2 - cell->width / 2;
                cell->setPosition(cx, rowTop);
                cell->popEnabled = popEnabled;
            }
            columnLeft += columnWidth(c) + columnGap;
        }
        rowTop += rowHeight(r) + rowGap;
    }

    // From the current cell onwards, the first selectable one, at most one round.
    const int start = row * columns + column;
    for (int n = 0; n < cellTotal(); n++) {
        const int i = (start + n) % cellTotal();
        if (cells[i] != nullptr && cells[i]->selectable) {
            row = i / columns;
            column = i % columns;
            cells[i]->setHighlighted(true);
            return;
        }
    }
    ASSERT_HERE(false, "Could not find any selectable items");
}

// Moves the current place: 0 left, 1 right, 2 up, 3 down. Another value leaves it where it is and
// just highlights the same cell again.
void GridMenu::input(int direction)
{
    MenuItem* before = cellAt(row, column);
    if (before != nullptr)
        before->setHighlighted(false);
    if (direction >= 0 && direction <= 3) {
        // A grid with no cell at all gives up after one round.
        for (int n = 0; n < cellTotal(); n++) {
            switch (direction) {
            case 0: column = column > 0 ? column - 1 : columns - 1; break;
            case 1: column = column + 1 < columns ? column + 1 : 0; break;
            case 2: row = row > 0 ? row - 1 : rows - 1; break;
            default: row = row + 1 < rows ? row + 1 : 0; break;
            }
            // Keeps stepping the same way past gaps. In the name grid, going right from END (row
            // 4, column 6) skips the empty last slot and wraps to "6" in column 0.
            if (cellAt(row, column) != nullptr)
                break;
        }
    }
    MenuItem* now = cellAt(row, column);
    if (now == nullptr)
        return;
    now->setHighlighted(true);
    // The pop starts on a real change of cell, not when the step came round to the same one.
    if (now != before)
        now->popCount = 4;
}

void GridMenu::draw()
{
    for (int i = cellTotal() - 1; i >= 0; i--)
        if (cells[i] != nullptr)
            cells[i]->draw();
    // Dims what lies behind the grid.
    Draw_TransRect(0, 0, 512, SCREENHEIGHT, 8, 8, 8);
}

void GridMenu::update()
{
    for (int i = cellTotal() - 1; i >= 0; i--)
        if (cells[i] != nullptr)
            cells[i]->update();
}

int GridMenu::getHighlighted()
{
    for (int i = 0; i < cellTotal(); i++)
        if (cells[i] != nullptr && cells[i]->highlighted)
            return cells[i]->id;
    ASSERT_HERE(false, "No menu item highlighted");
    return -1;
}

void GridMenu::setHighlighted(int id)
{
    for (int i = 0; i < cellTotal(); i++) {
        if (cells[i] == nullptr || cells[i]->id != id)
            continue;
        // The old highlight is cleared while row and column still point at it; changing them first
        // would leave two cells highlighted. An id that is not in the grid leaves the highlight as
        // it was.
        if (MenuItem* was = cellAt(row, column))
            was->setHighlighted(false);
        row = i / columns;
        column = i % columns;
        cells[i]->setHighlighted(true);
        return;
    }
    ASSERT_HERE(false, "requested item does not exist");
}

// ---- NameControl ----

NameControl::NameControl(Font* f, int maxChars, int nx, int ny, int gridX, int gridY)
    : x(nx), y(ny), limit(maxChars + 1), font(f)
{
    // The limit counts the terminator: maxChars 10 gives limit 11, with letters at 0 to 9. The
    // given font is kept by pointer for printing the name and must outlive the control.
    ASSERT_HERE(f != nullptr, "No font specified");
    ASSERT_HERE(limit <= kNameBytes, "Too many characters allowed in name control");
    // The name, its terminator and the cursor must stay inside the buffer.
    limit = std::clamp(limit, 2, kNameBytes);
    std::strcpy(name, "EMPTY");

    // One style shared by all the cells. It copies the font, so the alignment and scale set below
    // do not touch the caller's.
    properties = new TextMenuProperties;
    if (f != nullptr)
        properties->font = *f;
    properties->font.mHAlign = 0;
    properties->font.mScale = 4096;
    properties->highlightedScale = 4900;
    properties->normalScale = 4096;

    // 8 by 5 gives 40 slots for 26 letters, 10 digits and 3 special cells, leaving the last one
    // empty.
    grid = new GridMenu(gridX, gridY, 8, 5, 40, 8, 1);
    int n = 0;
    auto add = [&](int id, const char* text) {
        ASSERT_HERE(n < 40, "Too many entries in grid");
        cellItems[n] = new TextMenuItem(id, text, properties);
        grid->addItem(cellItems[n]);
        n++;
    };
    for (char c = 'A'; c <= 'Z'; c++) {
        const char text[2] = {c, 0};
        add(c, text);
    }
    for (char c = '0'; c <= '9'; c++) {
        const char text[2] = {c, 0};
        add(c, text);
    }
    add(kNameCellSpace, "SPC");
    add(kNameCellDelete, "DEL");
    add(kNameCellEnd, "END");

    grid->arrange();
    // Comes after the cells are added, because setName looks up the END cell to highlight it.
    setName("EMPTY");
    setTitle("", x, y - 15);
}

NameControl::~NameControl()
{
    // The grid does not delete its items, so the cells are deleted here, before the style they
    // were built with.
    for (MenuItem* cell : cellItems)
        delete cell;
    ASSERT_HERE(properties != nullptr, "No properties to delete");
    delete properties;
    ASSERT_HERE(grid != nullptr, "No grid menu to delete");
    delete grid;
}

void NameControl::setName(const char* newName)
{
    ASSERT_HERE(newName != nullptr, "no name");
    if (newName == nullptr)
        return;
    const int length = int(std::strlen(newName));
    // The name and its terminator must fit the limit.
    ASSERT_HERE(length < limit, "name too long %s (limit = %d)", newName, limit);
    // A name that is too long is refused whole, not cut, and the current one stays.
    if (length >= limit)
        return;
    std::memcpy(name, newName, size_t(length) + 1);
    // With END highlighted, one press confirms the given name as it stands.
    grid->setHighlighted(kNameCellEnd);
    // The cursor goes after the last letter but stays on a drawn place. With limit 11, a
    // five-letter name puts it at 5; a ten-letter one puts it at 9, on the last letter, which the
    // next typed letter replaces.
    cursor = std::min(length, limit - 2);
}

void NameControl::setTitle(const char* text, int tx, int ty)
{
    ASSERT_HERE(text != nullptr, "no name");
    if (text == nullptr)
        return;
    ASSERT_HERE(std::strlen(text) < kNameBytes, "Name too long");
    if (std::strlen(text) >= kNameBytes)
        return;
    std::strcpy(title, text);
    titleX = tx;
    titleY = ty;
}

int NameControl::update(int direction)
{
    // The owner's direction read has taken the pad's trigger already: the
    // sideways moves sound by the direction they brought.
    if (direction == 0 || direction == 1)
        Menu_PlaySound(kMenuSoundMove);
    // Moved before the button is read, so a press in the same update acts on the newly highlighted
    // cell.
    grid->input(direction);

    SControl& pad = Pad[0];
    if (pad.Cross.Triggered) {
        pad.Cross.Triggered = 0;
        const int id = grid->getHighlighted();
        bool allowed;
        if (id == kNameCellDelete) {
            allowed = cursor > 0;
        } else if (id == kNameCellEnd) {
            // A name needs one character other than a space before the cursor, so an empty or
            // blank name cannot be confirmed.
            allowed = false;
            for (int i = 0; i < cursor; i++)
                allowed = allowed || name[i] != ' ';
        } else {
            // Leaves room for the terminator: with limit 11 the last letter goes in at cursor 9,
            // and at 10 further ones are refused.
            allowed = cursor < limit - 1;
        }
        if (!allowed) {
            Menu_PlaySound(kMenuSoundRefused);
            return 0;
        }
        Menu_PlaySound(kMenuSoundAccept);
        if (id == kNameCellDelete) {
            cursor--;
            name[cursor] = 0;
        } else if (id == kNameCellEnd) {
            DEBUG_printf("Name selected = [%s]\n", name);
            return 1;
        } else {
            name[cursor] = id == kNameCellSpace ? ' ' : char(id);
            cursor++;
            // The name ends at the cursor after each edit, so typing over a letter also drops what
            // followed it.
            name[cursor] = 0;
        }
        return 0;
    }
    if (pad.Triangle.Triggered) {
        Menu_PlaySound(kMenuSoundBack);
        pad.Triangle.Triggered = 0;
        return 2;
    }
    return 0;
}

void NameControl::draw()
{
    if (font != nullptr) {
        font->print(titleX, titleY, title, 0);
        // The cursor's dash is hidden for counts 0 to 30 of every 60 vblanks and shown for 31 to
        // 59.
        const bool blinkOff = GameVblanks.load() % 60 <= 30;
        for (int p = 0; p <= limit - 2; p++) {
            // Places are 20 apart and centred on x: with limit 11 the ten places run from x - 90
            // to x + 90.
            const int px = x + 20 * p - 10 * (limit - 2);
            if (p <= cursor) {
                const char letter[2] = {name[p], 0};
                font->print(px, y, letter, 0);
            }
            // Dashes mark all the places, and the one at the cursor blinks. Typing the last letter
            // moves the cursor past the drawn places, so then none blinks.
            if (!(p == cursor && blinkOff))
                font->print(px, y + 10, "-", 0);
        }
    }
    grid->draw();
}
