// A modal dialog drawn in the game's window: the dialog's box with its caption
// and controls in a small built-in font, into a 640 x 480 RGB565 frame that a
// backend with a screen presents, and the mouse and keys turned into what the
// controls do. Pure memory: the SDL backend shows the frames, tests look at them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace plat {

constexpr int kDialogFrameWidth = 640;
constexpr int kDialogFrameHeight = 480;

// The built-in font: 5 x 7 glyphs (descenders two rows below) for the
// printable ASCII characters in cells kDialogGlyphAdvance wide; anything else
// draws as '?'.
constexpr int kDialogGlyphAdvance = 6;
// The nine rows of glyph `c` (bit 4 the leftmost pixel).
const uint8_t* DialogGlyph(char c);
// The width in pixels that `text` takes (tabs included).
int DialogTextWidth(const std::string& text);

struct DialogCanvas;

struct DialogRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class DialogView {
public:
    explicit DialogView(Dialog& dialog);

    // Draws the whole frame: the backdrop, the dialog and its open drop-down.
    void Draw(uint16_t* pixels, int width, int height, int pitchBytes) const;
    // Applies one input; returns the message the dialog's procedure gets for
    // it, when it makes one.
    std::optional<DialogMsg> Input(const DialogInput& in);

    // Where things are, in frame pixels.
    DialogRect Frame() const;
    DialogRect ControlRect(int id) const; // a drop-down: its closed box
    // Entry `index` of a list as shown now (of an open drop-down: in its list);
    // empty when it is scrolled out of sight.
    DialogRect ItemRect(int id, int index) const;
    int Focus() const { return focus_; }
    int OpenDropDown() const { return openDropDown_; }

private:
    struct Scroll {
        int id = 0;
        int top = 0; // lists: first entry shown; transcripts: lines up from the end
    };
    const DialogControlSpec* spec(int id) const;
    DialogRect listArea(int id) const; // the rows of a list box or of an open drop-down
    int visibleRows(int id) const;
    int& top(int id);
    int topOf(int id) const;
    void keepVisible(int id, int index);
    bool focusable(const DialogControlSpec& c) const;
    void moveFocus(int step);
    int hitControl(int x, int y) const;
    std::optional<DialogMsg> choose(int id, int index, bool always);
    std::optional<DialogMsg> key(const DialogInput& in);
    void drawRows(const DialogCanvas& cv, int id) const;
    std::vector<std::string> transcriptLines(int id, int columns) const;

    Dialog& dialog_;
    int focus_ = -1;
    int openDropDown_ = -1;
    int hover_ = -1;   // the open drop-down's entry under the mouse or keys
    int pressed_ = -1; // the button the mouse went down on
    bool pressedInside_ = false;
    std::vector<Scroll> scroll_;
};

} // namespace plat
