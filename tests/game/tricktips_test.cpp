// Trick tips: the opening tip of each career run, the event tips shown twice,
// the 600-frame gap between attempts (kept with tips off too), what starts
// an event tip (forward held, weak jumps, rail bails), when the watcher stays
// idle, bad tip numbers, and the tip's slide in and out as drawn.
#include "game/tricktips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front/frontend2.h"
#include "game/replay.h"
#include "pc/pad.h"
#include "render/font.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/twod_env.h"

namespace {

// Byte offsets into CareerSave. The two masks lie 8 bytes apart (2484 + 8 = 2492), so each has
// room for two 32-bit words in which bit n stands for tip n. The tests also read the word at +4,
// which stays 0 because the table ends at tip 21.
constexpr int kShownOnce = 2484;
constexpr int kShownTwice = 2492;
constexpr int kTipsOn = 2560;
constexpr int kTipsParkLevel = 1; // not a contest level
constexpr int kTipsContestLevel = 0;

// Builds the word byte by byte, lowest byte first, so the offset needs no alignment and the result
// does not depend on the host's byte order. Bytes 04 00 00 00 read as 4, the bit of tip 2.
uint32_t BlockWord(int offset)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&CareerSave) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Stores the lowest byte first, the order BlockWord reads, so a value written here reads back
// unchanged.
void SetBlockWord(int offset, uint32_t v)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(&CareerSave) + offset;
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

class TrickTips : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        writeData("ingame1.fnt", fixture::Fnt(fixture::SimpleFont(49, 8, 6, std::vector<int>(49, 8))));
        Mess_LoadFont("ingame1.fnt", 2, 2);
        // The slide test reads the place and colour of every quad in the overlay, so the shadow is
        // turned off.
        Mess_Font().mDropShadow = 0;
        GGame = GAME_CAREER;
        // A career run on a level that holds no contest.
        GLevel = FrontEnd2_Level = kTipsParkLevel;
        // With this word at 0 an attempt shows nothing and marks no tip, yet still starts the gap.
        SetBlockWord(kTipsOn, 1);
        skater = new CPelko;
        TrickTips_Reset();
    }
    void TearDown() override
    {
        // The skater made in SetUp is freed here through the list, not through its pointer. The
        // loop relies on each delete taking the head off MechList.
        while (MechList)
            delete MechList;
        Mess_UnloadFont();
        TwoDTest::TearDown();
    }

    static const CTrickTipWatcher& watcher() { return gTrickTips.Watcher; }
    // An empty string stands for no tip showing, which also keeps a null pointer out of
    // std::string.
    static std::string prefix() { return watcher().mpPrefix ? watcher().mpPrefix : ""; }
    // The prefix must be tested as well as the lines: hide() clears the prefix alone, so the lines
    // of a hidden tip are still in the watcher. The lines are compared as pointers into the table,
    // not by their text.
    static bool showing(int tip)
    {
        const CTrickTipWatcher& w = watcher();
        return w.mpPrefix != nullptr &&
               std::equal(std::begin(w.mpLines), std::end(w.mpLines), std::begin(TrickTipTable[tip].Lines));
    }
    static void hide() { gTrickTips.Watcher.mpPrefix = nullptr; }
    // Runs updates without drawing. TrickTips_Draw is what takes a tip through its frames, so a
    // test that only calls run() ends a tip with hide().
    static void run(int frames)
    {
        for (int i = 0; i < frames; i++)
            TrickTips_Update();
    }
    // The showing tip's first line, or "" with none.
    static std::string firstLine() { return watcher().mpPrefix ? watcher().mpLines[0] : ""; }

    CPelko* skater = nullptr;
};

TEST_F(TrickTips, TheTable)
{
    std::vector<int> events;
    for (int tip = 0; tip < kNumTrickTips; tip++)
        if (TrickTipTable[tip].Kind != 0)
            events.push_back(tip);
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(TrickTipTable[0].Lines[0], "HOLD X TO");
    EXPECT_STREQ(TrickTipTable[6].Lines[1], "GRINDING TO OLLIE OUT");
    EXPECT_EQ(TrickTipTable[6].Lines[2], nullptr);
    EXPECT_STREQ(TrickTipTable[21].Lines[0], "USE R1 AND L1");
    EXPECT_EQ(TrickTipTable[21].Lines[2], nullptr);
}

TEST_F(TrickTips, EachCareerRunOpensWithTheNextGeneralTipUntilAllSixteenAreShown)
{
    std::vector<int> order;
    for (int tip = 0; tip < kNumTrickTips; tip++)
        if (TrickTipTable[tip].Kind == 0)
            order.push_back(tip);
    ASSERT_EQ(order.size(), 16u);
    // Each turn is a new career run. The reset restarts the watcher but has to leave the shown
    // mask in CareerSave alone, since that mask is what moves the opening on to the next tip.
    for (int tip : order) {
        SCOPED_TRACE(tip);
        TrickTips_Reset();
        EXPECT_EQ(TrickTips_FirstUnseenTip(0), tip);
        run(1);
        EXPECT_EQ(prefix(), "TIP: ");
        EXPECT_TRUE(showing(tip));
        EXPECT_EQ(watcher().mFramesLeft, kTrickTipFrames);
        // The shift binds tighter than the mask, so this tests the single bit of the tip.
        EXPECT_NE(BlockWord(kShownOnce) & 1u << tip, 0u);
        run(5); // the rest of the run opens nothing more
        hide();
    }
    EXPECT_EQ(TrickTips_FirstUnseenTip(0), -1);
    TrickTips_Reset();
    run(1);
    EXPECT_EQ(prefix(), "");
    EXPECT_EQ(BlockWord(kShownTwice), 0u);
    EXPECT_EQ(BlockWord(kShownOnce + 4), 0u);
    EXPECT_EQ(TestLog().find("bad trick tip number"), std::string::npos);
}

TEST_F(TrickTips, AnEventTipShowsAsTipThenRememberThenNoMore)
{
    const char* const expected[] = {"TIP: ", "REMEMBER: ", ""};
    for (const char* want : expected) {
        SCOPED_TRACE(want);
        hide();
        // Moves the clock a whole gap on before each try, so the third one can fail only because
        // both of the tip's bits are set.
        gTrickTips.Watcher.mFrame += kTrickTipGap;
        TrickTips_ShowTip(2);
        EXPECT_EQ(prefix(), want);
        EXPECT_EQ(showing(2), *want != '\0');
    }
    EXPECT_EQ(BlockWord(kShownOnce), 1u << 2);
    EXPECT_EQ(BlockWord(kShownTwice), 1u << 2);
    // Event tips leave the runs' opening tips where they were.
    EXPECT_EQ(TrickTips_FirstUnseenTip(0), 0);
}

TEST_F(TrickTips, EveryAttemptBlocksTheNextFor600FramesEvenWithTipsOff)
{
    struct Case {
        const char* what;
        uint32_t tipsOn;
        int later; // frames after the first attempt
        bool shown;
    };
    const Case cases[] = {
        {"tips on, too soon", 1, 599, false},
        {"tips on, after the gap", 1, 600, true},
        {"tips off, too soon", 0, 599, false},
        {"tips off, after the gap", 0, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrickTips_Reset();
        // Clearing both masks makes tip 0 the opening tip of every case, hence the expected mask
        // of 1 below.
        SetBlockWord(kShownOnce, 0);
        SetBlockWord(kShownTwice, 0);
        SetBlockWord(kTipsOn, c.tipsOn);
        run(1); // the run's opening attempt, at frame 0
        EXPECT_EQ(prefix(), c.tipsOn ? "TIP: " : "");
        EXPECT_EQ(BlockWord(kShownOnce), c.tipsOn ? 1u : 0u);
        hide();
        SetBlockWord(kTipsOn, 1);
        // Sets the clock directly instead of running updates. The opening attempt was at frame 0,
        // so this value is also the distance from it: 599 is refused and 600 passes.
        gTrickTips.Watcher.mFrame = c.later;
        TrickTips_ShowTip(3);
        EXPECT_EQ(showing(3), c.shown);
        // A refused call leaves the time of the last attempt at 0, so asking too early does not
        // lengthen the wait.
        EXPECT_EQ(watcher().mLastAttempt, c.shown ? c.later : 0);
    }
}

TEST_F(TrickTips, ForwardHeldOver150FramesOnEitherPadAsksForTip1)
{
    struct Case {
        const char* what;
        int pad;
        int before; // frames run (opening tip included) before forward is held
        int held;
        bool shown;
    };
    // In the last case forward passes its limit near frame 251 (100 + 151), still inside the
    // 600-frame gap that the opening tip began at frame 0. The other cases start holding only
    // after that gap.
    const Case cases[] = {
        {"150 frames", 0, 600, 150, false},
        {"151 frames", 0, 600, 151, true},
        {"151 frames on the second pad", 1, 600, 151, true},
        {"151 frames too soon after the opening tip", 0, 100, 151, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrickTips_Reset();
        SetBlockWord(kShownOnce, 0);
        SetBlockWord(kShownTwice, 0);
        run(c.before);
        hide();
        Pad[c.pad].Up.IsDown = 1;
        run(c.held);
        Pad[c.pad].Up.IsDown = 0;
        EXPECT_EQ(showing(1), c.shown);
        // Past 150 the held count starts again, whether or not the tip showed.
        EXPECT_EQ(watcher().mForwardHeld, c.held > 150 ? 0 : c.held);
        // One frame without forward clears the count, so the frames held must be consecutive. The
        // 150-frame case drops from 150 to 0 here.
        run(1);
        EXPECT_EQ(watcher().mForwardHeld, 0);
    }
}

TEST_F(TrickTips, WeakJumpsAndRailBailsCountRisesNotAmounts)
{
    struct Case {
        const char* what;
        // A pointer to member lets the same loop drive either counter of the skater.
        int32_t CPelko::*count;
        int rises; // rises needed
        int tip;
    };
    const Case cases[] = {
        {"weak jumps", &CPelko::mWeakJumpCount, 5, 2},
        {"rail bails", &CPelko::mRailBailCount, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrickTips_Reset();
        // Every bit but the tested tip's is set: for tip 2 the word is 0xFFFFFFFB. The run then
        // has no general tip left to open with, while the event tip still counts as unseen and
        // comes with "TIP: ".
        SetBlockWord(kShownOnce, 0xFFFFFFFFu & ~(1u << c.tip)); // no opening tip
        skater->*c.count = 0;
        run(kTrickTipGap);
        // The check at the top of each turn proves the tip does not come early. Weak jumps go 3,
        // 6, 9, 12, 15; if amounts counted, the limit of 5 would be passed at the second rise
        // instead of the fifth.
        for (int i = 0; i < c.rises; i++) {
            EXPECT_EQ(prefix(), "") << i;
            skater->*c.count += 3; // three at once count as one
            run(1);
            run(1); // no rise: nothing counted
        }
        EXPECT_TRUE(showing(c.tip));
        EXPECT_EQ(prefix(), "TIP: ");
        hide();
    }
}

TEST_F(TrickTips, TheWatcherIdlesOutsideCareerRuns)
{
    struct Case {
        const char* what;
        void (*set)();
    };
    const Case cases[] = {
        {"single session", [] { GGame = GAME_SINGLE; }},
        {"a career on a contest level", [] { GLevel = FrontEnd2_Level = kTipsContestLevel; }},
        {"demo", [] { DemoMode = 1; }},
        {"second skater's replay playing", [] { ReplayStates[1].VMode = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrickTips_Reset();
        c.set();
        // Forward is held for 200 frames, past the 150 limit, so a working watcher would have both
        // an opening tip and a held count to show for it.
        Pad[0].Up.IsDown = 1;
        run(200);
        EXPECT_EQ(watcher().mFrame, 0);
        EXPECT_EQ(watcher().mForwardHeld, 0);
        EXPECT_EQ(prefix(), "");
        // Each case changes one global, and all are put back so that the next case idles for its
        // own reason alone.
        GGame = GAME_CAREER;
        GLevel = FrontEnd2_Level = kTipsParkLevel;
        DemoMode = 0;
        ReplayStates[1].VMode = 0;
        Pad[0].Up.IsDown = 0;
    }
    EXPECT_EQ(BlockWord(kShownOnce), 0u);
}

TEST_F(TrickTips, BadTipNumbersShowNothing)
{
    struct Case {
        int tip;
        bool logged;
    };
    // 22 is the first number past the table, and 40 would be bit 8 of the mask's second word. A
    // negative number is refused too, but without a log line.
    const Case cases[] = {{22, true}, {40, true}, {64, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        StartTestLog();
        TrickTips_ShowTip(c.tip);
        EXPECT_EQ(prefix(), "");
        EXPECT_EQ(TestLog().find("bad trick tip number") != std::string::npos, c.logged);
        EXPECT_EQ(BlockWord(kShownOnce), 0u);
        EXPECT_EQ(BlockWord(kShownOnce + 4), 0u);
        EXPECT_EQ(BlockWord(kShownTwice + 4), 0u);
    }
    // The rejected numbers were no attempt: a tip can still show.
    TrickTips_ShowTip(4);
    EXPECT_TRUE(showing(4));

    const struct {
        int kind;
        bool logged;
    } kinds[] = {{1, false}, {2, false}, {3, true}, {-1, true}};
    // The result is -1 for all four kinds, so only the log tells an accepted kind from a rejected
    // one.
    for (const auto& k : kinds) {
        StartTestLog();
        EXPECT_EQ(TrickTips_FirstUnseenTip(k.kind), -1) << k.kind;
        EXPECT_EQ(TestLog().find("bad tip occurance") != std::string::npos, k.logged) << k.kind;
    }
}

// The tip slides in from the left over its first 10 frames, stands, slides
// out over its last 10, then goes.
TEST_F(TrickTips, TheTipSlidesInAndOutAndItsLinesStandTwentyApart)
{
    struct Drawn {
        int x0;             // the leftmost quad's left edge
        std::set<int> rows; // the quads' top edges
    };
    // Clears the overlay first, so the quads measured belong to this frame alone. The left edge
    // starts at 1 << 30 and keeps that value when nothing is drawn.
    auto drawFrame = [this](int x, int y) {
        Db_FlipClear();
        TrickTips_Draw(x, y);
        Drawn d{1 << 30, {}};
        for (P_TAG* p : overlay()) {
            auto* q = reinterpret_cast<POLY_FT4*>(p);
            d.x0 = std::min<int>(d.x0, q->x0);
            d.rows.insert(q->y0);
            EXPECT_EQ(q->tag.r0, 128);
            EXPECT_EQ(q->tag.g0, 128);
            EXPECT_EQ(q->tag.b0, 0);
        }
        return d;
    };
    TrickTips_ShowTip(2); // two lines
    ASSERT_EQ(prefix(), "TIP: ");
    std::vector<int> xs;
    // Each draw uses up one of the tip's frames, and after the last one the prefix is gone without
    // any update having run.
    for (int frame = 0; frame < kTrickTipFrames; frame++) {
        const Drawn d = drawFrame(420, 100);
        xs.push_back(d.x0);
        if (frame == 100) {
            EXPECT_EQ(d.rows.size(), 3u) << "the prefix and two lines";
        }
    }
    EXPECT_EQ(prefix(), "");
    drawFrame(420, 100);
    EXPECT_TRUE(overlay().empty());
    auto at = [](int designX) { return Draw_ScaleX(designX); };
    // The tip moves 40 design units a frame: the offset is 400 - 40 * frame on the way in,
    // reaching 0 at frame 10. On the way out the frames left take the place of the frame number,
    // so 9 left gives 400 - 360 = 40 and 1 left gives 360.
    EXPECT_EQ(xs[0], at(420 - 400));
    EXPECT_EQ(xs[1], at(420 - 360));
    EXPECT_EQ(xs[9], at(420 - 40));
    EXPECT_EQ(xs[10], at(420));
    EXPECT_EQ(xs[190], at(420));
    EXPECT_EQ(xs[191], at(420 - 40)); // 9 frames left
    EXPECT_EQ(xs[199], at(420 - 360));

    // Three lines: the rows stand 20 design units apart below the prefix.
    hide();
    gTrickTips.Watcher.mFrame += kTrickTipGap;
    TrickTips_ShowTip(1);
    // Ten draws use up the slide in, so the next frame is measured with the tip standing at its
    // place.
    for (int i = 0; i < 10; i++)
        drawFrame(20, 100);
    const Drawn d = drawFrame(20, 100);
    // The set holds each top edge once, in ascending order, so neighbours in this vector are
    // neighbouring rows on screen.
    std::vector<int> rows(d.rows.begin(), d.rows.end());
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 1; i < rows.size(); i++)
        EXPECT_EQ(rows[i] - rows[i - 1], Draw_ScaleY(120) - Draw_ScaleY(100)) << i;
}

} // namespace
