// The front-end screen loop on the headless clock, and the preloader that a
// closing screen runs: the archive loaded in the background under a
// darkening overlay, or a short countdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pre.h"
#include "game/front/frontloop.h"
#include "game/front/frontpre.h"
#include "pc/d3dtimer.h"
#include "platform/display.h"
#include "runtime/globals.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/prefile.h"
#include "world/spooler.h"

namespace {

// A contract-A screen that reports its choice on pass `doneAt` and may close
// `closeAfter` passes after it; each update leaves a square press behind.
struct CountingScreen {
    int doneAt = 3;
    int closeAfter = 3;
    int passes = 0, draws = 0, sinceDone = 0, initArg = 0;
    bool finishing = false;
    std::vector<int> squareSeen;
    std::vector<uint32_t> passStart;

    // Records the trigger and the clock as the loop hands them over, before update runs. The
    // equality test reports the choice on a single pass, so the loop itself has to remember it
    // while it goes on asking.
    bool isDone(int* result)
    {
        ++passes;
        squareSeen.push_back(Pad[0].Square.Triggered);
        passStart.push_back(uint32_t(GStartTime));
        if (passes != doneAt)
            return false;
        *result = 43;
        return true;
    }
    void InitEndProcess(int result)
    {
        initArg = result;
        finishing = true;
    }
    void update() { Pad[0].Square.Triggered = 1; }
    // Until InitEndProcess sets finishing, the short circuit leaves sinceDone at 0. The choice
    // pass already counts as the first, so with closeAfter 3 the screen closes two passes after
    // the choice.
    int EndProcess() { return finishing && ++sinceDone >= closeAfter ? 1 : 0; }
    void draw() { ++draws; }
};

class FrontLoop : public FrontScreenTest {};

TEST_F(FrontLoop, RunsAPassPerTwoVblanksAtMostAndDrawsNothingOfThePassThatCloses)
{
    for (const int doneAt : {1, 4}) {
        SCOPED_TRACE(doneAt);
        CountingScreen screen;
        screen.doneAt = doneAt;
        // Drops a press left by the previous case's update, since the first pass is expected to
        // see none.
        FrontLoop_ClearTriggers();
        const uint32_t flips = plat::FlipCount();
        EXPECT_EQ(FrontLoop_RunA(screen, [] { return false; }), 43);
        EXPECT_EQ(screen.initArg, 43);
        // The choice pass is also the first closing pass, hence the minus one: doneAt 1 gives 3
        // passes and doneAt 4 gives 6, with 2 and 5 of them drawn and flipped.
        const int passes = doneAt + screen.closeAfter - 1;
        EXPECT_EQ(screen.passes, passes);
        EXPECT_EQ(screen.draws, passes - 1);
        EXPECT_EQ(int(plat::FlipCount() - flips), passes - 1);
        for (size_t i = 1; i < screen.passStart.size(); i++)
            EXPECT_GE(screen.passStart[i] - screen.passStart[i - 1], 2u) << "pass " << i;
        // Triggers cleared at the start, kept while browsing, cleared on
        // every pass after the choice.
        for (int i = 0; i < passes; i++) {
            // With doneAt 4 the six passes see 0, 1, 1, 1, 0, 0; with doneAt 1 the three passes
            // see 0, 0, 0.
            const int expected = i == 0 || i >= doneAt ? 0 : 1;
            EXPECT_EQ(screen.squareSeen[size_t(i)], expected) << "pass " << i;
        }
    }
}

TEST_F(FrontLoop, AQuitEndsTheLoopAtOnceWith255)
{
    CountingScreen screen;
    int asked = 0;
    // The quit question comes ahead of isDone: the first answer is no and pass 1 runs, the second
    // is yes and gives 255 with passes still at 1. The screen's own choice, due on pass 3, is not
    // reached.
    EXPECT_EQ(FrontLoop_RunA(screen, [&] { return ++asked == 2; }), 255);
    EXPECT_EQ(screen.passes, 1) << "asked before the second pass's input";
}

// A contract-B screen: its input routine's answer (1 accepted, 2 backed out)
// starts the closing, which ends when EndProcess allows; the result is 0 or -1.
struct AnsweringScreen {
    std::vector<int> answers;
    size_t asked = 0;
    int initArg = 0, draws = 0, sinceDone = 0;
    bool finishing = false;
    // An exhausted script goes on returning 0, which stands for no answer yet.
    int input() { return asked < answers.size() ? answers[asked++] : 0; }
    void InitEndProcess(int answer)
    {
        initArg = answer;
        finishing = true;
    }
    void update() {}
    int EndProcess() { return finishing && ++sinceDone >= 2 ? 1 : 0; }
    void draw(int, int) { ++draws; }
};

TEST_F(FrontLoop, AContractBScreenReturnsZeroWhenAcceptedAndMinusOneWhenBackedOut)
{
    for (const int answer : {1, 2}) {
        SCOPED_TRACE(answer);
        AnsweringScreen screen;
        // The answer comes on pass 3, which is the first closing pass and is still drawn; pass 4
        // closes undrawn. The trailing 1 is bait: asked would reach 4 if the loop took input while
        // closing.
        screen.answers = {0, 0, answer, 1};
        EXPECT_EQ(FrontLoop_RunB(screen, [&] { return screen.input(); }), answer == 2 ? -1 : 0);
        EXPECT_EQ(screen.initArg, answer);
        EXPECT_EQ(screen.asked, 3u) << "no input asked for once the answer is in";
        EXPECT_EQ(screen.draws, 3) << "the closing pass is not drawn";
    }
}

void NoClear() {}
void NoEntry(const unsigned*, unsigned*) {}

TEST(FrontModule, TheInitEntryStoresTheClearHookAndTheDoEntry)
{
    // Zeroed, so the null check on the later slots shows that the call filled slot 0 alone.
    reloc_mod module{};
    FrontLoop_InitModule(&module, NoClear, NoEntry);
    EXPECT_NE(module.clear, nullptr);
    EXPECT_EQ(reinterpret_cast<void (*)()>(module.userFunctions[0]), reinterpret_cast<void (*)()>(NoEntry));
    for (int i = 1; i < kRelocUserFunctions; i++)
        EXPECT_EQ(module.userFunctions[i], nullptr);
    // A null module has to be tolerated; returning from the call is the whole check.
    FrontLoop_InitModule(nullptr, NoClear, NoEntry);
}

// ---- the preloader -----------------------------------------------------------------

class Preloader : public FrontManagersTest {
protected:
    void writeArchive() { dir_.write("data/player.pre", fixture::PreArchive({{"face.bmp", {1, 2, 3, 4}}})); }
    // One closing pass: a fresh frame, then the preloader's step.
    static int pass(FrontPreLoader& p)
    {
        // Starting a new frame empties the primitive list, so overlay() afterwards holds what this
        // one pass added.
        Db_FlipClear();
        CalcPolyBufferEnd();
        return p.DoneLoading();
    }
};

TEST_F(Preloader, WithoutALoadTheScreenClosesOnTheThirdPass)
{
    FrontPreLoader p;
    EXPECT_EQ(p.BeginLoad(2), 0) << "not in the table";
    EXPECT_EQ(pass(p), 0);
    EXPECT_EQ(pass(p), 0);
    EXPECT_EQ(pass(p), 1);
    EXPECT_TRUE(overlay().empty()) << "no overlay without a load";
}

TEST_F(Preloader, LoadsPlayerPreInTheBackgroundAndHandsItToTheArchiveManager)
{
    writeArchive();
    FrontPreLoader p;
    EXPECT_EQ(p.BeginLoad(1), 1);
    EXPECT_STREQ(p.fileName, "player.pre");
    EXPECT_EQ(p.BeginLoad(1), 1) << "a second call starts nothing";
    EXPECT_EQ(pSpoolManager->count, 1);
    int passes = 0;
    // The cap turns a load that does not finish into a failed check instead of a hang.
    while (pass(p) == 0 && passes < 100)
        ++passes;
    EXPECT_LT(passes, 100);
    EXPECT_TRUE(gPREManager->IsLoaded("player.pre"));
    int size = 0;
    EXPECT_NE(gPREManager->FindFile("face.bmp", &size), nullptr);
    EXPECT_EQ(size, 4);
}

TEST_F(Preloader, TheOverlayDarkensBy8APassBlueFastestAndIsFullAfter32Passes)
{
    writeArchive();
    FrontPreLoader p;
    p.BeginLoad(1);
    // The read held back: the archive is not in yet.
    pSpoolManager->spooling = 0;
    // Runs past the point where the fade saturates: pass 31 gives 248, pass 32 would give 256 and
    // is held at 255, and passes 33 to 40 stay there without the screen closing.
    for (int i = 1; i <= 40; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pass(p), 0);
        const int fade = i * 8 > 255 ? 255 : i * 8;
        ASSERT_EQ(p.fade, fade);
        const std::vector<P_TAG*> records = overlay();
        ASSERT_EQ(records.size(), 2u);
        // The draw mode first: subtraction, no depth test; then the quad.
        EXPECT_EQ(getcode(records[0]), PRIM_CODE_DR_TPAGE);
        EXPECT_EQ(Prim_CommandWord(records[0]) & 0x60u, 0x40u) << "semi-transparency mode 2";
        const auto* quad = reinterpret_cast<const POLY_F4*>(records[1]);
        // The colour is subtracted, so the largest component darkens soonest: on pass 10 the fade
        // is 80, and red, green and blue lose 10, 20 and 80.
        EXPECT_EQ(quad->tag.r0, uint8_t(fade / 8));
        EXPECT_EQ(quad->tag.g0, uint8_t(fade / 4));
        EXPECT_EQ(quad->tag.b0, uint8_t(fade));
        EXPECT_EQ(quad->depth, -1.0f);
        EXPECT_EQ(quad->x1, Draw_ScaleX(512));
        EXPECT_EQ(quad->y2, Draw_ScaleY(240));
    }
    EXPECT_EQ(p.fade, 255) << "full from the 32nd pass on";
    pSpoolManager->spooling = 1;
    int passes = 0;
    while (pass(p) == 0 && passes < 100)
        ++passes;
    EXPECT_TRUE(gPREManager->IsLoaded("player.pre"));
}

TEST_F(Preloader, AnArchiveThatCannotBeReadIsNotAdoptedAndTheScreenStillCloses)
{
    FrontPreLoader p;
    // No archive was written, yet the call still answers 1; the failure surfaces in the first
    // pass, which closes at once instead of waiting for the overlay to fill.
    EXPECT_EQ(p.BeginLoad(1), 1);
    EXPECT_EQ(pass(p), 1);
    EXPECT_FALSE(gPREManager->IsLoaded("player.pre"));
    EXPECT_NE(TestLog().find("Invalid data"), std::string::npos);
}

} // namespace
