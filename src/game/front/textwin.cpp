/*
 * Keeps text windows in one doubly linked list, newest first, and draws them into the current
 * frame. A window holds two parallel arrays sized at construction: a union of text pointer or
 * number, and an attribute byte that holds the colour and says which union member is live. The
 * setters and shift helpers keep the two in step; draw reads them back, prints lines and title,
 * then queues the panel.
 */
#include "game/front/textwin.h"

#include "base/mem.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/m3ddefs.h"
#include "runtime/debug.h"
#include "world/spritetext.h"

namespace {

struct State {
    TextWindow* first = nullptr;
};
State gState;

// The windows' blocks belong to the memory manager, which its own reset empties.
void ResetTextWindows() { gState = {}; }
CORVEL_RESET("textwin", 630, ResetTextWindows)

constexpr uint8_t kTitleRed = 0, kTitleGreen = 100, kTitleBlue = 0;
constexpr int kPanelGrey = 50;
constexpr int kPanelList = 1; // the second ordering-table list

} // namespace

// The line count comes from the height less 8: a height of 100 gives 92 / 8 = 11 lines, and a
// height of 0 gives -1, raised to 0 below.
TextWindow::TextWindow(char* t, int wx, int wy, int w, int h)
    : x(wx), y(wy), width(w), height(h), title(t), lineCount((h - 8) / 8)
{
    setPolyF4(&panel);
    setRGB0(&panel, kPanelGrey, kPanelGrey, kPanelGrey);
    // A window too short for a line has none (a negative count would size the
    // arrays wrongly).
    if (lineCount < 0)
        lineCount = 0;
    if (lineCount > 0) {
        lines = static_cast<UTextWindowLine*>(Mem_New(unsigned(lineCount * sizeof(UTextWindowLine)), 0, 1, nullptr));
        attributes = static_cast<uint8_t*>(Mem_New(unsigned(lineCount), 0, 1, nullptr));
    }
    // Must run before any setter, since setLine, setNumber and setLineColour keep part of the old
    // attribute byte.
    clear();
    next = gState.first;
    if (next != nullptr)
        next->prev = this;
    gState.first = this;
}

TextWindow::~TextWindow()
{
    // The head is compared before it is replaced: after ResetTextWindows a window without a
    // predecessor may no longer be the head, and must not overwrite it.
    if (prev != nullptr)
        prev->next = next;
    else if (gState.first == this)
        gState.first = next;
    if (next != nullptr)
        next->prev = prev;
    if (lines != nullptr)
        Mem_Delete(lines);
    if (attributes != nullptr)
        Mem_Delete(attributes);
}

void TextWindow::setRect(int wx, int wy, int w, int h)
{
    x = wx;
    y = wy;
    width = w;
    height = h;
}

void TextWindow::setColours(int panelR, int panelG, int panelB, const uint8_t r[kTextWindowColours],
                            const uint8_t g[kTextWindowColours], const uint8_t b[kTextWindowColours])
{
    setRGB0(&panel, uint8_t(panelR), uint8_t(panelG), uint8_t(panelB));
    for (int i = 0; i < kTextWindowColours; i++) {
        red[i] = r[i];
        green[i] = g[i];
        blue[i] = b[i];
    }
}

// Only the pointer is kept, so the string must live as long as the window draws it.
void TextWindow::setTitle(char* t) { title = t; }

void TextWindow::clear()
{
    for (int i = 0; i < lineCount; i++) {
        lines[i].text = nullptr;
        attributes[i] = 0;
    }
}

bool TextWindow::lineInRange(int line) const
{
    ASSERT_HERE(line >= 0 && line < lineCount, "Bad line number");
    return line >= 0 && line < lineCount;
}

// Attributes move with their lines, so that a number is not read as a pointer. The bottom entry
// stays as it was; setLine and setNumber keep its colour bits, so an added line takes the old
// bottom line's colour.
void TextWindow::shiftUp()
{
    for (int i = 0; i + 1 < lineCount; i++) {
        lines[i] = lines[i + 1];
        attributes[i] = attributes[i + 1];
    }
}

void TextWindow::shiftDown()
{
    for (int i = lineCount - 1; i > 0; i--) {
        lines[i] = lines[i - 1];
        attributes[i] = attributes[i - 1];
    }
}

void TextWindow::setLine(int line, const char* text)
{
    if (!lineInRange(line))
        return;
    lines[line].text = text;
    // Clearing the number bit makes draw read the union as text; the colour bits stay.
    attributes[line] &= uint8_t(~kTextLineNumber);
}

void TextWindow::addLineBottom(const char* text)
{
    shiftUp();
    setLine(lineCount - 1, text);
}

void TextWindow::addLineTop(const char* text)
{
    shiftDown();
    setLine(0, text);
}

void TextWindow::setNumber(int line, int number)
{
    if (!lineInRange(line))
        return;
    lines[line].number = number;
    attributes[line] |= kTextLineNumber;
}

void TextWindow::addNumberBottom(int number)
{
    shiftUp();
    setNumber(lineCount - 1, number);
}

void TextWindow::addNumberTop(int number)
{
    shiftDown();
    setNumber(0, number);
}

void TextWindow::setLineColour(int line, int colour)
{
    ASSERT_HERE(colour >= 0 && colour < kTextWindowColours, "Bad colour number");
    if (colour < 0 || colour >= kTextWindowColours || !lineInRange(line))
        return;
    // Only the two colour bits change: a number line with attribute 0x04 given colour 2 becomes
    // 0x06 and stays a number.
    attributes[line] = uint8_t((attributes[line] & ~kTextLineColourMask) | colour);
}

void TextWindow::placePanel()
{
    // Corners go top left, top right, bottom left, bottom right, the order a POLY_F4 needs.
    panel.x0 = Draw_ScaleX(x), panel.y0 = Draw_ScaleY(y);
    panel.x1 = Draw_ScaleX(x + width), panel.y1 = Draw_ScaleY(y);
    panel.x2 = Draw_ScaleX(x), panel.y2 = Draw_ScaleY(y + height);
    panel.x3 = Draw_ScaleX(x + width), panel.y3 = Draw_ScaleY(y + height);
    // In front of everything in the front end; during play, just behind the
    // near plane of the view being drawn.
    panel.depth = pCurrentViewport != nullptr ? float(pCurrentViewport->Near) / 16380.0f : -1.0f;
    if (pDoubleBuffer == nullptr || pDoubleBuffer->OT == nullptr || kPanelList >= Db_GetOTSize())
        return;
    // Only the frame's primitive buffer can be linked: the window's panel is
    // copied there, so the window may go before the frame is drawn.
    auto* p = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
    if (p == nullptr)
        return;
    *p = panel;
    addPrim(&pDoubleBuffer->OT[kPanelList], p);
}

void TextWindow::draw()
{
    for (int i = 0; i < lineCount; i++) {
        const int c = attributes[i] & kTextLineColourMask;
        const int ly = y + 8 * i + 4;
        if (attributes[i] & kTextLineNumber)
            Font_PrintNumber(x + 7, ly, lines[i].number, red[c], green[c], blue[c], false);
        else if (lines[i].text != nullptr)
            Font_Print(x + 7, ly, lines[i].text, red[c], green[c], blue[c], false);
    }
    if (title != nullptr)
        Font_Print(x + 7, y - 7, title, kTitleRed, kTitleGreen, kTitleBlue, false);
    placePanel();
}

TextWindow* TextWindow_First() { return gState.first; }

void TextWindow_DrawAll()
{
    for (TextWindow* w = gState.first; w != nullptr; w = w->next)
        w->draw();
}
