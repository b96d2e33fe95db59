/*
 * Draws a Dialog into a 16-bit frame with a built-in font and turns mouse, wheel, key and text
 * input into dialog messages. Positions are worked out anew from the dialog's spec by Frame,
 * ControlRect, listArea and ItemRect, which drawing and hit testing both use, so what is seen and
 * what is hit agree. The view holds the focus, the pressed button, the open drop-down with its lit
 * entry and the scroll positions, while selections and texts live in the Dialog. Input changes
 * these and returns at most one message, which the caller passes to the procedure; Draw just reads
 * them.
 */
#include "platform/dialogview.h"

#include <algorithm>

#include "platform/keys.h"

namespace plat {

namespace {

// Printable ASCII from ' ': seven rows above the baseline and two for
// descenders; drawn by us, no font file.
constexpr uint8_t kGlyphs[95][9] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0x00, 0x00},
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A, 0x00, 0x00},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04, 0x00, 0x00}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03, 0x00, 0x00},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D, 0x00, 0x00}, {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02, 0x00, 0x00}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08, 0x00, 0x00},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00, 0x00}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00, 0x00, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0x00, 0x00}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0x00, 0x00}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, 0x00, 0x00},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0x00, 0x00}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0x00, 0x00},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0x00, 0x00}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0x00, 0x00},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0x00, 0x00}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0x00, 0x00},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00, 0x00, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02, 0x00, 0x00}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08, 0x00, 0x00}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04, 0x00, 0x00},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E, 0x00, 0x00}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00, 0x00},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0x00, 0x00}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0x00, 0x00},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0x00, 0x00}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0x00, 0x00},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0x00, 0x00}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0x00, 0x00},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00, 0x00}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0x00, 0x00}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0x00, 0x00},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0x00, 0x00}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0x00, 0x00},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x00, 0x00}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0x00, 0x00}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0x00, 0x00},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0x00, 0x00}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0x00, 0x00},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x00}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00, 0x00}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A, 0x00, 0x00},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0x00, 0x00}, {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04, 0x00, 0x00},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x00, 0x00}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E, 0x00, 0x00},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x00, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E, 0x00, 0x00},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00, 0x00},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E, 0x00, 0x00},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0x00, 0x00},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x00, 0x00}, {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00, 0x00}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, 0x00, 0x00},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11, 0x00, 0x00},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00},
    {0x00, 0x00, 0x1E, 0x11, 0x11, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E, 0x00, 0x00},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06, 0x00, 0x00}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D, 0x00, 0x00},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00, 0x00}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A, 0x00, 0x00},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00, 0x00}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F, 0x00, 0x00}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02, 0x00, 0x00},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x00}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08, 0x00, 0x00},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00},
};

constexpr int kGlyphRows = 9;   // drawn
constexpr int kGlyphHeight = 7; // above the baseline, what text is centred by
constexpr int kTabCells = 4;
constexpr int kUnit = 2;         // pixels per dialog unit, both ways
constexpr int kBorder = 3;       // the dialog's raised edge
constexpr int kCaption = 18;     // the caption bar
constexpr int kComboHeight = 24; // a closed drop-down
constexpr int kRow = 12;         // one list entry
constexpr int kLine = 10;        // one line of multi-line text
constexpr int kScrollBar = 6;    // the thumb strip of a list that runs over
constexpr int kCloseSize = 12;   // the caption's close box

// Packs 0xRRGGBB into 16 bits as 5-6-5 by keeping the top bits of each part: 0xD4D0C8 gives 26, 52
// and 25, which is 0xD699.
constexpr uint16_t rgb(uint32_t c)
{
    return uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}
constexpr uint16_t kBackdrop = rgb(0x203040);
constexpr uint16_t kFace = rgb(0xD4D0C8);
constexpr uint16_t kLight = rgb(0xFFFFFF);
constexpr uint16_t kShadow = rgb(0x808080);
constexpr uint16_t kDark = rgb(0x404040);
constexpr uint16_t kBlack = rgb(0x000000);
constexpr uint16_t kWindow = rgb(0xFFFFFF);
constexpr uint16_t kCaptionColour = rgb(0x0A246A);
constexpr uint16_t kSelection = rgb(0x0A246A);
constexpr uint16_t kThumb = rgb(0xA0A0A0);

bool isList(ControlKind k) { return k == ControlKind::DropDown || k == ControlKind::ListBox; }

// Where an edit line's or a transcript's text goes, inside its sunken edge.
DialogRect textArea(const DialogRect& r) { return {r.x + 3, r.y + 2, r.w - 6, r.h - 4}; }
bool isButton(ControlKind k) { return k == ControlKind::Button || k == ControlKind::DefaultButton; }

} // namespace

// A frame being drawn, clipped to its size.
struct DialogCanvas {
    uint16_t* px;
    int pitch; // pixels
    int width, height;

    void fill(DialogRect r, uint16_t c) const
    {
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
        // A rectangle wholly off the left side has x1 below x0; the end is raised to x0 so that
        // std::fill gets an empty range: x -10 and width 5 give 0 to 0.
        for (int y = y0; y < y1; ++y)
            std::fill(px + size_t(y) * size_t(pitch) + x0, px + size_t(y) * size_t(pitch) + std::max(x0, x1), c);
    }
    // Tests both the caller's clip and the frame, so text may run on past its control without
    // writing outside the buffer.
    void dot(int x, int y, uint16_t c, const DialogRect& clip) const
    {
        if (clip.Contains(x, y) && x >= 0 && y >= 0 && x < width && y < height)
            px[size_t(y) * size_t(pitch) + size_t(x)] = c;
    }
    // Left and top edges in one colour, right and bottom in the other.
    void edge(DialogRect r, uint16_t topLeft, uint16_t bottomRight) const
    {
        fill({r.x, r.y, r.w, 1}, topLeft);
        fill({r.x, r.y, 1, r.h}, topLeft);
        fill({r.x, r.y + r.h - 1, r.w, 1}, bottomRight);
        fill({r.x + r.w - 1, r.y, 1, r.h}, bottomRight);
    }
    void raised(DialogRect r) const
    {
        // Two nested one-pixel rings, lit from the top left; sunken has the dark colours on that
        // side instead. Content has to keep two pixels clear of the edge.
        edge(r, kLight, kDark);
        edge({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kFace, kShadow);
    }
    void sunken(DialogRect r) const
    {
        edge(r, kShadow, kLight);
        edge({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kDark, kFace);
    }
    void dotted(DialogRect r) const
    {
        for (int x = r.x; x < r.x + r.w; x += 2) {
            dot(x, r.y, kBlack, r);
            dot(x, r.y + r.h - 1, kBlack, r);
        }
        for (int y = r.y; y < r.y + r.h; y += 2) {
            dot(r.x, y, kBlack, r);
            dot(r.x + r.w - 1, y, kBlack, r);
        }
    }
    // One line of text with its top left at (x, y); tabs step to every fourth cell.
    void text(int x, int y, const std::string& s, uint16_t c, const DialogRect& clip) const
    {
        // Counts in character cells, the same way as DialogTextWidth; the two must stay alike or
        // centred labels and the caret drift from the drawn text. A tab after five cells moves to
        // cell 8, and one at cell 4 moves to 8 as well.
        int cell = 0;
        for (char ch : s) {
            if (ch == '\t') {
                cell = (cell / kTabCells + 1) * kTabCells;
                continue;
            }
            if (ch == '\r' || ch == '\n')
                continue;
            const uint8_t* rows = DialogGlyph(ch);
            const int gx = x + cell * kDialogGlyphAdvance;
            // Bit 4 of a row is its leftmost pixel and bit 0 its rightmost; clear bits leave the
            // background as it is.
            for (int row = 0; row < kGlyphRows; ++row)
                for (int col = 0; col < 5; ++col)
                    if ((rows[row] >> (4 - col)) & 1)
                        dot(gx + col, y + row, c, clip);
            ++cell;
        }
    }
};

// Points at nine rows in a static table, so the caller frees nothing. The cast keeps bytes above
// 127 from turning into negative indexes where char is signed; these and control characters get
// the question mark, one for each byte.
const uint8_t* DialogGlyph(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return kGlyphs[u >= 32 && u < 127 ? u - 32 : '?' - 32];
}

// Width of one line in pixels, with the last character counted as a full cell. Line ends add
// nothing, so text of several lines has to be split before it is measured.
int DialogTextWidth(const std::string& text)
{
    int cell = 0;
    for (char ch : text) {
        if (ch == '\t')
            cell = (cell / kTabCells + 1) * kTabCells;
        else if (ch != '\r' && ch != '\n')
            ++cell;
    }
    return cell * kDialogGlyphAdvance;
}

// The dialog has had its Init by the time runOnScreen builds the view, so the first focus passes
// over controls the procedure has disabled.
DialogView::DialogView(Dialog& dialog) : dialog_(dialog) { moveFocus(1); }

const DialogControlSpec* DialogView::spec(int id) const
{
    for (const DialogControlSpec& c : dialog_.Spec().controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Centres the dialog in the frame, adding border and caption to the size given in the spec: 100 by
// 50 units make 206 by 124 pixels.
DialogRect DialogView::Frame() const
{
    const DialogSpec& s = dialog_.Spec();
    const int w = s.w * kUnit + 2 * kBorder, h = s.h * kUnit + kCaption + 2 * kBorder;
    return {(kDialogFrameWidth - w) / 2, (kDialogFrameHeight - h) / 2, w, h};
}

// Spec positions count from inside the border and below the caption, so a control at (7, 7) starts
// 17 pixels right of the frame's left edge and 35 below its top. An unknown id gives an empty
// rectangle.
DialogRect DialogView::ControlRect(int id) const
{
    const DialogControlSpec* c = spec(id);
    if (c == nullptr)
        return {};
    const DialogRect f = Frame();
    // The spec height of a drop-down covers its open list as well, so the closed box has a fixed
    // height instead.
    const int h = c->kind == ControlKind::DropDown ? kComboHeight : c->h * kUnit;
    return {f.x + kBorder + c->x * kUnit, f.y + kBorder + kCaption + c->y * kUnit, c->w * kUnit, h};
}

// The part of a control that holds list rows: a list box without its sunken edge, or the area
// below a drop-down, whether that is open or not.
DialogRect DialogView::listArea(int id) const
{
    const DialogControlSpec* c = spec(id);
    if (c == nullptr)
        return {};
    const DialogRect r = ControlRect(id);
    if (c->kind == ControlKind::ListBox)
        return {r.x + 2, r.y + 2, r.w - 4, r.h - 4};
    // An open drop-down's list hangs below its box, as tall as its entries
    // within the control's height.
    const int room = (c->h * kUnit - kComboHeight - 2) / kRow;
    // A drop-down 60 units high has room for (120 - 24 - 2) / 12 = 7 rows: 3 entries show 3 rows,
    // 20 show 7, and an empty list still shows 1. The inner max keeps the upper bound of clamp
    // from falling under the lower one.
    const int rows = std::clamp(dialog_.ItemCount(id), 1, std::max(room, 1));
    // The pixel left free at the sides and above is where Draw puts the list's black outline.
    return {r.x + 1, r.y + r.h + 1, r.w - 2, rows * kRow};
}

// Counts whole rows: a list box 40 units high has (80 - 4) / 12 = 6. A box lower than one row
// still counts as 1.
int DialogView::visibleRows(int id) const { return std::max(listArea(id).h / kRow, 1); }

// Scroll position for writing, made at 0 on first use. For a list it is the first row shown; for a
// transcript it is the number of lines scrolled back from the end. The reference goes bad when a
// call for another id adds an entry.
int& DialogView::top(int id)
{
    for (Scroll& s : scroll_)
        if (s.id == id)
            return s.top;
    scroll_.push_back({id, 0});
    return scroll_.back().top;
}

// Limits the stored position when it is read, since the procedure can empty or refill a list
// between events: 10 entries with 6 rows allow 4 at most. A transcript is limited just from below
// here, because its line count depends on wrapping; Input and Draw apply the upper limit.
int DialogView::topOf(int id) const
{
    for (const Scroll& s : scroll_)
        if (s.id == id) {
            const DialogControlSpec* c = spec(id);
            if (c != nullptr && isList(c->kind))
                return std::clamp(s.top, 0, std::max(dialog_.ItemCount(id) - visibleRows(id), 0));
            return std::max(s.top, 0);
        }
    return 0;
}

void DialogView::keepVisible(int id, int index)
{
    if (index < 0)
        return;
    // Scrolls by the least amount that brings the entry into view, starting from the limited
    // position because the stored one may be out of date. With 6 rows from 0, entry 8 gives 3, so
    // that rows 3 to 8 show.
    int& t = top(id);
    t = topOf(id);
    const int rows = visibleRows(id);
    if (index < t)
        t = index;
    else if (index >= t + rows)
        t = index - rows + 1;
}

// Empty for an entry that is scrolled out or in a closed drop-down, so Input can try all indexes
// and match just what is on screen.
DialogRect DialogView::ItemRect(int id, int index) const
{
    const DialogControlSpec* c = spec(id);
    if (c == nullptr || !isList(c->kind) || index < 0 || index >= dialog_.ItemCount(id))
        return {};
    if (c->kind == ControlKind::DropDown && openDropDown_ != id)
        return {};
    const int row = index - topOf(id);
    if (row < 0 || row >= visibleRows(id))
        return {};
    const DialogRect a = listArea(id);
    // A list that runs over gives up its right edge to the thumb strip, so a press there picks no
    // entry.
    const bool bar = dialog_.ItemCount(id) > visibleRows(id);
    return {a.x, a.y + row * kRow, a.w - (bar ? kScrollBar : 0), kRow};
}

bool DialogView::focusable(const DialogControlSpec& c) const
{
    return c.kind != ControlKind::Label && c.kind != ControlKind::Transcript && dialog_.Enabled(c.id);
}

// Tries the controls in spec order, wrapping around, and comes to the current one last, so the
// focus stays put when nothing else can take it. With no focusable control it becomes -1.
void DialogView::moveFocus(int step)
{
    const std::vector<DialogControlSpec>& controls = dialog_.Spec().controls;
    const int n = int(controls.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (controls[size_t(i)].id == focus_)
            at = i;
    // With no current control the search starts just outside the list, so a step of 1 begins at
    // the first control and -1 at the last.
    if (at < 0)
        at = step > 0 ? -1 : n;
    for (int k = 1; k <= n; ++k) {
        // The % operator keeps the sign of a negative number, so n is added and the remainder
        // taken again: from 0 with step -1 and n = 3, -1 becomes 2.
        const int i = ((at + step * k) % n + n) % n;
        if (focusable(controls[size_t(i)])) {
            focus_ = controls[size_t(i)].id;
            return;
        }
    }
    focus_ = -1;
}

// Includes labels and disabled controls, which the callers sort out; where rectangles overlap, the
// earlier control in the spec wins.
int DialogView::hitControl(int x, int y) const
{
    for (const DialogControlSpec& c : dialog_.Spec().controls)
        if (ControlRect(c.id).Contains(x, y))
            return c.id;
    return -1;
}

// A drop-down pick passes true for always and reports even the entry already selected. List boxes
// and arrow keys report real changes, so holding a key at the end of a list sends nothing more.
std::optional<DialogMsg> DialogView::choose(int id, int index, bool always)
{
    const int before = dialog_.Selection(id);
    dialog_.Select(id, index);
    keepVisible(id, index);
    if (always || before != index)
        return DialogMsg{DialogEvent::SelChange, id};
    return std::nullopt;
}

namespace {

// Sits two pixels inside the right border, centred in the caption height; Input tests the same
// rectangle that Draw paints.
DialogRect closeBox(const DialogRect& f)
{
    return {f.x + f.w - kBorder - 2 - kCloseSize - 2, f.y + kBorder + (kCaption - kCloseSize) / 2, kCloseSize + 2,
            kCloseSize};
}

} // namespace

// Handles one event and returns the message it amounts to, or nothing when it changed just the
// view or an edit's text.
std::optional<DialogMsg> DialogView::Input(const DialogInput& in)
{
    switch (in.kind) {
    case DialogInput::Kind::Close: return DialogMsg{DialogEvent::Cancel};
    case DialogInput::Kind::MouseMove:
        if (openDropDown_ >= 0)
            for (int i = 0; i < dialog_.ItemCount(openDropDown_); ++i)
                if (ItemRect(openDropDown_, i).Contains(in.x, in.y))
                    hover_ = i;
        // Lets a held button come up when the mouse slides off it and go down again when it
        // returns.
        if (pressed_ >= 0)
            pressedInside_ = ControlRect(pressed_).Contains(in.x, in.y);
        return std::nullopt;
    case DialogInput::Kind::MouseDown: {
        // An open list covers the controls below it, so it gets the press first.
        if (openDropDown_ >= 0) {
            const int id = openDropDown_;
            for (int i = 0; i < dialog_.ItemCount(id); ++i)
                if (ItemRect(id, i).Contains(in.x, in.y)) {
                    openDropDown_ = -1;
                    return choose(id, i, true);
                }
            // A press on the thumb strip or on the blank row of an empty list leaves the list
            // open.
            if (listArea(id).Contains(in.x, in.y))
                return std::nullopt;
            openDropDown_ = -1;
            // A press on the drop-down's own box is done once the list is closed; going on would
            // open it again. A press elsewhere goes on to act on what lies there.
            if (ControlRect(id).Contains(in.x, in.y))
                return std::nullopt;
        }
        if (closeBox(Frame()).Contains(in.x, in.y))
            return DialogMsg{DialogEvent::Cancel};
        const int id = hitControl(in.x, in.y);
        const DialogControlSpec* c = spec(id);
        if (c == nullptr || !focusable(*c))
            return std::nullopt;
        focus_ = id;
        if (c->kind == ControlKind::DropDown) {
            openDropDown_ = id;
            // Starts with the selected entry lit and in view, so Enter picks it again if nothing
            // moves.
            hover_ = dialog_.Selection(id);
            keepVisible(id, hover_);
        } else if (c->kind == ControlKind::ListBox) {
            for (int i = 0; i < dialog_.ItemCount(id); ++i)
                if (ItemRect(id, i).Contains(in.x, in.y))
                    return choose(id, i, false);
        } else if (isButton(c->kind)) {
            // A button answers on release, so the press is just remembered here, whereas a list
            // box entry is chosen on the press.
            pressed_ = id;
            pressedInside_ = true;
        }
        return std::nullopt;
    }
    case DialogInput::Kind::MouseUp: {
        const int id = pressed_;
        // Cleared before the test, so a release elsewhere drops the press.
        pressed_ = -1;
        // Enabled is asked again because a timer or a posted line may have made the procedure
        // disable the button since the press.
        if (id >= 0 && dialog_.Enabled(id) && ControlRect(id).Contains(in.x, in.y))
            return DialogMsg{DialogEvent::Command, id};
        return std::nullopt;
    }
    case DialogInput::Kind::Wheel: {
        const int id =
            openDropDown_ >= 0 && listArea(openDropDown_).Contains(in.x, in.y) ? openDropDown_ : hitControl(in.x, in.y);
        const DialogControlSpec* c = spec(id);
        if (c == nullptr)
            return std::nullopt;
        if (isList(c->kind)) {
            int& t = top(id);
            // Turning away from the user goes towards the first entry. The new value is stored and
            // then read back through topOf for the upper limit: 10 entries, 6 rows, top 3 and
            // wheel -2 give 5, then 4.
            t = std::max(topOf(id) - in.wheel, 0);
            t = topOf(id);
        } else if (c->kind == ControlKind::Transcript) {
            const DialogRect inner = textArea(ControlRect(id));
            const int rows = std::max(inner.h / kLine, 1);
            const int lines = int(transcriptLines(id, inner.w / kDialogGlyphAdvance).size());
            // The sign is the other way round here because the position counts back from the end:
            // 30 lines in 8 rows allow 22.
            top(id) = std::clamp(topOf(id) + in.wheel, 0, std::max(lines - rows, 0));
        }
        return std::nullopt;
    }
    case DialogInput::Kind::Key: return key(in);
    case DialogInput::Kind::Text: {
        const DialogControlSpec* c = spec(focus_);
        if (c == nullptr || c->kind != ControlKind::Edit || !dialog_.Enabled(focus_))
            return std::nullopt;
        std::string typed;
        for (char ch : in.text) {
            const auto u = static_cast<unsigned char>(ch);
            // Bytes 0x80 to 0xBF, which continue a UTF-8 character, match neither test and are
            // dropped, so the pair C3 A9 becomes a single question mark. Typed text is thus plain
            // ASCII, and Backspace can take off one byte for one character.
            if (u >= 32 && u < 127)
                typed += ch;
            else if (u >= 0xC0) // the start of a character the font lacks
                typed += '?';
        }
        dialog_.AppendText(focus_, typed);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// An open list takes Escape, Enter and the arrows before the focused control or the dialog sees
// them.
std::optional<DialogMsg> DialogView::key(const DialogInput& in)
{
    const DialogControlSpec* focused = spec(focus_);
    switch (in.key) {
    case KEY_Escape:
        if (openDropDown_ >= 0) {
            // The first Escape closes the list with the selection unchanged; a second one cancels
            // the dialog.
            openDropDown_ = -1;
            return std::nullopt;
        }
        return DialogMsg{DialogEvent::Cancel};
    case KEY_Return:
    case KEY_KPEnter:
        if (openDropDown_ >= 0) {
            const int id = openDropDown_;
            openDropDown_ = -1;
            return hover_ >= 0 ? choose(id, hover_, true) : std::nullopt;
        }
        // A focused button comes before the default one, so Enter on a focused Cancel does not
        // press OK.
        if (focused != nullptr && isButton(focused->kind) && dialog_.Enabled(focus_))
            return DialogMsg{DialogEvent::Command, focus_};
        for (const DialogControlSpec& c : dialog_.Spec().controls)
            if (c.kind == ControlKind::DefaultButton && dialog_.Enabled(c.id))
                return DialogMsg{DialogEvent::Command, c.id};
        return std::nullopt;
    case KEY_Space:
        if (openDropDown_ < 0 && focused != nullptr && isButton(focused->kind) && dialog_.Enabled(focus_))
            return DialogMsg{DialogEvent::Command, focus_};
        return std::nullopt;
    case KEY_Tab:
        openDropDown_ = -1;
        moveFocus(in.shift ? -1 : 1);
        return std::nullopt;
    case KEY_Up:
    case KEY_Down: {
        const int step = in.key == KEY_Up ? -1 : 1;
        if (openDropDown_ >= 0) {
            const int n = dialog_.ItemCount(openDropDown_);
            if (n > 0) {
                // Moves the highlight alone; the selection waits for Enter or a press. With
                // nothing lit either arrow starts at the first entry, and the ends do not wrap.
                hover_ = std::clamp(hover_ < 0 ? 0 : hover_ + step, 0, n - 1);
                keepVisible(openDropDown_, hover_);
            }
            return std::nullopt;
        }
        if (focused == nullptr || !isList(focused->kind) || dialog_.ItemCount(focus_) == 0)
            return std::nullopt;
        const int sel = dialog_.Selection(focus_);
        const int next = sel < 0 ? 0 : std::clamp(sel + step, 0, dialog_.ItemCount(focus_) - 1);
        return choose(focus_, next, false);
    }
    case KEY_Backspace:
        if (focused != nullptr && focused->kind == ControlKind::Edit && dialog_.Enabled(focus_)) {
            std::string text = dialog_.Text(focus_);
            if (!text.empty()) {
                text.pop_back();
                dialog_.SetText(focus_, text);
            }
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Splits at line ends, then cuts each line hard at the column count without looking for word ends:
// 25 characters in 10 columns give 10, 10 and 5. Input and Draw call it with the same column
// count, so the scroll limit fits what is shown.
std::vector<std::string> DialogView::transcriptLines(int id, int columns) const
{
    std::vector<std::string> out;
    const std::string text = dialog_.Text(id);
    // With 0 columns the loop below would take nothing off cells and not end.
    columns = std::max(columns, 1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        std::string line = text.substr(start, last ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tabs become spaces here, so that a wrapped line keeps its columns.
        std::string cells;
        for (char ch : line) {
            if (ch == '\t')
                cells.append(size_t(kTabCells - int(cells.size()) % kTabCells), ' ');
            else
                cells += ch;
        }
        // The empty piece after a final line end is left out, while a blank line in between is
        // kept, because the do loop runs once even for an empty line. An empty text gives no
        // lines.
        if (!(last && cells.empty())) {
            do {
                out.push_back(cells.substr(0, size_t(columns)));
                cells.erase(0, std::min(cells.size(), size_t(columns)));
            } while (!cells.empty());
        }
        if (last)
            break;
        start = end + 1;
    }
    return out;
}

void DialogView::drawRows(const DialogCanvas& cv, int id) const
{
    const DialogRect area = listArea(id);
    const int count = dialog_.ItemCount(id);
    const int rows = visibleRows(id);
    const int first = topOf(id);
    // In an open drop-down the highlight follows hover_, in a list box the selection.
    const int lit = id == openDropDown_ && hover_ >= 0 ? hover_ : dialog_.Selection(id);
    for (int i = first; i < count && i < first + rows; ++i) {
        const DialogRect r = ItemRect(id, i);
        const bool on = i == lit;
        if (on)
            cv.fill(r, kSelection);
        cv.text(r.x + 2, r.y + (kRow - kGlyphHeight) / 2, dialog_.ItemText(id, i), on ? kLight : kBlack, r);
    }
    if (count > rows) {
        const DialogRect strip{area.x + area.w - kScrollBar, area.y, kScrollBar, area.h};
        cv.fill(strip, kFace);
        // The thumb takes the share of the strip that is on screen: 72 pixels, 6 rows and 24
        // entries give 18. With the list scrolled to its last position, 18, the thumb starts at 54
        // and so ends exactly at the bottom.
        const int h = std::max(area.h * rows / count, 4);
        const int y = strip.y + (area.h - h) * first / std::max(count - rows, 1);
        cv.fill({strip.x + 1, y, kScrollBar - 2, h}, kThumb);
    }
}

// Repaints the whole frame on each call, back to front. The layout is centred for
// kDialogFrameWidth by kDialogFrameHeight whatever size is passed; width and height just clip.
void DialogView::Draw(uint16_t* pixels, int width, int height, int pitchBytes) const
{
    const DialogCanvas cv{pixels, pitchBytes / 2, width, height};
    cv.fill({0, 0, width, height}, kBackdrop);
    const DialogRect f = Frame();
    cv.fill(f, kFace);
    cv.raised(f);
    const DialogRect bar{f.x + kBorder, f.y + kBorder, f.w - 2 * kBorder, kCaption - 2};
    cv.fill(bar, kCaptionColour);
    cv.text(bar.x + 4, bar.y + (bar.h - kGlyphHeight) / 2, dialog_.Spec().caption, kLight, bar);
    const DialogRect close = closeBox(f);
    cv.fill(close, kFace);
    cv.raised(close);
    cv.text(close.x + (close.w - 5) / 2, close.y + (close.h - kGlyphHeight) / 2, "x", kBlack, close);

    for (const DialogControlSpec& c : dialog_.Spec().controls) {
        const DialogRect r = ControlRect(c.id);
        const bool enabled = dialog_.Enabled(c.id);
        const uint16_t ink = enabled ? kBlack : kShadow;
        const int textY = r.y + (r.h - kGlyphHeight) / 2;
        switch (c.kind) {
        case ControlKind::Label: {
            int y = r.y;
            const std::string text = dialog_.Text(c.id);
            // Splits like messageBoxSpec, which makes its label as high as its lines; anything
            // beyond the rectangle is clipped, not wrapped.
            for (size_t start = 0; start <= text.size(); y += kLine) {
                const size_t end = std::min(text.find('\n', start), text.size());
                cv.text(r.x, y, text.substr(start, end - start), kBlack, r);
                start = end + 1;
            }
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            const bool down = pressed_ == c.id && pressedInside_;
            DialogRect b = r;
            // The black ring takes one pixel on each side, so the rest of the button is drawn in
            // the smaller rectangle.
            if (c.kind == ControlKind::DefaultButton || focus_ == c.id) {
                cv.edge(b, kBlack, kBlack);
                b = {b.x + 1, b.y + 1, b.w - 2, b.h - 2};
            }
            cv.fill(b, kFace);
            if (down)
                cv.edge(b, kShadow, kShadow);
            else
                cv.raised(b);
            const std::string label = dialog_.Text(c.id);
            const int tx = b.x + (b.w - DialogTextWidth(label)) / 2 + (down ? 1 : 0);
            const int ty = b.y + (b.h - kGlyphHeight) / 2 + (down ? 1 : 0);
            // A light copy one pixel down and to the right, drawn first, gives the grey label of a
            // disabled button an engraved look.
            if (!enabled)
                cv.text(tx + 1, ty + 1, label, kLight, b);
            cv.text(tx, ty, label, ink, b);
            if (focus_ == c.id)
                cv.dotted({b.x + 3, b.y + 3, b.w - 6, b.h - 6});
            break;
        }
        case ControlKind::Edit:
        case ControlKind::Transcript: {
            cv.fill(r, kWindow);
            cv.sunken(r);
            const DialogRect inner = textArea(r);
            if (c.kind == ControlKind::Edit) {
                // The end of the text stays in sight, the caret after it.
                std::string text = dialog_.Text(c.id);
                // Shortens a copy from the front; the dialog's own text stays whole. The 2 leaves
                // room for the caret.
                while (!text.empty() && DialogTextWidth(text) + 2 > inner.w)
                    text.erase(0, 1);
                cv.text(inner.x, textY, text, ink, inner);
                if (focus_ == c.id)
                    cv.fill({inner.x + DialogTextWidth(text), textY - 1, 1, kGlyphHeight + 2}, kBlack);
            } else {
                const std::vector<std::string> lines = transcriptLines(c.id, inner.w / kDialogGlyphAdvance);
                const int rows = std::max(inner.h / kLine, 1);
                const int back = std::min(topOf(c.id), std::max(int(lines.size()) - rows, 0));
                const int last = int(lines.size()) - back;
                for (int i = std::max(last - rows, 0), y = inner.y + 1; i < last; ++i, y += kLine)
                    cv.text(inner.x, y, lines[size_t(i)], kBlack, inner);
            }
            break;
        }
        case ControlKind::DropDown: {
            cv.fill(r, kWindow);
            cv.sunken(r);
            const DialogRect arrow{r.x + r.w - 2 - 16, r.y + 2, 16, r.h - 4};
            cv.fill(arrow, kFace);
            cv.raised(arrow);
            // Rows of 7, 5, 3 and 1 pixels make an arrow pointing down.
            for (int row = 0; row < 4; ++row)
                cv.fill({arrow.x + 4 + row, arrow.y + arrow.h / 2 - 2 + row, 7 - 2 * row, 1}, ink);
            const DialogRect field{r.x + 3, r.y + 3, arrow.x - r.x - 4, r.h - 6};
            // While the list is open the highlight is in the list, not in the box. With no
            // selection ItemText gives an empty string and the field stays blank.
            if (focus_ == c.id && openDropDown_ != c.id) {
                cv.fill(field, kSelection);
                cv.text(field.x + 2, textY, dialog_.ItemText(c.id, dialog_.Selection(c.id)), kLight, field);
            } else {
                cv.text(field.x + 2, textY, dialog_.ItemText(c.id, dialog_.Selection(c.id)), ink, field);
            }
            break;
        }
        case ControlKind::ListBox: {
            cv.fill(r, kWindow);
            cv.sunken(r);
            drawRows(cv, c.id);
            if (focus_ == c.id)
                cv.dotted(listArea(c.id));
            break;
        }
        }
    }
    // Drawn after all the controls, since the list hangs over those below it whatever their order
    // in the spec.
    if (openDropDown_ >= 0) {
        const DialogRect a = listArea(openDropDown_);
        const DialogRect box{a.x - 1, a.y - 1, a.w + 2, a.h + 2};
        cv.fill(box, kWindow);
        cv.edge(box, kBlack, kBlack);
        drawRows(cv, openDropDown_);
    }
}

} // namespace plat
