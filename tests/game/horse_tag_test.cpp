// HORSE's word entry and turn results, and TAG's rules: who is 'it', the
// tag reach, the runner's stat penalty and the results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/utils.h"
#include "game/career.h"
#include "game/front.h"
#include "game/init.h"
#include "game/main.h"
#include "game/tag.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "support/logfile.h"
#include "support/medalfiles.h"
#include "support/model_env.h"
#include "support/twod_env.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"

namespace {

// Plays HORSE and TAG through their global state: the tests set scores, modes and the clock by
// hand, run the front end or the tag code for a frame or more, and read the outcome back. HORSE
// results are first held as pending values and reach the live ones only when the result screen is
// left. TAG depends on which skater is 'it', so its tests start from Tag_Init and, where totals
// decide, from a start sequence run past its time. A last test draws the arrow and compares frame
// hashes.
class Horse : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        GGame = GAME_HORSE;
        GNumberOfPlayers = 2;
        // Only slot 0 gets a skater, though two players are set, so the turns scored here are
        // those of player 0.
        skater_ = new CPelko;
        GSkater[0] = skater_;
        Front_InitMenus();
        Front_ResetHorseState();
    }
    void TearDown() override
    {
        Front_FreeMenus();
        // The slot is cleared before the delete so that the global never points at a freed skater.
        GSkater[0] = nullptr;
        delete skater_;
        TwoDTest::TearDown();
    }
    static void SetWord(const char* word)
    {
        // The whole field is zeroed first; otherwise a short word would leave letters of a longer
        // one behind its end. The word must fit the field with its closing null.
        std::memset(CareerSave.HorseWord, 0, sizeof CareerSave.HorseWord);
        std::strcpy(CareerSave.HorseWord, word);
        CareerSave.HorseLength = int(std::strlen(word));
    }
    // One frame of the word entry with up (-1) or down (+1) pressed.
    static void StepLetter(int direction)
    {
        // Each pad gets the press, so the result does not depend on which pad the menu reads.
        for (SControl& p : Pad) {
            p.Up.IsDown = p.Up.Triggered = direction < 0;
            p.Down.IsDown = p.Down.Triggered = direction > 0;
        }
        Front_Update();
        // A frame with the buttons up follows, so that the next call counts as a new press and not
        // as a held button.
        for (SControl& p : Pad)
            p.Up.IsDown = p.Up.Triggered = p.Down.IsDown = p.Down.Triggered = 0;
        Front_Update();
    }
    // The turn result of a turn scoring s: drawn (which works the result
    // out) and continued.
    void Result(uint32_t s)
    {
        // The total must be in place before the draw, because the draw compares it with the score
        // to match.
        skater_->mPanel.mLandedTotal = s;
        Front_SetState(13);
        Front_StartHorseResult();
        Db_FlipClear();
        Front_Draw();
    }
    CPelko* skater_ = nullptr;
};

TEST_F(Horse, AThreeLetterWordKeepsItsLastLetterAFourLetterOneCanLoseIt)
{
    struct Case {
        const char* word;
        int cursor;
        int direction;
        const char* after;
    } const cases[] = {
        {"HOZ", 2, -1, "HOA"},   // past Z: A, the word cannot shrink below three
        {"HOA", 2, 1, "HOZ"},    // before A: Z
        {"HOSZ", 3, -1, "HOS"},  // past Z on the last letter of four: a blank
        {"HOSA", 3, 1, "HOS"},   // before A likewise
        {"HOSZ", 1, -1, "HPSZ"}, // another letter steps on
        {"HOS", 3, -1, "HOSA"},  // a blank after the word becomes A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        SetWord(c.word);
        Front_SetState(43);
        // The cursor is set after the state change, so whatever entering the state does to it
        // cannot disturb the case.
        GHorseCursorPos = c.cursor;
        StepLetter(c.direction);
        const std::string word(CareerSave.HorseWord, 10);
        // A blanked letter may be a space or a null. The search set is built with an explicit
        // length of 2, since a plain literal would stop before its null. "HOS " followed by nulls
        // is cut to "HOS".
        EXPECT_EQ(word.substr(0, word.find_first_of(std::string(" \0", 2))), c.after);
        EXPECT_EQ(CareerSave.HorseLength, int(std::strlen(c.after)));
    }
}

TEST_F(Horse, TurnResultsByScore)
{
    SetWord("HORSE");
    // In mode 0 the player sets a score, in mode 1 he has to match one. Equalling 1200 keeps it,
    // 1500 replaces it, and 800 costs a letter and hands mode 0 to the other player while the old
    // 1200 stays in the pending score.
    struct Case {
        const char* name;
        int mode, score;
        uint32_t s;
        int pendingMode, pendingScore, pendingLetters;
    } const cases[] = {
        {"set", 0, 0, 1200, 1, 1200, 0},        {"no score: switch, still setting", 0, 0, 0, 0, 0, 0},
        {"push", 1, 1200, 1200, 1, 1200, 0},    {"switch", 1, 1200, 1500, 1, 1500, 0},
        {"a letter", 1, 1200, 800, 0, 1200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GHorsePlayer = 0;
        GHorseMode = c.mode;
        GHorseScore = c.score;
        // Letters are cleared for each case, so the pending count shows this turn alone.
        GHorseLetters[0] = GHorseLetters[1] = 0;
        Result(c.s);
        EXPECT_EQ(gHorse.PendingMode, c.pendingMode);
        EXPECT_EQ(gHorse.PendingScore, c.pendingScore);
        EXPECT_EQ(gHorse.PendingPlayer, 1) << "the other player goes next";
        EXPECT_EQ(gHorse.PendingLetters[0], c.pendingLetters);
    }
}

TEST_F(Horse, TheLastLetterEndsTheGameAndWaitsForAPress)
{
    SetWord("ABC");
    GHorseMode = 1;
    GHorseScore = 1000;
    // Two letters of a three-letter word are already taken, so scoring 10 against 1000 gives the
    // third, and the pending mode becomes 2.
    GHorseLetters[0] = 2;
    Result(10);
    EXPECT_EQ(gHorse.PendingMode, 2);
    FrontStateFrames = 20;
    for (int i = 0; i < 200; i++) {
        Front_Update();
        Front_Draw();
    }
    EXPECT_EQ(FrontState, 13) << "the game over waits for a press";
    EXPECT_EQ(GHorseMode, 1) << "nothing applied yet";
}

TEST_F(Horse, ALetterResultGoesOnByItselfAfterSettling)
{
    SetWord("HORSE");
    GHorseMode = 1;
    GHorseScore = 1000;
    Result(10);
    FrontStateFrames = 20;
    int frames = 0;
    // The limit of 400 frames turns a result that never moves on into a failed check instead of an
    // endless loop.
    while (FrontState == 13 && frames < 400) {
        Front_Update();
        // The update may have left the result screen, and then there is no result to draw.
        if (FrontState == 13)
            Front_Draw();
        frames++;
    }
    EXPECT_EQ(FrontState, 0) << "the next turn is played";
    EXPECT_EQ(EndCode, ENDCODE_TWEAKJUMP);
    EXPECT_EQ(GHorseLetters[0], 1);
    EXPECT_EQ(GHorsePlayer, 1);
    // The result must stay up for more than 45 frames, so it cannot flash by unread.
    EXPECT_GT(frames, 45);
}

TEST_F(Horse, WithNoRestartPointsTheNextRestartStaysZero)
{
    SetWord("HORSE");
    // With no points there is no index to move on to or wrap round at, so the restart has to stay
    // at 0.
    NumHorsePoints = 0;
    GHorseMode = 1;
    GHorseScore = 1000;
    GHorseRestart = 0;
    Result(10);
    EXPECT_EQ(gHorse.PendingRestart, 0);
}

class Tag : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        GGame = GAME_TAG;
        a_ = new CPelko;
        b_ = new CPelko;
        GSkater[0] = a_;
        GSkater[1] = b_;
        // The skaters must be in their slots by now. Tag_Init makes the one in slot 0 'it', and
        // the tests that skip the start sequence rely on a_ having that part.
        Tag_Init();
    }
    void TearDown() override
    {
        GSkater[0] = GSkater[1] = nullptr;
        delete a_;
        delete b_;
        TwoDTest::TearDown();
    }
    // The start runs past its ten seconds with those totals.
    void Start(uint32_t scoreA, uint32_t scoreB)
    {
        a_->mPanel.mScore = scoreA;
        b_->mPanel.mScore = scoreB;
        // The sequence is called twice: at 0 to begin, and at 601 to choose. The clock runs at 60
        // ticks a second, so 600 is exactly ten seconds and 601 the first tick past them.
        GClock = 0;
        Tag_StartSequence();
        GClock = 601;
        Tag_StartSequence();
    }
    CPelko* a_ = nullptr;
    CPelko* b_ = nullptr;
};

TEST_F(Tag, TheLowerTotalIsItEqualTotalsDrawLots)
{
    Start(500, 100);
    EXPECT_EQ(gTag.It, b_);
    EXPECT_TRUE(Tag_Running());
    Tag_Init();
    Start(100, 500);
    EXPECT_EQ(gTag.It, a_);
    bool seen[2] = {};
    // One draw can only show one skater, so twenty seeds are tried and both outcomes must turn up.
    // Tag_Init clears the previous choice before each draw.
    for (int seed = 0; seed < 20; seed++) {
        Tag_Init();
        Utils_SeedRandom(seed);
        Start(300, 300);
        seen[gTag.It == b_ ? 1 : 0] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "either skater can be drawn";
}

// "It" is chosen once the clock is past ten seconds, not at them.
TEST_F(Tag, ItIsChosenOnlyOnceTheClockIsPastTenSeconds)
{
    GClock = 0;
    Tag_StartSequence();
    GClock = 600;
    Tag_StartSequence();
    EXPECT_FALSE(Tag_Running());
    GClock = 601;
    Tag_StartSequence();
    EXPECT_TRUE(Tag_Running());
}

TEST_F(Tag, TheReachGrowsWithTheScoreOfItAndTheNewItBails)
{
    // The reach is 150 at score 0, 200 at 1000 and 250 at 5000. The distance must be below it: 149
    // tags, 150 does not.
    struct Case {
        uint32_t score;
        int distance;
        bool tagged;
    } const cases[] = {
        {0, 149, true}, {0, 150, false}, {1000, 199, true}, {1000, 200, false}, {5000, 249, true}, {5000, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Tag_Init();
        // A tag in the case before leaves b_ bailing, and a bailing 'it' cannot tag, so both flags
        // are cleared.
        a_->mBailing = b_->mBailing = 0;
        a_->mPanel.mScore = c.score;
        a_->mPos = CVector(0, 0, 0);
        // Positions are fixed point with 4096 to a unit.
        b_->mPos = CVector(c.distance * 4096, 0, 0);
        Tag_Update();
        EXPECT_EQ(gTag.It == b_, c.tagged);
        if (c.tagged) {
            EXPECT_NE(b_->mBailing, 0) << "the new 'it' bails";
            EXPECT_EQ(a_->mPanel.mScore, 0u);
            // At distance 0 the tag back would be well within reach, so only the bail of the new
            // 'it' can hold it off.
            b_->mPos = a_->mPos;
            Tag_Update();
            EXPECT_EQ(gTag.It, b_) << "no tag back while 'it' bails";
        }
    }
}

// A tag starts both skaters' scores again from 0; a miss keeps them.
TEST_F(Tag, ATagClearsTheScoresOfBothSkaters)
{
    // 0 is within any reach, while 400 is past even the 250 that 5000 points give.
    for (const int distance : {0, 400}) {
        SCOPED_TRACE(distance);
        Tag_Init();
        a_->mBailing = b_->mBailing = 0;
        a_->mPanel.mScore = 700;
        b_->mPanel.mScore = 900;
        a_->mPos = CVector(0, 0, 0);
        b_->mPos = CVector(distance * 4096, 0, 0);
        Tag_Update();
        const bool tagged = distance == 0;
        EXPECT_EQ(gTag.It == b_, tagged);
        EXPECT_EQ(a_->mPanel.mScore, tagged ? 0u : 700u);
        EXPECT_EQ(b_->mPanel.mScore, tagged ? 0u : 900u);
    }
}

TEST_F(Tag, TheRunnersStatsDropWithTheScoreOfIt)
{
    // The penalty is one for each 100 points of 'it', here 120: 500 becomes 380, and 100 would
    // become -20 but is held at 0. Stat 3 loses 240 and has no such floor, so 100 becomes -140.
    a_->mPanel.mScore = 12000;
    EXPECT_EQ(Tag_StatMod(a_, 0, 50), 50) << "'it' keeps its stats";
    EXPECT_EQ(Tag_StatMod(b_, 0, 500), 380);
    EXPECT_EQ(Tag_StatMod(b_, 0, 100), 0) << "not below 0";
    EXPECT_EQ(Tag_StatMod(b_, 3, 100), -140) << "stat 3 by twice as much";
    // Without the limit 50000 points would take 500 and leave 0; 380 shows that the loss stays at
    // 120.
    a_->mPanel.mScore = 50000;
    EXPECT_EQ(Tag_StatMod(b_, 1, 500), 380) << "the penalty stops at 12000";
    a_->mPanel.mScore = 0;
    EXPECT_EQ(Tag_StatMod(b_, 3, 100), 100);
    // Outside TAG the value comes back unchanged, even with both skaters still in place.
    GGame = GAME_SINGLE;
    EXPECT_EQ(Tag_StatMod(b_, 0, 500), 500);
}

TEST_F(Tag, ThroughTheWorldServicesOnlyTheClockOfItRunsDown)
{
    Init_InstallServices();
    // The lower total makes b_ 'it', so a_ is the runner in the checks below.
    Start(500, 100);
    ASSERT_TRUE(WorldServices().tagRunning());
    EXPECT_TRUE(Tag_ClockDimmed(a_)) << "the runner's clock is dimmed";
    EXPECT_FALSE(Tag_ClockDimmed(b_));
    a_->mEndTime = b_->mEndTime = 1000;
    GPaused.store(0);
    // The start left the clock at 601. From 0, its final value is exactly the time the loop added,
    // which is what the runner's end must have gained.
    GClock = GClockAccum = 0;
    for (int i = 0; i < 10; i++)
        Main_FrameTiming();
    // If the clock had not moved, both end times would be 1000 and the checks below would prove
    // nothing.
    ASSERT_GT(GClock, 0);
    EXPECT_EQ(b_->mEndTime, 1000) << "the end of 'it' stays: its time left runs down";
    EXPECT_EQ(a_->mEndTime, 1000 + GClock) << "the runner's end moves on with the clock";
    a_->mPanel.mScore = 12000;
    b_->mPanel.mScore = 12000;
    EXPECT_EQ(WorldServices().tagStatMod(a_, 0, 500), 380);
}

TEST_F(Tag, TheArrowYawTurnsFromTheCameraHeadingToTheRunner)
{
    // The camera looks along +z at 'it' in the origin. A runner straight ahead gives 0, one back
    // toward the camera half a turn, 2048, and one at +x a quarter, 1024; a full turn is 4096.
    struct Case {
        CVector camera, it, runner;
        int yaw;
    } const cases[] = {
        {{0, 0, -4096 * 100}, {0, 0, 0}, {0, 0, 4096 * 100}, 0},
        {{0, 0, -4096 * 100}, {0, 0, 0}, {0, 0, -4096 * 100}, 2048},
        {{0, 0, -4096 * 100}, {0, 0, 0}, {4096 * 100, 0, 0}, 1024},
    };
    // The arc tangent's table is within a few units of the exact angle.
    for (const Case& c : cases) {
        // The difference is wrapped to -2048..2047, so a yaw just below a full turn counts as
        // close to 0: 4094 against 0 gives -2, not 4094.
        const int off = ((Tag_ArrowYaw(c.camera, c.it, c.runner) - c.yaw + 2048) & 4095) - 2048;
        EXPECT_LE(std::abs(off), 4) << c.yaw;
    }
}

} // namespace

namespace {

// The arrow drawn with its own camera, turned by its yaw toward the runner:
// the flat fixture arrow, tilted, points right and then left.
TEST(TagArrow, GoldenFramesOfTheArrowTurnedByItsYaw)
{
    ModelEnv env;
    env.Start(640, 480, false);
    fixture::PsxFile items;
    items.models.push_back(fixture::TagArrowModel());
    items.modelChecksums.push_back(fixture::kTagArrowChecksum);
    ASSERT_GE(env.Load("items", items), 0);
    auto* arrow = new CTagArrow(0, 0);
    std::vector<uint32_t> hashes;
    // The two yaws are half a turn apart, so the arrow points to opposite sides.
    for (int yaw : {1024, 3072}) {
        arrow->mAngles.vy = int16_t(yaw);
        env.BeginView();
        arrow->Render();
        ModelEnv::EndView();
        env.Dump("tag_arrow_" + std::to_string(yaw));
        int lit = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                lit += env.Shown(x, y) != 0 ? 1 : 0;
        // A blank frame also has a stable hash, so some lit pixels are required first.
        EXPECT_GT(lit, 30) << yaw;
        hashes.push_back(env.FrameHash());
    }
    // This fails when the yaw has no effect, which tells that case apart from a mere change in the
    // drawing.
    EXPECT_NE(hashes[0], hashes[1]) << "the yaw turns it";
    EXPECT_EQ(hashes, (std::vector<uint32_t>{0xff0046cdu, 0x45a01ae5u})) << std::hex << hashes[0] << " " << hashes[1];
    // The arrow goes while the environment it was drawn in is still running.
    delete arrow;
    env.Stop();
}

} // namespace
