/*
 * Feeds button presses at chosen clock times to a CPelko and checks which trick scripts are
 * matched, queued, started or held back. The fixture builds a small trick file with a separate key
 * table per skater id, so a test picks its table by setting mSkater. Play records presses against
 * GClock, MatchTricks compares them with the table, and the result lands in the air queue, the
 * grind trick fields or the queued manual. The later tests drive the queue, the full input step
 * and the frame's countdown. GClock, the pad and the trick file are shared state, so each test
 * sets the clock before the call that reads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pad.h"
#include "runtime/globals.h"
#include "support/logfile.h"
#include "support/skater_env.h"
#include "support/trickfile.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"

using namespace fixture;

namespace {

// Counting on from the set values gives Left 3, Right 4, Square 10, Cross 11 and Triangle 12. The
// same numbers go into the key tables and into SetButton, so the two have to agree.
enum : int { BtnUp = 1, BtnDown, BtnLeft, BtnRight, BtnCircle = 9, BtnSquare, BtnCross, BtnTriangle, BtnL2 = 14 };

// The default makes a two-value initializer a press; a release has to spell out the 0, as in
// {1002, BtnLeft, 0}.
struct Press {
    int time, button, pressed = 1;
};

// Tests compare script addresses within the loaded trick file, so the file image, its label
// offsets and the skater live together here for the length of a test.
class TrickInput : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        Pelko_SetAnimRecorderForTest([](CPelko*, int, int, int, int) {});
        TrickFile f = StandardTrickFile();
        // One table per case group, by skater id.
        f.keys(1, {{{BtnLeft, BtnSquare}, At{"kick"}, 0x20}});
        // The low part of an entry's last value is its window in ticks: 0x20 gives 32, so a Left
        // at 1000 is too old when matched at 1041.
        f.keys(2, {{{BtnCircle, BtnSquare}, At{"grab"}, 0x20}});
        // Tables 3 and 4 differ just in the first entry's window, 5 against 50 ticks. Matched at
        // 1050, presses at 1000 and 1010 lie outside the first and inside the second, which
        // decides whether the second entry is tried.
        f.keys(3, {{{BtnCircle, BtnCross}, At{"kick"}, 5}, {{BtnCross, BtnSquare}, At{"grab"}, 100}});
        f.keys(4, {{{BtnCircle, BtnCross}, At{"kick"}, 50}, {{BtnCross, BtnSquare}, At{"grab"}, 100}});
        // Both entries have a window of 100 ticks (0x64); the first adds the 0x4000 bit, which the
        // grind test expects back in mGrindTrickHeld.
        f.keys(5, {{{BtnCircle, BtnTriangle}, At{"lip"}, 0x4064}, {{BtnCross, BtnTriangle}, At{"grab"}, 0x64}});
        f.keys(6, {{{BtnUp, BtnDown}, At{"manual"}, 0x2014}});
        // The Circle entry adds 0x8000 to the 50-tick window (0x32) that both share. Only that
        // entry depends on the special meter.
        f.keys(7, {{{BtnRight, BtnLeft, BtnCircle}, At{"special"}, 0x8032},
                   {{BtnRight, BtnLeft, BtnSquare}, At{"kick"}, 0x32}});
        f.keys(8, {{{BtnUp, BtnRight}, At{"grab"}, 0x20}});
        // The offsets are taken from the same TrickFile as the bytes, after the last table is
        // added, so that Script finds the right addresses.
        layout = f.layout();
        image = f.bytes();
        // The buffer belongs to the fixture, so it is still alive when TearDown resets the trick
        // file.
        Trick_SetFileForTest(image.data(), int(image.size()));
        skater = new CPelko();
        skater->mpPad = &pad;
    }
    void TearDown() override
    {
        // Several tests replace the skater and delete the old one first, so this frees the last
        // one made.
        delete skater;
        MechList = nullptr;
        Trick_ResetForTest();
        Pelko_SetAnimRecorderForTest(nullptr);
        SkaterTest::TearDown();
    }
    // Moves GClock to each press before recording it and leaves it at the last one. A test that
    // wants to match later has to set GClock itself afterwards.
    void Play(const std::vector<Press>& presses)
    {
        for (const Press& p : presses) {
            GClock = p.time;
            skater->SetButton(p.button, p.pressed);
        }
    }
    // An unknown label makes at() throw, so a misspelt name fails the test instead of giving a
    // wrong address.
    const char* Script(const std::string& label) const { return GTricks + layout.labels.at(label); }

    SControl pad{};
    CPelko* skater = nullptr;
    Bytes image;
    TrickLayout layout;
};

// Presses on the game clock, matched at `now`: the air trick queued (its
// script and press time) or none.
TEST_F(TrickInput, MatchingTableOfPresses)
{
    // A null `queued` means the queue must stay empty, and `time` is then not looked at.
    struct Case {
        const char* what;
        int skater;
        std::vector<Press> presses;
        int now;
        bool holdLeft;
        const char* queued; // label, or null
        int time;
    } cases[] = {
        {"held Left and Square, no Left press recorded", 1, {{1000, BtnSquare}}, 1005, true, "kick", 1000},
        {"Square without a direction", 1, {{1000, BtnSquare}}, 1005, false, nullptr, 0},
        {"Left then Square", 1, {{1000, BtnLeft}, {1002, BtnLeft, 0}, {1005, BtnSquare}}, 1010, false, "kick", 1005},
        {"Square then Left", 1, {{1000, BtnSquare}, {1005, BtnLeft}}, 1010, false, "kick", 1000},
        {"Left then Square, too slow", 1, {{1000, BtnLeft}, {1040, BtnSquare}}, 1041, false, nullptr, 0},
        {"Circle then Square", 2, {{1000, BtnCircle}, {1005, BtnSquare}}, 1010, false, "grab", 1005},
        {"Square then Circle: not in the entry's order",
         2,
         {{1000, BtnSquare}, {1005, BtnCircle}},
         1010,
         false,
         nullptr,
         0},
        {"Up then Right: two directions in order", 8, {{1000, BtnUp}, {1005, BtnRight}}, 1010, false, "grab", 1005},
        {"Right then Up", 8, {{1000, BtnRight}, {1005, BtnUp}}, 1010, false, nullptr, 0},
        {"no press in the first entry's window: the rest is not tried",
         3,
         {{1000, BtnCross}, {1010, BtnSquare}},
         1050,
         false,
         nullptr,
         0},
        {"a press in the first window: the second entry matches",
         4,
         {{1000, BtnCross}, {1010, BtnSquare}},
         1050,
         false,
         "grab",
         1010},
        {"three buttons in order",
         7,
         {{1000, BtnRight}, {1003, BtnLeft}, {1006, BtnSquare}},
         1010,
         false,
         "kick",
         1006},
        {"three buttons out of order",
         7,
         {{1000, BtnLeft}, {1003, BtnRight}, {1006, BtnSquare}},
         1010,
         false,
         nullptr,
         0},
        {"a special without the meter",
         7,
         {{1000, BtnRight}, {1003, BtnLeft}, {1006, BtnCircle}},
         1010,
         false,
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh skater per row keeps out the presses and queue entries of the row before; the
        // rows reuse the same clock times, so old presses would fall into the new windows.
        delete skater;
        skater = new CPelko();
        skater->mpPad = &pad;
        skater->mSkater = c.skater;
        skater->mPhysicsState = PHYSICS_IN_AIR;
        // This is the pad's current state, apart from the recorded presses. With Left held, the
        // Square press alone completes the entry.
        pad.Left.IsDown = c.holdLeft;
        Play(c.presses);
        GClock = c.now;
        skater->MatchTricks();
        if (c.queued == nullptr) {
            EXPECT_EQ(skater->mTrickQueueCount, 0);
            continue;
        }
        ASSERT_EQ(skater->mTrickQueueCount, 1);
        const STrickQueueEntry& e = skater->mTrickQueue[0];
        EXPECT_EQ(e.script, Script(c.queued));
        // For a direction with a button this is the button's press, whichever came first: Left
        // 1000, Square 1005 gives 1005, but Square 1000, Left 1005 gives 1000. `time` is the clock
        // at matching, from which the queue's waiting limit runs.
        EXPECT_EQ(e.pressTime, c.time);
        EXPECT_EQ(e.time, c.now);
        // Its presses are consumed: the next frame matches nothing more.
        skater->MatchTricks();
        EXPECT_EQ(skater->mTrickQueueCount, 1);
    }
    pad.Left.IsDown = 0;
}

TEST_F(TrickInput, SpecialsNeedTheMeterAndGroundEntriesTheirFlag)
{
    skater->mSkater = 7;
    skater->mPhysicsState = PHYSICS_IN_AIR;
    // The same three presses match nothing in the table test above, where the meter is not filled.
    // Skater 7's other entry needs Square, so only the special can match here.
    skater->mSpecial = 750;
    Play({{1000, BtnRight}, {1003, BtnLeft}, {1006, BtnCircle}});
    skater->MatchTricks();
    ASSERT_EQ(skater->mTrickQueueCount, 1);
    EXPECT_EQ(skater->mTrickQueue[0].script, Script("special"));
    // On the ground the air entries are skipped.
    skater->mTrickQueueCount = 0;
    skater->mPhysicsState = PHYSICS_ON_GROUND;
    // The first match consumed the earlier presses, so a new set is needed; otherwise the queue
    // would stay empty for the wrong reason.
    Play({{1100, BtnRight}, {1103, BtnLeft}, {1106, BtnCircle}});
    skater->MatchTricks();
    EXPECT_EQ(skater->mTrickQueueCount, 0);
}

// Triangle tricks are the grind trick: with the hold bit its time moves 60
// ticks later, but never to the present or past it.
TEST_F(TrickInput, GrindTricksAreHandedOnWithTheirTime)
{
    // With the hold bit, the Triangle press at 1010 moves to 1070. At 1100 that is already past
    // and stands; at 1020 it would lie ahead, so it becomes 1019. Cross has no hold bit and keeps
    // 1010.
    struct Case {
        int first, now;
        const char* script;
        int time, held;
    } cases[] = {
        {BtnCircle, 1020, "lip", 1019, 0x4000},
        {BtnCircle, 1100, "lip", 1070, 0x4000},
        {BtnCross, 1020, "grab", 1010, 0},
    };
    for (const Case& c : cases) {
        delete skater;
        skater = new CPelko();
        skater->mpPad = &pad;
        skater->mSkater = 5;
        skater->mPhysicsState = PHYSICS_IN_AIR;
        Play({{1000, c.first}, {1010, BtnTriangle}});
        // At 1100 the Circle press is exactly 100 ticks old and still matches, so the window
        // includes its last tick.
        GClock = c.now;
        skater->MatchTricks();
        EXPECT_EQ(skater->mGrindTrick, Script(c.script)) << c.now;
        EXPECT_EQ(skater->mGrindTrickTime, c.time) << c.now;
        EXPECT_EQ(skater->mGrindTrickHeld, c.held) << c.now;
        // Grind tricks go to their own fields and must not take a place in the air queue as well.
        EXPECT_EQ(skater->mTrickQueueCount, 0);
    }
}

// A ground trick is the manual, started at once on the ground: its script
// sets the manual.
TEST_F(TrickInput, AManualStartsAtOnceOnTheGround)
{
    skater->mSkater = 6;
    skater->mPhysicsState = PHYSICS_ON_GROUND;
    Play({{1000, BtnUp}, {1005, BtnDown}});
    skater->MatchTricks();
    EXPECT_EQ(skater->mManual, 1);
    EXPECT_EQ(skater->mQueuedManual, nullptr) << "started";
    // Starting the manual clears the queued script but leaves its time, that of the Down press.
    EXPECT_EQ(skater->mQueuedManualTime, 1005);
    // In the air it waits for the touchdown; on invisible ground or in a
    // manual it is not queued.
    for (EPhysicsState state : {PHYSICS_IN_AIR, PHYSICS_ON_INVISIBLE}) {
        delete skater;
        skater = new CPelko();
        skater->mpPad = &pad;
        skater->mSkater = 6;
        skater->mPhysicsState = state;
        Play({{2000, BtnUp}, {2005, BtnDown}});
        skater->MatchTricks();
        // Both states get the same presses, so the state alone decides whether the manual is kept.
        EXPECT_EQ(skater->mQueuedManual, state == PHYSICS_IN_AIR ? Script("manual") : nullptr) << state;
        EXPECT_EQ(skater->mManual, 0);
    }
}

// The queue: an entry waits at most 180 ticks and only starts in the air;
// one entry a frame; an eleventh is refused.
TEST_F(TrickInput, QueuedTricksStartInTheAirWithin180Ticks)
{
    CPelko* p = skater;
    p->mPhysicsState = PHYSICS_IN_AIR;
    GClock = 1000;
    // The third argument is the press time, which becomes mTrickStartTime; the waiting time runs
    // from GClock, here 1000.
    p->QueueTrick(Script("kick"), BtnSquare, 990, 0, 0);
    p->QueueTrick(Script("grab"), BtnCircle, 995, 0, 0);
    // The kick has waited 179 ticks and may start, although its press at 990 is 189 ticks old.
    GClock = 1179;
    p->RunQueuedTrick();
    EXPECT_EQ(p->mpTrickScript, Script("kick"));
    EXPECT_EQ(p->mTrickButton, BtnSquare);
    EXPECT_EQ(p->mTrickStartTime, 990);
    EXPECT_EQ(p->mTrickQueueCount, 1);
    // Not while a trick runs.
    p->RunQueuedTrick();
    EXPECT_EQ(p->mTrickQueueCount, 1);
    // 180 ticks after its queueing the grab is dropped.
    p->mInTrick = 0;
    // Clearing mInTrick removes the other reason for not starting, so the age of 1180 - 1000 = 180
    // is what drops the grab. The script staying on the kick shows that it was dropped and not
    // started.
    GClock = 1180;
    p->RunQueuedTrick();
    EXPECT_EQ(p->mTrickQueueCount, 0);
    EXPECT_EQ(p->mpTrickScript, Script("kick"));
    // On the ground the queue empties.
    p->QueueTrick(Script("grab"), BtnCircle, 1180, 0, 0);
    p->mPhysicsState = PHYSICS_ON_GROUND;
    p->RunQueuedTrick();
    EXPECT_EQ(p->mTrickQueueCount, 0);
    EXPECT_EQ(p->mpTrickScript, Script("kick"));
    // Nothing takes entries out between these calls, so the first ten fill the queue and the last
    // is refused with a log line.
    for (int i = 0; i < 11; i++)
        p->QueueTrick(Script("grab"), BtnCircle, 1180, 0, 0);
    EXPECT_EQ(p->mTrickQueueCount, 10);
    EXPECT_NE(TestLog().find("too many tricks queued"), std::string::npos);
}

// Through the frame's input step: a press in the air queues the trick, starts
// it and runs its first frame.
TEST_F(TrickInput, ProcessTrickInputMatchesStartsAndRunsTheTrick)
{
    skater->mSkater = 1;
    skater->mPhysicsState = PHYSICS_IN_AIR;
    GClock = 1000;
    // The pad state is set directly and Play is not used: the input step has to notice the Square
    // press itself before it can match it.
    pad.Left.IsDown = 1;
    pad.Square.IsDown = 1;
    skater->StartCombo();
    skater->ProcessTrickInput();
    EXPECT_EQ(skater->mTrickMayLand, 1) << "no animation to wait on: the script ran to its exit";
    EXPECT_EQ(skater->mTrickButton, BtnSquare);
    ASSERT_EQ(skater->mPanel.mNumTricks, 1);
    EXPECT_EQ(skater->mPanel.mTrickStack[0].mPoints, kFixtureKickPoints);
    EXPECT_STREQ(skater->mPanel.mTrickStack[0].mpName, "Kickflip");
    pad.Left.IsDown = 0;
    pad.Square.IsDown = 0;
}

// The trick's button counts as held until a release after the trick's press.
TEST_F(TrickInput, TrickButtonHeldUntilItsRelease)
{
    skater->mTrickButton = BtnSquare;
    skater->mTrickStartTime = 1000;
    // The release at 995 comes before the trick's start at 1000, so it must not end the hold.
    Play({{990, BtnSquare}, {995, BtnSquare, 0}, {1000, BtnSquare}});
    EXPECT_EQ(skater->TrickButtonHeld(), 1) << "an earlier release";
    Play({{1010, BtnCircle}, {1020, BtnCircle, 0}});
    EXPECT_EQ(skater->TrickButtonHeld(), 1) << "another button's release";
    Play({{1030, BtnSquare, 0}});
    EXPECT_EQ(skater->TrickButtonHeld(), 0);
}

} // namespace

namespace {

// The trick scripts' countdown runs down by one a frame, to 0.
TEST_F(TrickInput, TheCountdownRunsDownOnceAFrame)
{
    // Giving the three positions the same value means the first frame starts with no distance
    // between them.
    skater->mPos = skater->mOldPos = skater->mSafePos = CVector(0, -30 * 4096, 0);
    skater->mEndTime = 100000;
    // Two frames bring it to 0, and the third checks that it stays there and does not go negative.
    skater->mTrickCountdown = 2;
    std::vector<int> left;
    for (int frame = 0; frame < 3; frame++) {
        skater->AI();
        left.push_back(skater->mTrickCountdown);
    }
    EXPECT_EQ(left, (std::vector<int>{1, 0, 0}));
}

} // namespace
