/*
 * Moves, draws and edits a tree of screen elements, and writes parts of video memory to BMP files.
 * An update takes an element one step nearer its home position; a list's draw passes its own
 * position down, so children are placed relative to it. The layout editor picks one element with
 * next and prev and lets the pad change its home, which later updates slide toward. The grabs
 * share writeGrab and differ in size, file counter and the video-memory row they name for each row
 * of the file.
 */
#include "render/screenelement.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "runtime/debug.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/utils.h"
#include "runtime/pathmap.h"
#include "pc/pchost.h"
#include "pc/pclibetc.h"
#include "pc/pclibgpu.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/prim.h"
#include "platform/reset.h"

SScreenElementState gScreenElement;

int& ScreenGrabMode = gScreenElement.ScreenGrabMode;

namespace {

// What only this file reads.
struct State {
    // Shared by every element being edited: 10 frames shown, 10 hidden.
    int blink = 0;
    // The next number of each kind of screen grab.
    int grabCounters[3] = {0, 0, 0};
};
State gState;

char* copyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Mem_New(unsigned(n), 0, 1, nullptr));
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

// ---- ScreenElement ----

ScreenElement::ScreenElement(int homeX, int homeY, int startX, int startY)
    : mHomeX(homeX), mHomeY(homeY), mX(startX == -1 ? homeX : startX), mY(startY == -1 ? homeY : startY)
{}

void ScreenElement::slide(int shift)
{
    if (mDelay > 0) {
        --mDelay;
        return;
    }
    auto step = [shift](int& pos, int home) {
        const int d = home - pos;
        if (d > -2 && d < 2) {
            pos = home;
            return;
        }
        // With shift 2 a distance of 20 closes in steps of 5, 3, 3, 2 and then 1 until the snap.
        // At distances 2 and 3 the shift gives 0, and without the fallback to d >> 1 the element
        // would stop short of home.
        int s = d >> shift;
        if (s == 0)
            s = d >> 1;
        pos += s;
    };
    step(mX, mHomeX);
    step(mY, mHomeY);
    mArrived = (mX == mHomeX && mY == mHomeY) ? 1 : 0;
}

void ScreenElement::update() { slide(); }

// Reached by element types that have no width of their own, such as lists, so a list cannot serve
// as a child of a row that is arranged.
int ScreenElement::width()
{
    ASSERT_HERE(false, "This should only be called on prompt, text, or sprite element");
    return -1;
}

void ScreenElement::layout(Font* font)
{
    ASSERT_HERE(font != nullptr, "No font");
    ++gState.blink;
    mHidden = gState.blink > 10 ? 1 : 0;
    if (gState.blink >= 20)
        gState.blink = 0;
    const SControl& pad = Pad[0];
    // A move shows the element and restarts the blink, so it stays visible while a direction is
    // held.
    auto moved = [this] {
        mHidden = 0;
        gState.blink = 0;
    };
    if (pad.Left.IsDown)
        --mHomeX, moved();
    if (pad.Right.IsDown)
        ++mHomeX, moved();
    if (pad.Up.IsDown)
        --mHomeY, moved();
    if (pad.Down.IsDown)
        ++mHomeY, moved();
    if (font != nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%d %d", mHomeX, mHomeY);
        font->print(100, 20, text, 0);
    }
}

// One walk over the tree shares the found flag, which the caller sets to 0 first. The element
// equal to current sets the flag, and the next one visited returns itself. Null means that current
// came last or is not in the tree.
ScreenElement* ScreenElement::next(ScreenElement* current, int* found)
{
    if (*found)
        return this;
    if (current == this)
        *found = 1;
    return nullptr;
}

ScreenElement* ScreenElement::prev(ScreenElement* current, int* found) { return ScreenElement::next(current, found); }

// ---- ScreenElementList ----

ScreenElementList::ScreenElementList(int homeX, int homeY, int startX, int startY)
    : ScreenElement(homeX, homeY, startX, startY)
{}

// Items belong to the list once added, so they must come from new and be in one list only.
ScreenElementList::~ScreenElementList()
{
    for (ScreenElement*& item : mpItems) {
        delete item;
        item = nullptr;
    }
}

void ScreenElementList::addItem(ScreenElement* item)
{
    ASSERT_HERE(item != nullptr, "No screen element to add");
    // A null child would be called through later.
    if (item == nullptr)
        return;
    for (ScreenElement*& slot : mpItems) {
        if (slot == nullptr) {
            slot = item;
            ++mNumItems;
            return;
        }
    }
    ASSERT_HERE(false, "Too many screen elements in list!");
}

void ScreenElementList::update()
{
    for (int i = 0; i < mNumItems; ++i)
        if (mpItems[i] != nullptr)
            mpItems[i]->update();
    slide();
}

// A list ignores its own mDelay here, unlike text and sprites; mHidden stops the whole subtree.
// With x = 0, a child at -30 in a list at 256 lands at 226.
void ScreenElementList::draw(int x, int y)
{
    if (mHidden)
        return;
    for (ScreenElement* item : mpItems)
        if (item != nullptr)
            item->draw(x + mX, y + mY);
}

void ScreenElementList::layout(Font* font) { ScreenElement::layout(font); }

// The list comes before its children: with children A and B the order is list, A, B.
ScreenElement* ScreenElementList::next(ScreenElement* current, int* found)
{
    if (*found)
        return this;
    if (current == this)
        *found = 1;
    for (ScreenElement* item : mpItems)
        if (item != nullptr)
            if (ScreenElement* e = item->next(current, found))
                return e;
    return nullptr;
}

// Mirrors next: children from last to first, then the list itself, so stepping back from the first
// child selects the list.
ScreenElement* ScreenElementList::prev(ScreenElement* current, int* found)
{
    for (int i = kMaxItems - 1; i >= 0; --i)
        if (mpItems[i] != nullptr)
            if (ScreenElement* e = mpItems[i]->prev(current, found))
                return e;
    if (*found)
        return this;
    if (current == this)
        *found = 1;
    return nullptr;
}

HorizontalScreenElementList::HorizontalScreenElementList(int left, int right, int y)
    : ScreenElementList((left + right) / 2, y, -1, -1)
{}

// Children 40 and 57 wide give a total of 100, so their homes are -50 and -7 and the row ends at
// 50. Call it after adding items and again when a width changes. Only homes are set; mX still has
// to slide or be snapped there.
void HorizontalScreenElementList::arrange()
{
    int total = 0;
    for (int i = 0; i < mNumItems; ++i)
        total += mpItems[i]->width() + (i > 0 ? 3 : 0);
    int x = -total / 2;
    for (int i = 0; i < mNumItems; ++i) {
        mpItems[i]->mHomeX = x;
        DEBUG_printf("mHomeX[%d] = %d\n", i, x);
        x += mpItems[i]->width() + 3;
    }
}

// ---- TextScreenElement ----

TextScreenElement::TextScreenElement(const char* text, Font* font, int homeX, int homeY, int startX, int startY)
    : ScreenElement(homeX, homeY, startX, startY)
{
    ASSERT_HERE(text != nullptr, "No string pointer");
    ASSERT_HERE(text == nullptr || text[0] != '\0', "No string");
    ASSERT_HERE(font != nullptr, "No font");
    mpText = copyText(text);
    mpFont = font;
}

TextScreenElement::~TextScreenElement()
{
    ASSERT_HERE(mpText != nullptr, "No string");
    if (mpText != nullptr)
        Mem_Delete(mpText);
    mpText = nullptr;
}

void TextScreenElement::setString(const char* text)
{
    ASSERT_HERE(mpText != nullptr, "No string");
    if (mpText != nullptr)
        Mem_Delete(mpText);
    ASSERT_HERE(text != nullptr, "No string pointer");
    ASSERT_HERE(text == nullptr || text[0] != '\0', "No string");
    mpText = copyText(text);
}

void TextScreenElement::draw(int x, int y)
{
    // The element is not drawn while its delay counts down; it appears at its start position once
    // the count reaches 0.
    if (mDelay > 0 || mHidden || mpFont == nullptr)
        return;
    mpFont->print(x + mX, y + mY, mpText, mFarFlag);
}

int TextScreenElement::width() { return mpFont != nullptr ? mpFont->getWidth(mpText) : 0; }

// ---- SpriteScreenElement ----

SpriteScreenElement::SpriteScreenElement(const char* bmpFile, int homeX, int homeY, int startX, int startY, int yAlign,
                                         int xAlign)
    : ScreenElement(homeX, homeY, startX, startY)
{
    ASSERT_HERE(bmpFile != nullptr, "No filename pointer");
    ASSERT_HERE(bmpFile == nullptr || bmpFile[0] != '\0', "No filename");
    if (bmpFile == nullptr)
        return;
    mpSprite = new Sprite2(const_cast<char*>(bmpFile), 1, 64, 64);
    ASSERT_HERE(mpSprite != nullptr, "Sprite creation failed");
    mpSprite->removeFromMemory();
    mpSprite->mYAlign = uint8_t(yAlign);
    mpSprite->mXAlign = uint8_t(xAlign);
}

SpriteScreenElement::~SpriteScreenElement()
{
    ASSERT_HERE(mpSprite != nullptr, "No sprite");
    delete mpSprite;
    mpSprite = nullptr;
}

void SpriteScreenElement::draw(int x, int y)
{
    if (mDelay > 0 || mHidden || mpSprite == nullptr)
        return;
    mpSprite->draw(x + mX, y + mY, mFarFlag);
}

int SpriteScreenElement::width()
{
    ASSERT_HERE(mpSprite != nullptr, "No sprite");
    return mpSprite ? mpSprite->getWidth() : 0;
}

int SpriteScreenElement::height()
{
    ASSERT_HERE(mpSprite != nullptr, "No sprite");
    return mpSprite ? mpSprite->getHeight() : 0;
}

// ---- ScreenElementLayoutEditor ----

ScreenElementLayoutEditor::ScreenElementLayoutEditor(ScreenElementList* list)
{
    ASSERT_HERE(list != nullptr, "No element list");
    ASSERT_HERE(list == nullptr || list->mpItems[0] != nullptr, "No first element in list");
    mpList = list;
    mpCurrent = list ? list->mpItems[0] : nullptr;
    mActive = 0;
}

void ScreenElementLayoutEditor::layout(Font* font)
{
    ASSERT_HERE(mpCurrent != nullptr, "No current screen element");
    SControl& pad = Pad[0];
    // Pressing L2 while L1 is held turns the editor on or off. L1's trigger is cleared too, or the
    // same press could also step back to the previous element below.
    if (pad.L2.Triggered) {
        if (pad.L1.IsDown) {
            mActive = !mActive;
            pad.L1.Triggered = 0;
        }
        pad.L2.Triggered = 0;
    }
    if (!mActive || mpList == nullptr || mpCurrent == nullptr)
        return;
    if (pad.R1.Triggered) {
        // The blink may have left this element hidden, and layout will not run on it once another
        // is current.
        mpCurrent->mHidden = 0;
        pad.R1.Triggered = 0;
        int found = 0;
        ScreenElement* n = mpList->next(mpCurrent, &found);
        mpCurrent = n ? n : mpList->mpItems[0];
    }
    if (pad.L1.Triggered && mpCurrent != nullptr) {
        mpCurrent->mHidden = 0;
        pad.L1.Triggered = 0;
        int found = 0;
        ScreenElement* p = mpList->prev(mpCurrent, &found);
        // prev gives null when current is the list itself. To wrap round to the last element, next
        // is followed from the first child until it gives null: with children A and B, p ends at
        // B.
        if (p == nullptr) {
            p = mpList->mpItems[0];
            for (ScreenElement* e = p; e != nullptr;) {
                p = e;
                found = 0;
                e = mpList->next(e, &found);
            }
        }
        mpCurrent = p;
    }
    if (mpCurrent != nullptr)
        mpCurrent->layout(font);
    Pad_ClearTriggers(&pad);
}

// ---- Screen grabs ----

namespace {

void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// "c:\psx\rq7\pic???.bmp" with the counter's three digits, counting on.
std::string grabName(int which)
{
    int& n = gState.grabCounters[which];
    char name[] = "c:\\psx\\rq7\\pic???.bmp";
    char* q = std::strchr(name, '?');
    // The digits are the counter modulo 1000: 7 gives pic007.bmp, and 1000 gives pic000.bmp again.
    q[0] = char('0' + (n / 100) % 10);
    q[1] = char('0' + (n / 10) % 10);
    q[2] = char('0' + n % 10);
    ++n;
    return name;
}

void waitForVideo()
{
    DrawSync(0);
    Pause(2);
    DrawSync(0);
}

// One video-memory row: read back, painted for progress, put back.
void readRow(int y, int width, int index, std::vector<uint16_t>& row)
{
    RECT16 rect{0, int16_t(y), int16_t(width), 1};
    std::fill(row.begin(), row.end(), 0);
    // The read must come before the clear, since row then holds the only copy of what is put back
    // below.
    PSXSTUB_ReadRect(&rect, row.data());
    PSXSTUB_ClearRect(&rect, 255, 255, 255);
    DrawSync(0);
    if (index % 16 == 0)
        VSync(2);
    PSXSTUB_UploadRect(&rect, row.data());
}

// Writes a grab: the header, then `height` rows bottom-up, row r of the file
// taken from video-memory row source(r).
template <class Source>
void writeGrab(int which, int width, int height, Source source)
{
    waitForVideo();
    const std::string name = grabName(which);
    PCinit();
    // The grab's folders may not exist yet in the working folder.
    const std::string path = PC_MapPath(name.c_str());
    if (!path.empty()) {
        // With an error code create_directories reports failure without throwing a filesystem
        // error; a folder still missing then shows up as a failed PCcreat.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    const int handle = PCcreat(name.c_str(), 0);
    if (handle < 0) {
        DEBUG_printf("Screen grab %s could not be created\n", name.c_str());
        return;
    }
    PClseek(handle, 0, 0);
    // BMP rows take a multiple of four bytes and no padding is written, so width must be a
    // multiple of 4, as 512, 640 and 1024 are.
    const uint32_t imageSize = uint32_t(width) * uint32_t(height) * 3;
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + imageSize);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, uint32_t(width));
    put32(header + 22, uint32_t(height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, imageSize);
    put32(header + 38, 4740);
    put32(header + 42, 4740);
    PCwrite(handle, header, sizeof header);

    std::vector<uint16_t> row(size_t(width), 0);
    std::vector<uint8_t> out(size_t(width) * 3);
    for (int r = 0; r < height; ++r) {
        readRow(source(r), width, r, row);
        for (int x = 0; x < width; ++x) {
            const uint16_t p = row[size_t(x)];
            // BMP pixels are stored blue, green, red. Each 5-bit part is shifted up by 3, so 31
            // becomes 248, and bit 15 is dropped.
            out[size_t(x) * 3 + 0] = uint8_t(((p >> 10) & 31) << 3);
            out[size_t(x) * 3 + 1] = uint8_t(((p >> 5) & 31) << 3);
            out[size_t(x) * 3 + 2] = uint8_t((p & 31) << 3);
        }
        PCwrite(handle, out.data(), int(out.size()));
    }
    PCclose(handle);
}

} // namespace

void ScreenGrab_WriteBMP(int width, int height)
{
    writeGrab(0, width, height, [height](int r) { return height - 1 - r; });
}

void ScreenGrab_GrabScreen()
{
    if (ScreenGrabMode == 2) {
        ScreenGrab_WriteBMP(1024, 512);
        return;
    }
    // With a SCREENHEIGHT of 240, factor 16 gives 384 file rows and a step of 625, so eight file
    // rows use up five screen rows: 239, 239, 238, 238, 237, 236, 236, 235. Holding L1 gives
    // factor 10, a step of 1000 and one file row per screen row.
    const int factor = Pad[0].L1.IsDown ? 10 : 16;
    const int height = SCREENHEIGHT * factor / 10;
    const int step = 10000 / factor;
    int source = SCREENHEIGHT - 1;
    int sum = 0;
    writeGrab(1, 512, height, [&](int) {
        const int y = source;
        const int before = sum / 1000;
        sum += step;
        // sum counts thousandths of a screen row, and source moves on only when the whole part
        // changes. The callback therefore has to run once per file row, in order, as writeGrab
        // does. The test on source keeps it from going below row 0.
        if (sum / 1000 != before && source > 0) {
            RECT16 mark{0, int16_t(source), 512, 1};
            PSXSTUB_ClearRect(&mark, 0, 0, 100);
            RECT16 other{0, int16_t(source ^ 256), 512, 1};
            PSXSTUB_ClearRect(&other, 0, 0, 100);
            --source;
        }
        return y;
    });
}

void ScreenGrab_Grab640x480()
{
    writeGrab(2, 640, 480, [](int r) { return 479 - r; });
}

void ScreenElement_ResetForTest()
{
    gScreenElement = {};
    gState = {};
}
CORVEL_RESET("screenelement", 375, ScreenElement_ResetForTest)
