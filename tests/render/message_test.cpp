// On-screen messages: step programs interpolating scale, colour and place,
// flashing, stacking, removal and loops, and the message font's setters.
// Glyphs of the test font are 8 by 8 with ascent 6; the message font prints
// with its bottom on y and, justified left, its left edge on x.
#include "render/message.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/d3dtimer.h"
#include "render/font.h"
#include "support/fntfile.h"
#include "support/twod_env.h"

namespace {

// Start and end are equal and the fields not set here are zero, so a test varies only what it
// changes. The link is an offset in steps: 1 goes on, -1 goes back, 0 removes the message, and 127
// holds the last frame.
SMessageProg step(uint16_t duration, int8_t link)
{
    SMessageProg s{};
    s.duration = duration;
    s.justify = 1;
    s.startScale = s.endScale = 256;
    s.startR = s.startG = s.startB = s.endR = s.endG = s.endB = 128;
    s.link = link;
    return s;
}

class Messages : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        FontManager::Init();
        writeData("ingame1.fnt", fixture::Fnt(fixture::SimpleFont(40, 8, 6, std::vector<int>(40, 8))));
        Mess_LoadFont("ingame1.fnt", 2, 2);
        // With the shadow off a one-letter message gives one quad, which the size checks count on.
        Mess_Font().mDropShadow = 0;
    }
    void TearDown() override
    {
        // Messages point into their test's local arrays and hang on a global list, so none may
        // stay for the next test.
        Mess_DeleteAll();
        Mess_UnloadFont();
        TwoDTest::TearDown();
    }
    // The quads of one frame's display, in print order.
    std::vector<POLY_FT4*> display()
    {
        Db_FlipClear();
        Mess_Display();
        std::vector<POLY_FT4*> out;
        auto r = overlay();
        // overlay() gives the last printed quad first, hence the walk backwards.
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            out.push_back(reinterpret_cast<POLY_FT4*>(*it));
        return out;
    }
};

TEST_F(Messages, FontSettingsFromLoading)
{
    Font& f = Mess_Font();
    EXPECT_EQ(f.mVAlign, 2);
    EXPECT_EQ(f.mSpacing, 2);
    EXPECT_EQ(f.mShadowDX, 2);
    EXPECT_EQ(f.mShadowDY, 2);
    EXPECT_EQ(f.mNumGlyphs, 40);
    // A second load logs its complaint but still leaves a copy with the FontManager, so the test
    // unloads that itself.
    Mess_LoadFont("ingame1.fnt", 2, 2);
    EXPECT_NE(log().find("Only 1 mess font is allowed.  Use the new fonttools code."), std::string::npos);
    FontManager::UnloadFont("ingame1.fnt"); // the second copy
}

TEST_F(Messages, SettersAndJustify)
{
    Mess_SetScale(256);
    EXPECT_EQ(Mess_Font().mScale, 4096);
    EXPECT_EQ(Mess_GetScale(), 256);
    // Only the low eight bits are kept, with no clamping: 0x180 is 384 and becomes 128, not 255.
    Mess_SetRGB(0x1FF, 0x180, 7);
    EXPECT_EQ(Mess_Font().mR, 255);
    EXPECT_EQ(Mess_Font().mG, 128);
    for (int j : {0, 1, 2, 5, -1}) {
        // 9 is a marker: the out-of-range values 5 and -1 must leave it in place.
        Mess_Font().mHAlign = 9;
        Mess_SetJustify(j);
        const int expected[] = {1, 0, 2};
        EXPECT_EQ(Mess_Font().mHAlign, j >= 0 && j <= 2 ? expected[j] : 9) << j;
    }
    Mess_SetSortMode(3);
    EXPECT_NE(log().find("Illegal sort value"), std::string::npos);
}

TEST_F(Messages, StepInterpolatesToItsEndValuesAndStays)
{
    SMessageProg prog[] = {step(10, 127)};
    prog[0].startX = 0;
    prog[0].endX = 100;
    prog[0].startY = prog[0].endY = 50;
    prog[0].startScale = 0;
    prog[0].endScale = 512;
    prog[0].startR = 0;
    prog[0].endR = 200;
    // The last two arguments are added to the program's place: at frame 5, x is 10 + 100 * 5 / 10
    // = 60.
    Mess_New("A", prog, 0, 10, 20);
    struct Expect {
        int frame, x, scale, red;
    };
    const Expect expects[] = {{0, 10, 0, 0}, {5, 60, 256, 100}, {10, 110, 512, 200}, {15, 110, 512, 200}};
    int frame = 0;
    for (const Expect& e : expects) {
        while (frame < e.frame) {
            Mess_Update();
            ++frame;
        }
        auto q = display();
        EXPECT_EQ(Mess_GetScale(), e.scale) << e.frame;
        EXPECT_EQ(Mess_Font().mR, e.red) << e.frame;
        // At scale 0 only the font settings are checked, not the quads.
        if (e.scale == 0)
            continue;
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]->x0, Draw_ScaleX(e.x)) << e.frame;
    }
    ASSERT_NE(pMessageList, nullptr);
    // Fifteen updates have run, but link 127 stops the counter at the duration.
    EXPECT_EQ(pMessageList->frame, 10);
}

TEST_F(Messages, LastStepRemovesAndNegativeLinksLoop)
{
    // A step of duration d is left on update d + 1, so the first ends on update 4 and the second
    // on update 7.
    SMessageProg once[] = {step(3, 1), step(2, 0)};
    Message* m = Mess_New("A", once, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        Mess_Update();
    EXPECT_EQ(m->pProg, &once[1]);
    for (int i = 0; i < 2; ++i)
        Mess_Update();
    EXPECT_TRUE(Mess_Exists(m));
    Mess_Update(); // the duration + 1st update of the last step
    EXPECT_EQ(pMessageList, nullptr);

    SMessageProg loop[] = {step(1, 1), step(1, -1)};
    Message* l = Mess_New("A", loop, 0, 0, 0);
    std::vector<const SMessageProg*> seen;
    for (int i = 0; i < 8; ++i) {
        Mess_Update();
        seen.push_back(l->pProg);
    }
    // Each step of duration 1 lasts two updates, so the program changes on updates 2, 4, 6 and 8.
    EXPECT_EQ(seen, (std::vector<const SMessageProg*>{&loop[0], &loop[1], &loop[1], &loop[0], &loop[0], &loop[1],
                                                      &loop[1], &loop[0]}));
}

TEST_F(Messages, FlashPeriodShowsOddBlocks)
{
    SMessageProg prog[] = {step(40, 127)};
    prog[0].flashPeriod = 4;
    Mess_New("A", prog, 0, 0, 100);
    std::string pattern;
    for (int f = 0; f < 12; ++f) {
        pattern += display().empty() ? '-' : '#';
        Mess_Update();
    }
    // Frame / 4 must be odd for the text to show: frames 0 to 3 give 0, 4 to 7 give 1, 8 to 11
    // give 2.
    EXPECT_EQ(pattern, "----####----");
}

TEST_F(Messages, StackedMessagesCentreOnTheirY)
{
    SMessageProg prog[] = {step(10, 127)};
    prog[0].startY = prog[0].endY = 100;
    Mess_New("A", prog, 1, 0, 0);
    auto q = display();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->y3, Draw_ScaleY(100));
    Mess_New("B", prog, 1, 0, 0); // newest
    q = display();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0]->y3, Draw_ScaleY(116)); // newest first, 16 below
    EXPECT_EQ(q[1]->y3, Draw_ScaleY(84));
}

TEST_F(Messages, ZeroDurationNullDeleteAndRainbow)
{
    SMessageProg prog[] = {step(0, 127)};
    prog[0].startX = 0;
    prog[0].endX = 40;
    prog[0].endR = 10;
    Mess_New("A", prog, 0, 0, 0);
    auto q = display();
    ASSERT_EQ(q.size(), 1u);
    // With no duration to divide by, the end values apply at once: x is 40, and red is 10 rather
    // than the starting 128.
    EXPECT_EQ(q[0]->x0, Draw_ScaleX(40));
    EXPECT_EQ(Mess_Font().mR, 10);
    EXPECT_NE(log().find("Zero duration in message program"), std::string::npos);

    Message* head = pMessageList;
    Mess_Delete(nullptr);
    EXPECT_NE(log().find("Tried to delete a NULL pMessage"), std::string::npos);
    EXPECT_EQ(pMessageList, head);

    // The message reads the caller's array, so this edit shows at the next display without a new
    // message.
    prog[0].rainbow = 1;
    GameVblanks = 47;
    display();
    EXPECT_EQ(Mess_Font().mR, 7 * 12);
    EXPECT_EQ(Mess_Font().mG, 100);
    // The clock is global, so it is put back for later tests.
    GameVblanks = 0;
}

TEST(MessageCurve, HermiteStepsFromStartTowardEnd)
{
    // End values carry 12 fraction bits, while Step returns whole numbers: at t = 1/4 the curve is
    // 1.5625 and gives 1. Start(4) yields four values, and Done turns true before the end value 10
    // is returned.
    CHermite h;
    h.Set(0, 10 << 12, 0, 0);
    h.Start(4);
    std::vector<int> values;
    while (!h.Done())
        values.push_back(h.Step());
    // -20 t^3 + 30 t^2 at t = 0, 1/4, 1/2, 3/4.
    EXPECT_EQ(values, (std::vector<int>{0, 1, 5, 8}));
}

} // namespace
