// Text windows: their line count, the three ways to write text and number
// lines, colours, the list they live in, and what their drawing queues and
// links. Lines and colours out of range are reported and nothing is written.
#include "game/front/textwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/m3ddefs.h"
#include "support/logfile.h"
#include "support/twod_env.h"
#include "world/spritetext.h"

namespace {

class TextWindows : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
    }
    // The window's lines, numbers as "#n", empty lines as "".
    static std::vector<std::string> Lines(const TextWindow& w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w.lineCount; i++) {
            if (w.attributes[i] & kTextLineNumber)
                out.push_back("#" + std::to_string(w.lines[i].number));
            else
                out.push_back(w.lines[i].text != nullptr ? w.lines[i].text : "");
        }
        return out;
    }
    char title_[8] = "stats";
};

TEST_F(TextWindows, TheHeightGivesTheLineCount)
{
    struct Case {
        int height, lines;
    };
    for (const Case c : {Case{40, 4}, Case{16, 1}, Case{15, 0}, Case{8, 0}, Case{0, 0}}) {
        TextWindow w(title_, 0, 0, 100, c.height);
        EXPECT_EQ(w.lineCount, c.lines) << c.height;
        EXPECT_EQ(Lines(w), std::vector<std::string>(size_t(c.lines))) << c.height;
    }
}

TEST_F(TextWindows, LinesAreSetAddedAtTheBottomOrAtTheTop)
{
    TextWindow w(title_, 0, 0, 100, 40);
    w.setLine(0, "a");
    w.setNumber(2, 7);
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"a", "", "#7", ""}));
    w.addLineBottom("b");
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"", "#7", "", "b"}));
    w.addNumberBottom(-3);
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"#7", "", "b", "#-3"}));
    w.addLineTop("c");
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"c", "#7", "", "b"}));
    w.addNumberTop(9);
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"#9", "c", "#7", ""}));
    // A text over a number line makes it a text line again.
    w.setLine(0, "d");
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"d", "c", "#7", ""}));
    // Colours move with their lines.
    w.setLineColour(1, 2);
    w.addLineTop("e");
    EXPECT_EQ(w.attributes[2] & kTextLineColourMask, 2);
    w.clear();
    EXPECT_EQ(Lines(w), std::vector<std::string>(4));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(w.attributes[i], 0);
    EXPECT_EQ(TestLog().find("Bad"), std::string::npos);
}

TEST_F(TextWindows, LinesAndColoursOutOfRangeAreReportedAndNotWritten)
{
    struct Case {
        const char* name;
        void (*write)(TextWindow&);
        const char* report;
    };
    const Case cases[] = {
        {"text line 4", [](TextWindow& w) { w.setLine(4, "x"); }, "Bad line number"},
        {"text line -1", [](TextWindow& w) { w.setLine(-1, "x"); }, "Bad line number"},
        {"number line 4", [](TextWindow& w) { w.setNumber(4, 5); }, "Bad line number"},
        {"colour of line 4", [](TextWindow& w) { w.setLineColour(4, 1); }, "Bad line number"},
        {"colour 4", [](TextWindow& w) { w.setLineColour(0, 4); }, "Bad colour number"},
        {"colour -1", [](TextWindow& w) { w.setLineColour(0, -1); }, "Bad colour number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTestLog();
        TextWindow w(title_, 0, 0, 100, 40);
        for (int i = 0; i < 4; i++)
            w.setLine(i, "keep");
        w.setLineColour(0, 3);
        const std::vector<std::string> before = Lines(w);
        const std::vector<uint8_t> attributes(w.attributes, w.attributes + 4);
        c.write(w);
        EXPECT_EQ(Lines(w), before);
        EXPECT_EQ(std::vector<uint8_t>(w.attributes, w.attributes + 4), attributes);
        EXPECT_NE(TestLog().find(c.report), std::string::npos);
    }
    // A window without lines takes nothing from the adders either.
    StartTestLog();
    TextWindow empty(title_, 0, 0, 100, 8);
    empty.addLineBottom("x");
    empty.addNumberTop(1);
    EXPECT_EQ(Occurrences(TestLog(), "Bad line number"), 2);
}

TEST_F(TextWindows, NewWindowsGoToTheFrontAndLeaveTheListWhenDeleted)
{
    EXPECT_EQ(TextWindow_First(), nullptr);
    auto* a = new TextWindow(title_, 0, 0, 50, 40);
    auto* b = new TextWindow(title_, 0, 0, 50, 40);
    auto* c = new TextWindow(title_, 0, 0, 50, 40);
    const auto order = [] {
        std::vector<TextWindow*> out;
        for (TextWindow* w = TextWindow_First(); w != nullptr; w = w->next)
            out.push_back(w);
        return out;
    };
    EXPECT_EQ(order(), (std::vector<TextWindow*>{c, b, a}));
    delete b;
    EXPECT_EQ(order(), (std::vector<TextWindow*>{c, a}));
    EXPECT_EQ(a->prev, c);
    delete c;
    EXPECT_EQ(order(), (std::vector<TextWindow*>{a}));
    EXPECT_EQ(a->prev, nullptr);
    delete a;
    EXPECT_EQ(TextWindow_First(), nullptr);
}

TEST_F(TextWindows, DrawingQueuesTheLinesAndTitleAndLinksThePanels)
{
    TextWindow w(title_, 20, 30, 100, 40);
    w.setLine(0, "one");
    w.setNumber(1, 42);
    // Line 2 is empty and not queued.
    w.setLine(3, "four");
    w.setLineColour(3, 1);
    Font_Reset();
    const int before = Font_QueuedCount();
    TextWindow_DrawAll();
    EXPECT_EQ(Font_QueuedCount() - before, 4); // three lines and the title
    const std::vector<P_TAG*> linked = recordsAt(&pDoubleBuffer->OT[1]);
    ASSERT_EQ(linked.size(), 1u);
    const auto* panel = reinterpret_cast<const POLY_F4*>(linked[0]);
    EXPECT_EQ(getcode(panel), 0x28);
    EXPECT_EQ(panel->tag.r0, 50);
    EXPECT_EQ(panel->x0, Draw_ScaleX(20));
    EXPECT_EQ(panel->y2, Draw_ScaleY(70));
    EXPECT_EQ(panel->x1, Draw_ScaleX(120));
    EXPECT_EQ(panel->depth, -1.0f);
    // In the front end the panel is in front of everything (above); during
    // play just behind the near plane of the view being drawn.
    SViewport view{};
    view.Near = 100;
    pCurrentViewport = &view;
    Db_FlipClear();
    w.draw();
    pCurrentViewport = nullptr;
    const std::vector<P_TAG*> inPlay = recordsAt(&pDoubleBuffer->OT[1]);
    ASSERT_EQ(inPlay.size(), 1u);
    EXPECT_FLOAT_EQ(reinterpret_cast<const POLY_F4*>(inPlay[0])->depth, 100.0f / 16380.0f);
}

} // namespace
