// Screen elements: the slide home, delays, nesting, the 32-child limit, the
// layout editor's traversal and pad handling, text and sprite leaves, a drawn
// screen of nested elements, and the debug screen grabs' files.
#include "render/screenelement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/pad.h"
#include "render/font.h"
#include "render/image.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/twod_env.h"

namespace {

// A leaf that records where it was drawn.
class Dot : public ScreenElement {
public:
    // A start of -1 means that the element begins at its home on that axis.
    Dot(int hx, int hy, int sx = -1, int sy = -1) : ScreenElement(hx, hy, sx, sy) {}
    void draw(int x, int y) override
    {
        // The x and y passed in are the parent's position, so the sum is the place on screen.
        // Hiding is left to each leaf's own draw, hence the test here.
        if (!mHidden)
            drawn.push_back({x + mX, y + mY});
    }
    struct At {
        int x, y;
    };
    std::vector<At> drawn;
};

class Elements : public TwoDTest {
protected:
    // The pad and the screen element state are global, so they are reset before each test; the pad
    // is reset again afterwards, as a test may stop with a button still held.
    void SetUp() override
    {
        TwoDTest::SetUp();
        Pad_ResetForTest();
        ScreenElement_ResetForTest();
        FontManager::Init();
    }
    void TearDown() override
    {
        // Tests that never asked for the font have nothing to unload.
        if (font_ != nullptr)
            FontManager::UnloadFont("se.fnt");
        Pad_ResetForTest();
        TwoDTest::TearDown();
    }
    // Built on first use and then shared within the test. The drop shadow is switched off so that
    // each visible glyph gives one overlay entry, which the counts below rely on.
    Font* font()
    {
        if (font_ == nullptr) {
            const fixture::Bytes b = fixture::Fnt(fixture::SimpleFont(40, 8, 6, std::vector<int>(40, 8)));
            font_ = FontManager::AddFont(b.data(), b.size(), "se.fnt");
            font_->mDropShadow = 0;
        }
        return font_;
    }
    Font* font_ = nullptr;
};

// Each update moves by a quarter of the distance left, rounded down, and by at least 1. From 75
// the distance is -75, a quarter rounds down to -19, and x becomes 56; from -75 the step is 18 and
// x becomes -57. The two directions therefore differ, taking 14 and 17 updates.
TEST_F(Elements, SlideHome)
{
    struct Case {
        int start;
        std::vector<int> path;
    };
    const Case cases[] = {
        {100, {75, 56, 42, 31, 23, 17, 12, 9, 6, 4, 3, 2, 1, 0}},
        {-100, {-75, -57, -43, -33, -25, -19, -15, -12, -9, -7, -6, -5, -4, -3, -2, -1, 0}},
    };
    for (const Case& c : cases) {
        Dot d(0, 0, c.start, 5);
        std::vector<int> path;
        // The cap makes an element that never arrives fail the comparison instead of hanging the
        // test. As the path ends with a single 0, mArrived must be set by the very update that
        // reaches home.
        while (!d.mArrived && path.size() < 40) {
            d.update();
            path.push_back(d.mX);
        }
        EXPECT_EQ(path, c.path) << c.start;
    }
    Dot home(30, 40);
    EXPECT_EQ(home.mX, 30);
    home.update();
    EXPECT_EQ(home.mArrived, 1);
    // The delay uses up three updates without movement; the fourth takes the first quarter step,
    // from 100 to 75.
    Dot late(0, 0, 100, 0);
    late.mDelay = 3;
    for (int i = 0; i < 3; ++i)
        late.update();
    EXPECT_EQ(late.mX, 100);
    late.update();
    EXPECT_EQ(late.mX, 75);
}

TEST_F(Elements, ListsNestAndHide)
{
    auto* list = new ScreenElementList(100, 50, -1, -1);
    // Starts at x 0 with its home at 10, so the first update moves it by 10 / 4, rounded down to
    // 2.
    auto* child = new Dot(10, 20, 0, 20);
    list->addItem(child);
    list->mHidden = 1;
    list->update();
    EXPECT_EQ(child->mX, 2); // updated though hidden
    list->draw(0, 0);
    EXPECT_TRUE(child->drawn.empty());
    list->mHidden = 0;
    // More than enough for the child to get home: 2, 4, 5 and then one at a time up to 10.
    for (int i = 0; i < 20; ++i)
        list->update();
    list->draw(0, 0);
    ASSERT_EQ(child->drawn.size(), 1u);
    // List and child positions add up: 100 + 10 across and 50 + 20 down.
    EXPECT_EQ(child->drawn[0].x, 110);
    EXPECT_EQ(child->drawn[0].y, 70);
    // A plain list has no size of its own: it answers -1 and logs why.
    EXPECT_EQ(list->width(), -1);
    EXPECT_NE(log().find("This should only be called on prompt, text, or sprite element"), std::string::npos);
    delete list;
}

// A refused child, null or one too many, is logged and leaves the count as it was. The list
// deletes the children it took, but a refused one still belongs to the caller.
TEST_F(Elements, AtMost32ChildrenAndNoNullChild)
{
    auto* list = new ScreenElementList(0, 0, -1, -1);
    list->addItem(nullptr);
    EXPECT_EQ(list->mNumItems, 0);
    EXPECT_NE(log().find("No screen element to add"), std::string::npos);
    for (int i = 0; i < 32; ++i)
        list->addItem(new Dot(i, 0));
    auto* extra = new Dot(99, 0);
    list->addItem(extra);
    EXPECT_EQ(list->mNumItems, 32);
    EXPECT_NE(log().find("Too many screen elements in list!"), std::string::npos);
    // Walks a completely full list, where a loop going one past the last slot would do harm.
    list->update();
    list->draw(0, 0);
    delete extra; // the caller keeps it
    delete list;
}

TEST_F(Elements, LayoutEditorWalksTheTreeAndTakesThePad)
{
    auto* root = new ScreenElementList(0, 0, -1, -1);
    auto* c0 = new Dot(1, 1);
    auto* c1 = new ScreenElementList(2, 2, -1, -1);
    auto* d0 = new Dot(3, 3);
    auto* d1 = new Dot(4, 4);
    auto* c2 = new Dot(5, 5);
    root->addItem(c0);
    root->addItem(c1);
    c1->addItem(d0);
    c1->addItem(d1);
    root->addItem(c2);
    ScreenElementLayoutEditor editor(root);
    // Editing begins at the root's first child, not at the root itself.
    ASSERT_EQ(editor.mpCurrent, c0);
    Font* f = font();

    SControl& pad = Pad[0];
    // Off: the screen's presses are left alone.
    pad.R1.Triggered = 1;
    editor.layout(f);
    EXPECT_EQ(editor.mpCurrent, c0);
    EXPECT_EQ(pad.R1.Triggered, 1);
    pad.R1.Triggered = 0;
    // L1 held with an L2 press turns editing on.
    pad.L1.IsDown = 1;
    pad.L2.Triggered = 1;
    editor.layout(f);
    EXPECT_EQ(editor.mActive, 1);
    EXPECT_EQ(pad.R1.Triggered, 0); // all presses taken while editing
    pad.L1.IsDown = 0;

    // Presses a button for one frame. While editing, layout clears the press, so the same button
    // can be pressed again by the next call.
    auto press = [&](SButton& b) {
        b.Triggered = 1;
        editor.layout(f);
        return editor.mpCurrent;
    };
    // Forward order visits a list before its children and then goes on with the list's next
    // sibling. After the last element it wraps to c0 and leaves out the root, which only the
    // backward walk stops at.
    const std::vector<ScreenElement*> forward = {c1, d0, d1, c2, c0};
    for (ScreenElement* e : forward)
        EXPECT_EQ(press(pad.R1), e);
    EXPECT_EQ(press(pad.L1), root); // before the first child: the root list
    EXPECT_EQ(press(pad.L1), c2);   // before the root: the last element
    EXPECT_EQ(press(pad.L1), d1);

    // The element being edited follows the d-pad and shows its home.
    Db_FlipClear();
    pad.Right.IsDown = 1;
    pad.Down.IsDown = 1;
    editor.layout(f);
    // A held direction moves the home by one per frame, on both axes at once: from (4, 4) to (5,
    // 5).
    EXPECT_EQ(d1->mHomeX, 5);
    EXPECT_EQ(d1->mHomeY, 5);
    EXPECT_EQ(d1->mHidden, 0);
    EXPECT_EQ(overlay().size(), 2u); // "5 5": two digits, the space draws nothing
    pad.Right.IsDown = pad.Down.IsDown = 0;
    // Then blinks: shown for 10 frames, hidden for 10.
    std::vector<int> hidden;
    // The d-pad frame above is not counted: the ten shown frames are indices 0 to 9, and hiding
    // starts at 10.
    for (int i = 0; i < 20; ++i) {
        editor.layout(f);
        hidden.push_back(d1->mHidden);
    }
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), 1), 10);
    EXPECT_EQ(hidden[9], 0);
    EXPECT_EQ(hidden[10], 1);

    // The same chord switches editing off, after which presses are left for the screen again, as
    // the Square press below shows.
    pad.L1.IsDown = 1;
    pad.L2.Triggered = 1;
    editor.layout(f);
    EXPECT_EQ(editor.mActive, 0);
    pad.L1.IsDown = 0;
    pad.Square.Triggered = 1;
    editor.layout(f);
    EXPECT_EQ(pad.Square.Triggered, 1);
    // Deletes the whole tree. The editor's mpCurrent still points into it, so layout must not be
    // called after this.
    delete root;
}

TEST_F(Elements, TextAndSpriteLeaves)
{
    Font* f = font();
    auto* text = new TextScreenElement("AB", f, 10, 20, -1, -1);
    // Each character of this font adds 12, and setString measures again, so three characters give
    // 36.
    EXPECT_EQ(text->width(), 24);
    text->setString("ABC");
    EXPECT_EQ(text->width(), 36);
    // While a delay is left, draw puts out nothing. Drawing does not count it down; update does,
    // so the test clears it by hand.
    text->mDelay = 1;
    text->draw(0, 0);
    EXPECT_TRUE(overlay().empty());
    text->mDelay = 0;
    text->draw(0, 0);
    EXPECT_EQ(overlay().size(), 3u);
    delete text;

    // Missing string and font are both logged, yet the element is still built, so draw has to cope
    // with having neither.
    auto* bad = new TextScreenElement(nullptr, nullptr, 0, 0, -1, -1);
    EXPECT_NE(log().find("No string pointer"), std::string::npos);
    EXPECT_NE(log().find("No font"), std::string::npos);
    bad->draw(0, 0);
    delete bad;

    fixture::BmpLayout l;
    l.width = 32;
    l.height = 16;
    l.pixels.assign(32 * 16, 1);
    writeData("elem.bmp", fixture::Bmp(l));
    // The last two arguments are the vertical alignment and then the horizontal one, the reverse
    // of the x, y order of the positions before them.
    auto* sprite = new SpriteScreenElement("elem.bmp", 0, 0, -1, -1, 2, 1);
    ASSERT_NE(sprite->mpSprite, nullptr);
    EXPECT_EQ(sprite->mpSprite->mYAlign, 2);
    EXPECT_EQ(sprite->mpSprite->mXAlign, 1);
    EXPECT_EQ(sprite->width(), 32);
    EXPECT_EQ(sprite->height(), 16);
    delete sprite;
}

// A screen of nested elements: a list at (100, 50) holding a picture at
// (10, 20) and a text at (10, 60), both at home.
TEST_F(Elements, GoldenFrameOfNestedElements)
{
    fixture::BmpLayout l;
    l.width = 32;
    l.height = 16;
    l.palette = {0, 0xFF0000, 0x00FF00};
    // Left half colour 1, red, and right half colour 2, green, so a mirrored or shifted picture
    // shows in the probes.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            l.pixels.push_back(x < 16 ? 1 : 2);
    writeData("elem.bmp", fixture::Bmp(l));
    auto* root = new ScreenElementList(0, 0, -1, -1);
    auto* inner = new ScreenElementList(100, 50, -1, -1);
    root->addItem(inner);
    inner->addItem(new SpriteScreenElement("elem.bmp", 10, 20, -1, -1, 0, 0));
    inner->addItem(new TextScreenElement("A", font(), 10, 60, -1, -1));
    root->update();
    root->draw(0, 0);
    showFrame();
    // Picture: design 110..142 x 70..86, screen 137..177 x 140..172, red left of 157.
    // Text: design 110..118 x 110..118, screen 137..147 x 220..236.
    struct Probe {
        int x, y;
        uint16_t colour;
    };
    // Design x is scaled by 1.25 and y by 2: the picture's left edge is 100 + 10 = 110, or 137 on
    // screen, and its top is 50 + 20 = 70, or 140. The black probes lie just outside the picture
    // or the letter. Colours are 5-6-5, so 0xF800 is red.
    const Probe probes[] = {
        {140, 150, 0xF800}, {170, 150, 0x07E0}, {134, 150, 0}, {140, 175, 0},
        {140, 228, 0xA514}, {150, 228, 0},      {140, 238, 0},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shown(p.x, p.y), p.colour) << p.x << "," << p.y;
    // Covers what the probes do not. If only this fails, the difference lies away from the points
    // above.
    EXPECT_EQ(frameHash(), 2114868677u);
    delete root;
}

TEST_F(Elements, ScreenGrabsWriteNumbered24BitFiles)
{
    struct Case {
        void (*grab)();
        int mode;
        bool l1;
        int width, height;
    };
    // ScreenGrab_GrabScreen picks its size from the mode and the pad: 512x384 normally, 512x240
    // with L1 held, 1024x512 in mode 2.
    const Case cases[] = {
        {ScreenGrab_Grab640x480, 0, false, 640, 480},
        {ScreenGrab_GrabScreen, 0, false, 512, 384},
        {ScreenGrab_GrabScreen, 0, true, 512, 240},
        {ScreenGrab_GrabScreen, 2, false, 1024, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Numbering and files both start afresh for each case, so every case writes pic000 and
        // pic001.
        ScreenElement_ResetForTest();
        std::filesystem::remove_all(dir_.path() / "psx");
        ScreenGrabMode = c.mode;
        Pad[0].L1.IsDown = c.l1;
        c.grab();
        c.grab();
        Pad[0].L1.IsDown = 0;
        for (const char* name : {"psx/rq7/pic000.bmp", "psx/rq7/pic001.bmp"}) {
            const std::string file = dir_.read(name);
            fixture::Bmp24Read bmp = fixture::ReadBmp24(file);
            ASSERT_TRUE(bmp.ok) << name;
            EXPECT_EQ(bmp.width, c.width);
            EXPECT_EQ(bmp.height, c.height);
            EXPECT_EQ(bmp.dataOffset, 54u);
            EXPECT_EQ(bmp.infoSize, 40u);
            EXPECT_EQ(bmp.planes, 1);
            // The headers take 14 + 40 = 54 bytes. Every width here gives rows that are a multiple
            // of four bytes, such as 640 * 3 = 1920, so no row padding enters the sum.
            EXPECT_EQ(bmp.fileSize, 54u + uint32_t(c.width * c.height * 3));
            EXPECT_EQ(bmp.imageSize, uint32_t(c.width * c.height * 3));
            EXPECT_EQ(bmp.trailing[0], 4740u);
            EXPECT_EQ(bmp.trailing[1], 4740u);
            EXPECT_EQ(file.size(), 54u + size_t(c.width) * size_t(c.height) * 3);
        }
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "psx/rq7/pic002.bmp"));
    }
    // The mode is global and would change the size of grabs in later tests.
    ScreenGrabMode = 0;
}

} // namespace
