// Text windows: grey panels with a title and a fixed number of lines, each a
// text or a number in one of four colours, for on-screen diagnostics. Every
// window is kept in one list, which TextWindow_DrawAll draws. Nothing creates
// one yet.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "runtime/prim.h"

constexpr int kTextWindowColours = 4;

// A line: a text pointer (not copied) or, with the number bit, a number.
union UTextWindowLine {
    const char* text;
    int32_t number;
};

// Line attribute bits.
constexpr uint8_t kTextLineColourMask = 0x03;
constexpr uint8_t kTextLineNumber = 0x04;

class TextWindow : public CClass {
public:
    TextWindow(char* title, int x, int y, int width, int height);
    ~TextWindow() override;
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // Design-space rectangle; the line count stays the one of construction.
    void setRect(int x, int y, int width, int height);
    // The panel's colour and the four line colours.
    void setColours(int panelR, int panelG, int panelB, const uint8_t red[kTextWindowColours],
                    const uint8_t green[kTextWindowColours], const uint8_t blue[kTextWindowColours]);
    void setTitle(char* title);
    // Every line empty, in colour 0.
    void clear();

    // Line numbers outside 0..lineCount - 1 are reported and nothing is
    // written.
    void setLine(int line, const char* text);
    // All lines move up one (the top one is lost); the text goes at the bottom.
    void addLineBottom(const char* text);
    // All lines move down one (the bottom one is lost); the text goes at the top.
    void addLineTop(const char* text);
    void setNumber(int line, int number);
    void addNumberBottom(int number);
    void addNumberTop(int number);
    // Colours outside 0..3 are reported and nothing is written.
    void setLineColour(int line, int colour);

    // Queues the lines and the title and links the panel (the list's drawing).
    void draw();

    POLY_F4 panel = {}; // copied into the frame at each drawing
    int x, y, width, height;
    UTextWindowLine* lines = nullptr;
    uint8_t* attributes = nullptr;
    uint8_t red[kTextWindowColours] = {70, 255, 0, 0};
    uint8_t green[kTextWindowColours] = {70, 255, 255, 0};
    uint8_t blue[kTextWindowColours] = {0, 255, 0, 0};
    char* title;
    TextWindow* next = nullptr;
    TextWindow* prev = nullptr;
    int lineCount;

private:
    bool lineInRange(int line) const;
    void shiftUp();
    void shiftDown();
    void placePanel();
};

// The newest window, or null; the others follow through `next`.
TextWindow* TextWindow_First();
// Draws every window of the list.
void TextWindow_DrawAll();
