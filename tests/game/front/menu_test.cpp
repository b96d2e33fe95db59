// Menus and wrappers: wrap-around and its absence, scrolling by the step
// until the current item is inside, left and right for the current item only,
// the wrapper's accept and back, full slots, the darkened box, golden frames
// of a list and a scrolling menu, and no allocation while menus run.
#include "game/front/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/mem.h"
#include "game/front/namecontrol.h"
#include "support/menuwidgets_env.h"

namespace {

// An item that only notes the changes asked of it.
class SpyItem : public MenuItem {
public:
    // Size and selectability are given outright, so positions and moves can be worked out by hand
    // without a font.
    SpyItem(int id, bool canSelect, int h) : MenuItem(id)
    {
        selectable = canSelect;
        height = h;
        width = 40;
    }
    // Notes the direction just as the menu passes it on.
    void changeValue(int direction) override { changes.push_back(direction); }
    std::vector<int> changes;
};

// Builds menus out of spies and counts highlights. The fixture owns the spies and the menus hold
// plain pointers to them, so the items outlive any menu a test makes on its stack.
class MenuLists : public MenuWidgetTest {
protected:
    // Items 0..n-1 with ids 10, 20, ...; those listed are not selectable.
    std::vector<SpyItem*> Fill(BasicMenu& menu, int n, std::vector<int> unselectable = {}, int h = 10)
    {
        std::vector<SpyItem*> out;
        for (int i = 0; i < n; i++) {
            const bool off = std::find(unselectable.begin(), unselectable.end(), i) != unselectable.end();
            spies_.push_back(std::make_unique<SpyItem>(10 * (i + 1), !off, h));
            out.push_back(spies_.back().get());
            menu.addItem(out.back());
        }
        // Placed once all items are in, since an item's position depends on the heights of those
        // before it.
        menu.arrange();
        return out;
    }
    // Reads the items' own flags and not the menu's idea of the current one, so a highlight left
    // behind by a move is counted too.
    static int HighlightedCount(const BasicMenu& m)
    {
        int n = 0;
        for (int i = 0; i < m.itemCount; i++)
            n += m.items[i]->highlighted ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<SpyItem>> spies_;
};

// Pixels are 5-6-5: blue is the low five bits and red the top five, both 0 to 31.
uint16_t Blue(uint16_t p) { return p & 31; }
uint16_t Red(uint16_t p) { return p >> 11; }

} // namespace

// The codes are 0 left, 1 right, 2 up, 3 down and -1 for nothing. All four are pressed at once, so
// each call must take just one trigger, in that order, and the fifth call finds none.
TEST_F(MenuLists, ThePadDirectionTakesOneTriggerAFrameLeftRightUpDown)
{
    for (SButton* b : {&Pad[0].Down, &Pad[0].Up, &Pad[0].Right, &Pad[0].Left, &Pad[1].Up})
        b->Triggered = 1;
    std::vector<int> read;
    for (int i = 0; i < 5; i++)
        read.push_back(Menu_GetPadDirection(0));
    EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3, -1}));
    EXPECT_EQ(Pad[1].Up.Triggered, 1) << "the other pad keeps its press";
    EXPECT_EQ(Menu_GetPadDirection(1), 2);
    // A number that is not one of the two pads answers as if nothing were pressed.
    EXPECT_EQ(Menu_GetPadDirection(2), -1);
    EXPECT_EQ(Menu_GetPadDirection(-1), -1);
}

TEST_F(MenuLists, DownOnTheLastSelectableItemWrapsOnAListAndStaysOnAScrollingMenu)
{
    struct Case {
        const char* name;
        bool scrolling;
        int from; // id
        int direction;
        int to;
    };
    // Items 10 .. 50; 20 and 50 cannot be selected.
    const Case cases[] = {
        {"list: down from the last", false, 40, 3, 10},    {"list: up from the first", false, 10, 2, 40},
        {"list: up skips 20", false, 30, 2, 10},           {"scrolling: down from the last", true, 40, 3, 40},
        {"scrolling: up from the first", true, 10, 2, 10}, {"scrolling: up skips 20", true, 30, 2, 10},
        {"list: no direction", false, 30, -1, 30},
    };
    // On the list, down from 40 passes over 50 and wraps to 10, while up from 10 meets 50 first
    // and goes on to 40. The scrolling menu stays on 40, because nothing below it can be selected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListMenu list(0, 0, 512, 240, 1, 1, 4);
        ScrollingMenu scroll(0, 0, 512, 240, 1, 3, 4, 0);
        BasicMenu& menu = c.scrolling ? static_cast<BasicMenu&>(scroll) : list;
        Fill(menu, 5, {1, 4});
        menu.setHighlighted(c.from);
        menu.input(c.direction);
        EXPECT_EQ(menu.getHighlighted(), c.to);
        // Exactly one item stays lit, also when the move was refused or there was no direction.
        EXPECT_EQ(HighlightedCount(menu), 1);
    }
}

TEST_F(MenuLists, LeftAndRightReachOnlyTheCurrentItem)
{
    for (bool scrolling : {false, true}) {
        SCOPED_TRACE(scrolling ? "scrolling" : "list");
        ListMenu list(0, 0, 512, 240, 0, 0, 4);
        ScrollingMenu scroll(0, 0, 512, 240, 0, 3, 4, 0);
        BasicMenu& menu = scrolling ? static_cast<BasicMenu&>(scroll) : list;
        std::vector<SpyItem*> items = Fill(menu, 3);
        menu.setHighlighted(20);
        menu.input(0);
        menu.input(1);
        EXPECT_EQ(menu.getHighlighted(), 20);
        // Left and right arrive as 0 and 1, the same codes the pad gives, and do not move the
        // highlight.
        EXPECT_EQ(items[1]->changes, (std::vector<int>{0, 1}));
        EXPECT_TRUE(items[0]->changes.empty());
        EXPECT_TRUE(items[2]->changes.empty());
    }
}

TEST_F(MenuLists, AScrollingMenuMovesByItsStepUntilTheCurrentItemIsInsideAndNeverPast)
{
    // Ten items 10 high with 2 between: item i at offset 12 i; a window 40 high.
    ScrollingMenu menu(100, 50, 200, 40, 0, 5, 2, 1);
    std::vector<SpyItem*> items = Fill(menu, 10);
    // Input moves only the current item, from 0 to 6. The view follows later, during update.
    for (int i = 0; i < 6; i++)
        menu.input(3);
    ASSERT_EQ(menu.current, 6);
    EXPECT_EQ(items[6]->popCount, 4) << "a move pops the new item";
    // The bottom edge of item 6, which starts at 72 and ends at 82. The view may reach it but not
    // pass it.
    const int end = 6 * 12 + 10;
    std::vector<int> tops;
    // The view needs 9 updates to arrive; the others check that it then stays put.
    for (int frame = 0; frame < 30; frame++) {
        menu.update();
        tops.push_back(menu.viewTop);
        ASSERT_LE(menu.viewBottom, end);
        // The view moves as a whole, so its two edges must keep the window's height between them.
        ASSERT_EQ(menu.viewBottom - menu.viewTop, 40);
    }
    // 5 a frame from 0 until the item's bottom is the window's: 82 - 40 = 42.
    EXPECT_EQ(std::vector<int>(tops.begin(), tops.begin() + 11),
              (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 42, 42, 42}));
    EXPECT_EQ(items[6]->y + items[6]->height, menu.y + menu.height) << "placed with the view";
    // The first item is now at 8, above the window's top edge of 50.
    EXPECT_EQ(items[0]->y, 50 - 42);

    // Going up, the top edges are matched instead: 42 falls by 5 a frame to 2, and the last step
    // is cut short to 0.
    for (int i = 0; i < 6; i++)
        menu.input(2);
    tops.clear();
    for (int frame = 0; frame < 20; frame++) {
        menu.update();
        tops.push_back(menu.viewTop);
        ASSERT_GE(menu.viewTop, 0);
    }
    EXPECT_EQ(std::vector<int>(tops.begin(), tops.begin() + 11),
              (std::vector<int>{37, 32, 27, 22, 17, 12, 7, 2, 0, 0, 0}));
    EXPECT_EQ(items[0]->y, 50);
}

TEST_F(MenuLists, AWrapperStartsAfterItsHeadingAndReportsTheChoiceOrBack)
{
    struct Case {
        const char* name;
        // Pointers to members, so a case can name a button without naming a pad.
        std::vector<SButton SControl::*> presses; // one a frame, the last ends it
        int selection;
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {"cross at once", {&SControl::Cross}, 10, {145}},
        {"down, start", {&SControl::Down, &SControl::Start}, 20, {144, 145}},
        {"down, down wraps past the heading",
         {&SControl::Down, &SControl::Down, &SControl::Cross},
         10,
         {144, 144, 145}},
        {"left does not move", {&SControl::Left, &SControl::Cross}, 10, {145}},
        {"back", {&SControl::Down, &SControl::Triangle}, -1, {144, 147}},
    };
    // Arrays and not literals, as the wrapper takes pointers to writable text.
    char heading[] = "PICK ONE", one[] = "ONE", two[] = "TWO", font[] = "mainf.fnt";
    char* texts[] = {heading, one, two};
    // The heading's id is -1. It cannot be selected, so the first choice starts highlighted and
    // wrapping passes over it.
    int ids[] = {-1, 10, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds_.played.clear();
        TextMenuWrapper w(texts, ids, 3, font, false);
        EXPECT_EQ(w.menu->getHighlighted(), 10) << "starts after the heading";
        bool done = false;
        for (auto button : c.presses) {
            // Only the last press may end the menu; one that ended it early would leave later
            // presses unread.
            ASSERT_FALSE(done);
            Tap(button);
            // Accept and back are read by isDone and moves by update, so a pass that ends the menu
            // is not followed by another update.
            done = w.isDone();
            if (!done)
                w.update();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(w.getSelection(), c.selection);
        // A move plays 144, accepting 145 and backing out 147. Left plays nothing, as it does not
        // move.
        EXPECT_EQ(sounds_.ids(), c.sounds);
        EXPECT_EQ(sounds_.played.back().second, 8192);
        EXPECT_EQ(Pad[0].Cross.Triggered + Pad[0].Start.Triggered + Pad[0].Triangle.Triggered, 0) << "taken";
    }
    // The look: small scales but for the in-game font, whose loaded copy it takes.
    TextMenuWrapper main(texts, ids, 3, font, false);
    // Three quarters of the in-game font's scales below: 4900 x 3/4 = 3675 and 4096 x 3/4 = 3072.
    EXPECT_EQ((std::vector<int>{main.properties.highlightedScale, main.properties.normalScale}),
              (std::vector<int>{3675, 3072}));
    // Equal pointers show that the wrapper shares the loaded glyphs and has not loaded the font a
    // second time.
    EXPECT_EQ(main.properties.font.mpGlyphs, mainFont_->mpGlyphs);
    EXPECT_EQ((std::vector<int>{main.properties.font.mShadowDX, main.properties.font.mShadowDY}),
              (std::vector<int>{2, 2}));
    char inGame[] = "ingame1.fnt";
    TextMenuWrapper scrolled(texts, ids, 3, inGame, true);
    EXPECT_EQ((std::vector<int>{scrolled.properties.highlightedScale, scrolled.properties.normalScale}),
              (std::vector<int>{4900, 4096}));
    EXPECT_TRUE(scrolled.menu->drawBox);
    // Centred on the 512 by 240 design screen, with 128 free on either side and 80 above and
    // below.
    EXPECT_EQ((std::vector<int>{scrolled.menu->x, scrolled.menu->y, scrolled.menu->width, scrolled.menu->height}),
              (std::vector<int>{128, 80, 256, 80}));
}

TEST_F(MenuLists, FullMenusRefuseMoreItems)
{
    ListMenu list(0, 0, 512, 240, 0, 0, 0);
    ScrollingMenu scroll(0, 0, 512, 240, 0, 3, 0, 0);
    for (BasicMenu* menu : {static_cast<BasicMenu*>(&list), static_cast<BasicMenu*>(&scroll)}) {
        StartTestLog();
        // 96 items fit without a message. The 97th must be logged and dropped, leaving the count
        // and the last slot as they were.
        std::vector<SpyItem*> items = Fill(*menu, 96);
        EXPECT_EQ(TestLog().find("Out of menu slots"), std::string::npos);
        SpyItem extra(999, true, 10);
        menu->addItem(&extra);
        EXPECT_NE(TestLog().find("Out of menu slots"), std::string::npos);
        EXPECT_EQ(menu->itemCount, 96);
        EXPECT_EQ(menu->items[95], items[95]);
    }
    // A wrapper takes 32 strings and reports the rest.
    StartTestLog();
    std::vector<std::string> names;
    std::vector<char*> texts;
    std::vector<int> ids;
    for (int i = 0; i < 40; i++)
        names.push_back("ITEM " + std::to_string(i));
    // The pointers are taken only once all names are in. Growing the vector moves its strings, and
    // short strings keep their letters inside themselves, so earlier pointers would dangle.
    for (int i = 0; i < 40; i++) {
        texts.push_back(names[size_t(i)].data());
        ids.push_back(i);
    }
    char font[] = "mainf.fnt";
    TextMenuWrapper w(texts.data(), ids.data(), 40, font, false);
    // The first 32 of the 40 are kept and the menu gets the same number.
    EXPECT_EQ(w.itemCount, 32);
    EXPECT_EQ(w.menu->itemCount, 32);
    EXPECT_NE(TestLog().find("Too many strings for a menu wrapper"), std::string::npos);
}

TEST_F(MenuLists, HighlightQueriesReportWhatIsMissing)
{
    ListMenu menu(0, 0, 512, 240, 0, 0, 0);
    std::vector<SpyItem*> items = Fill(menu, 3);
    // An unknown id must not clear the highlight that is already there.
    menu.setHighlighted(77);
    EXPECT_NE(TestLog().find("requested item does not exist"), std::string::npos);
    EXPECT_EQ(menu.getHighlighted(), 10) << "unchanged";
    // Switched off on the item itself, without the menu knowing. The query then finds no lit item
    // and answers -1.
    items[0]->setHighlighted(false);
    EXPECT_EQ(menu.getHighlighted(), -1);
    EXPECT_NE(TestLog().find("No menu item highlighted"), std::string::npos);
}

// The search for the next selectable item has to stop after one round, as on a list that wraps it
// would otherwise never end. The highlight stays where it was.
TEST_F(MenuLists, AListWithoutASelectableItemGivesUpAfterOneRound)
{
    ListMenu menu(0, 0, 512, 240, 0, 0, 0);
    Fill(menu, 4, {0, 1, 2, 3});
    for (int direction : {2, 3}) {
        menu.input(direction);
        EXPECT_EQ(HighlightedCount(menu), 1);
    }
    ListMenu empty(0, 0, 512, 240, 0, 0, 0);
    // With no items there is no current one either, so placing, input and drawing must all do
    // without it.
    empty.arrange();
    empty.input(3);
    empty.draw();
    EXPECT_EQ(empty.itemCount, 0);
}

TEST_F(MenuLists, TheBoxIsOneSubtractiveQuadOverTheMenuRectangle)
{
    ListMenu menu(56, 40, 400, 160, 1, 1, 4);
    menu.drawBox = true;
    Db_FlipClear();
    // The base class's draw is called by name, so that only the box is recorded and nothing the
    // list adds.
    menu.BasicMenu::draw();
    const std::vector<P_TAG*> records = OverlayRecords();
    // The order matters: the draw mode sets how the quad after it is blended.
    ASSERT_EQ(records.size(), 2u) << "the draw mode, then the quad";
    const auto* mode = reinterpret_cast<const DR_MODE*>(records[0]);
    EXPECT_EQ(mode->depth, -1.0f);
    const auto* box = reinterpret_cast<const POLY_F4*>(records[1]);
    EXPECT_EQ(getcode(box), 0x2A) << "flat, semi-transparent";
    EXPECT_EQ((std::vector<int>{box->tag.r0, box->tag.g0, box->tag.b0}), (std::vector<int>{60, 60, 60}));
    // Corners in screen pixels: x 56 and 56 + 400 = 456 become 70 and 570, y 40 and 40 + 160 = 200
    // become 80 and 400.
    EXPECT_EQ((std::vector<int>{box->x0, box->y0, box->x3, box->y3}),
              (std::vector<int>{56 * 640 / 512, 40 * 480 / 240, 456 * 640 / 512, 200 * 480 / 240}));
    EXPECT_EQ(box->depth, -1.0f);
    menu.drawBox = false;
    Db_FlipClear();
    menu.BasicMenu::draw();
    EXPECT_TRUE(OverlayRecords().empty());
}

// A centred list with its box and arrows over a blue backdrop, the middle
// item current.
TEST_F(MenuLists, GoldenFrameOfAListMenuWithItsBoxAndArrows)
{
    Sprite2* left = Picture("arrowl.bmp", 8, 8, 0xFF0000);
    Sprite2* right = Picture("arrowr.bmp", 8, 8, 0xFF0000);
    ListMenu menu(56, 40, 400, 160, 1, 1, 4);
    menu.drawBox = true;
    menu.setArrows(left, right, 6);
    // setArrows turns the sprites' alignment inward: the left one hangs from its right edge and
    // the right one from its left, both centred on the row, so the gap holds for any arrow width.
    EXPECT_EQ((std::vector<int>{left->mXAlign, left->mYAlign, right->mXAlign, right->mYAlign}),
              (std::vector<int>{2, 1, 0, 1}));
    TextMenuItem amateur(0, "AMATEUR", &props_), pro(1, "PRO", &props_), insane(2, "INSANE", &props_);
    for (MenuItem* item :
         {static_cast<MenuItem*>(&amateur), static_cast<MenuItem*>(&pro), static_cast<MenuItem*>(&insane)})
        menu.addItem(item);
    menu.arrange();
    // One step down from AMATEUR makes PRO the current item, the one the pixel checks below look
    // for.
    menu.input(3);
    Db_FlipClear();
    menu.draw();
    // Linked last, so drawn first: behind the menu.
    Draw_Rect(0, 0, 512, 240, 0, 0, 200);
    showFrame();
    Dump("menu_list_box");

    // The backdrop's blue is measured on the frame itself, and the two checks after it compare
    // with that and not with a fixed shade.
    const int outside = Blue(shown(20, 20));
    EXPECT_GT(outside, 20) << "the backdrop";
    EXPECT_LT(Blue(shown(100, 100)), outside) << "darkened inside the box";
    EXPECT_EQ(Blue(shown(600, 460)), outside) << "not outside it";
    // The current item sits at design y 120 (x from 256 - its width / 2).
    const int rowY = Draw_ScaleY(pro.y + pro.height / 2);
    int letters = 0;
    for (int y = rowY - 6; y < rowY + 6; y++)
        for (int x = Draw_ScaleX(pro.x); x < Draw_ScaleX(pro.x + pro.width); x++)
            letters += Red(shown(x, y)) >= 20 ? 1 : 0;
    EXPECT_GT(letters, 20) << "the current item in its gold";
    // 6 is the gap and 4 half the arrow's width of 8, so the sample falls in the middle of the
    // arrow.
    const int lx = Draw_ScaleX(pro.x - 6 - 4), ay = Draw_ScaleY(pro.y + pro.height / 2 + 2);
    EXPECT_GT(Red(shown(lx, ay)), 20) << "the left arrow, its right edge at the gap";
    const int rx = Draw_ScaleX(pro.x + pro.width + 6 + 4);
    EXPECT_GT(Red(shown(rx, ay)), 20) << "the right arrow";
    // The box's draw-mode packet asks for subtraction: the darkened box stays
    // the backdrop's hue.
    EXPECT_EQ(frameHash(), 0xdde07939u) << std::hex << frameHash();
}

// A scrolling menu with underlines over a black screen, scrolled to its
// sixth item: nothing shows outside its rectangle.
TEST_F(MenuLists, GoldenFrameOfAScrollingMenuClippedWithUnderlines)
{
    ScrollingMenu menu(128, 80, 256, 60, 0, 4, 6, 1);
    menu.underline = true;
    std::vector<std::unique_ptr<TextMenuItem>> items;
    for (int i = 0; i < 8; i++) {
        items.push_back(std::make_unique<TextMenuItem>(i, ("ITEM " + std::to_string(i + 1)).c_str(), &props_));
        menu.addItem(items.back().get());
    }
    menu.arrange();
    // Five steps from the first item reach index 5, "ITEM 6".
    for (int i = 0; i < 5; i++)
        menu.input(3);
    for (int frame = 0; frame < 40; frame++)
        menu.update();
    // Without a scrolled view nothing would reach above the window, and the check for clipping
    // there would prove nothing.
    ASSERT_GT(menu.viewTop, 0);
    Db_FlipClear();
    menu.draw();
    showFrame();
    Dump("menu_scrolling");

    // Design rows 80 to 80 + 60 = 140 are screen rows 160 to 280.
    const int top = Draw_ScaleY(80), bottom = Draw_ScaleY(140);
    EXPECT_EQ(Lit(0, 0, 640, top), 0) << "clipped above";
    EXPECT_EQ(Lit(0, bottom, 640, 480), 0) << "clipped below";
    EXPECT_GT(Lit(Draw_ScaleX(128), top, Draw_ScaleX(384), bottom), 100);
    int underline = 0;
    // In 5-6-5 the line's red 64 is 8 and its blue 128 is 16. The upper limit on red keeps the
    // gold letters out of the count.
    for (int y = top; y < bottom; y++)
        for (int x = 0; x < 640; x++)
            underline += Blue(shown(x, y)) >= 16 && Red(shown(x, y)) >= 8 && Red(shown(x, y)) <= 14 ? 1 : 0;
    EXPECT_GT(underline, 300) << "lines in (64, 64, 128)";
    EXPECT_EQ(frameHash(), 0x24fdfec5u) << std::hex << frameHash();
}

// The game heap's blocks across a thousand frames of a scrolling menu and of
// a name entry, once both are built.
TEST_F(MenuLists, MenusAllocateNothingWhileTheyRun)
{
    // The usage of both heaps plus the number of free blocks, so a change that leaves the totals
    // alike but splits or joins free blocks is noticed as well.
    auto heapUse = [] {
        int freeBlocks = 0;
        for (int heap = 0; heap < kMemHeapCount; heap++)
            for (SBlockHeader* b = FirstFreeBlock[heap]; b != nullptr; b = Mem_NextFreeBlock(heap, b))
                freeBlocks++;
        return std::vector<int>{Used[0], Used[1], freeBlocks};
    };
    ScrollingMenu* menu = new ScrollingMenu(128, 80, 256, 60, 0, 4, 6, 1);
    std::vector<TextMenuItem*> items;
    for (int i = 0; i < 20; i++) {
        items.push_back(new TextMenuItem(i, "ENTRY", &props_));
        menu->addItem(items.back());
    }
    menu->arrange();
    NameControl* name = new NameControl(mainFont_, 10, 256, 60, 256, 150);
    const std::vector<int> before = heapUse();
    // Makes sure the game heap is in use at all; otherwise the comparisons below would hold
    // without testing anything.
    ASSERT_GT(before[0] + before[1], 0);
    const int directions[] = {3, 3, 3, 1, 2, 0, -1, 3};
    for (int frame = 0; frame < 1000; frame++) {
        Db_FlipClear();
        // The frame number serves as the clock, so anything timed by vblanks keeps moving during
        // the run.
        GameVblanks.store(frame);
        menu->input(directions[frame % 8]);
        menu->update();
        menu->draw();
        // Every seventh frame against eight directions: 7 and 8 share no factor, so over 56 frames
        // a press meets each direction once.
        if (frame % 7 == 0)
            Tap(&SControl::Cross);
        name->update(directions[frame % 8]);
        name->draw();
        ASSERT_EQ(heapUse(), before) << "frame " << frame;
    }
    delete name;
    // The menu does not own its items. It goes first, so it never holds pointers to deleted ones.
    delete menu;
    for (TextMenuItem* item : items)
        delete item;
}
