#include "world/skater/pelko.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "pc/pad.h"
#include "game/career.h"
#include "game/init.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "pc/netgame.h"
#include "world/skater/netskater.h"
#include "world/spool.h"

#include "support/animtable.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/services.h"

namespace {

// Stat points and the natural stance the hooks hand the skater.
int8_t gPoints[10];
uint8_t gStance = 1;

class Skater : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        std::memset(gPoints, 0, sizeof(gPoints));
        gStance = 1;
        SWorldServices h;
        h.statPoints = [](int, int) -> const int8_t* { return gPoints; };
        h.skaterInfo = [](int, SPelkoSkaterInfo* out) {
            out->Stance = gStance;
            out->BoardParts[0] = 16;
            out->BoardParts[1] = 17;
            out->BoardParts[2] = 18;
            out->Voice = 0xA000;
            return true;
        };
        World_InstallServices(h);
    }
    void TearDown() override
    {
        while (MechList)
            delete MechList;
    }
};

} // namespace

TEST_F(Skater, ConstructionCountsAndAThirdSkaterAssertsButIsMade)
{
    CPelko* a = new CPelko;
    EXPECT_EQ(Pelko_Count(), 1);
    EXPECT_EQ(MechList, a);
    EXPECT_EQ(a->mpPad, &Pad[0]);
    EXPECT_EQ(a->mGravityPercent, 100);
    EXPECT_EQ(a->mPushSpeed, 190902);
    EXPECT_EQ(a->mLastRail, -1);
    EXPECT_TRUE(a->mExtraFlags & EXTRAFLAGS_USEMATRIX);
    // Minus the identity: the skater's up is world up (y grows downward).
    EXPECT_EQ(a->mUp, CVector(0, -4096, 0));
    EXPECT_EQ(a->mForward, CVector(0, 0, -4096));
    EXPECT_EQ(a->mRight, CVector(-4096, 0, 0));
    EXPECT_EQ(a->mpLight, &a->mLight);

    CPelko* b = new CPelko;
    EXPECT_EQ(b->mpPad, &Pad[1]);
    EXPECT_EQ(ReadTestLog().find("3 or more CPelkos"), std::string::npos);
    CPelko* c = new CPelko; // kept as written: the third asserts and is still made
    EXPECT_NE(ReadTestLog().find("3 or more CPelkos"), std::string::npos);
    EXPECT_EQ(Pelko_Count(), 3);
    EXPECT_EQ(MechList, c);
    EXPECT_EQ(c->mpPad, &Pad[1]);

    delete b;
    EXPECT_EQ(Pelko_Count(), 2);
    EXPECT_EQ(MechList, c);
    EXPECT_EQ(c->mNextItem, a);
}

TEST_F(Skater, RunClockByGameType)
{
    struct Case {
        int game;
        int contest;
        int endTime;
    };
    static int contest = 0;
    const Case cases[] = {
        {GAME_SINGLE, 0, 7230}, {GAME_CAREER, 0, 7230}, {GAME_CAREER, 1, 3630},
        {GAME_HORSE, 0, 630},   {GAME_HORSE, 1, 630},   {GAME_SINGLE, 1, 7230},
    };
    for (const Case& c : cases) {
        GGame = c.game;
        contest = c.contest;
        SWorldServices h;
        h.contestLevel = [] { return contest != 0; };
        World_InstallServices(h);
        CPelko* s = new CPelko;
        EXPECT_EQ(s->mEndTime, c.endTime) << c.game << " " << c.contest;
        delete s;
    }
}

TEST_F(Skater, GetStatOverPointsSpecialAndStance)
{
    struct Case {
        int index, points, switchPoints, special, rideSwitch, expected;
    };
    const Case cases[] = {
        {3, 5, 0, 0, 0, 50},
        {0, 10, 0, 0, 0, 100},
        {3, 5, 5, 0, 1, 48},  // 50 less a fifth of the switch penalty
        {0, 5, 5, 0, 1, 44},  // half of it
        {2, 5, 5, 0, 1, 37},  // all of it
        {3, 5, 10, 0, 1, 50}, // full switch riding: no penalty
        {3, 5, 0, 1, 0, 65},  // special bonus: 50 * 30 / 100
        {2, 10, 0, 1, 0, 130},
        {0, 10, 0, 1, 0, 100}, // capped
        {6, 10, 10, 1, 0, 100},
        {6, 5, 5, 1, 1, 80}, // stat 6 takes no switch penalty
        // The special bonus comes first (65), then the penalty with stat 6 at 80.
        {3, 5, 5, 1, 1, 64},
    };
    for (const Case& c : cases) {
        std::memset(gPoints, 0, sizeof(gPoints));
        gPoints[c.index] = int8_t(c.points);
        if (c.index != 6)
            gPoints[6] = int8_t(c.switchPoints);
        CPelko* s = new CPelko;
        s->mSpecial = c.special ? 750 : 0;
        // Switch is the stance the animations were not made for: the flip flag
        // matches the natural-stance byte.
        gStance = 1;
        if (c.rideSwitch)
            s->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
        EXPECT_EQ(s->GetStat(c.index), c.expected)
            << "stat " << c.index << " points " << c.points << " special " << c.special << " switch " << c.rideSwitch;
        gStance = 0;
        s->mExtraFlags ^= EXTRAFLAGS_FLIPANIM;
        EXPECT_EQ(s->GetStat(c.index), c.expected) << "mirrored natural stance";
        delete s;
    }
}

TEST_F(Skater, GetStatOutsideTheTablesAnswersZero)
{
    std::memset(gPoints, 10, sizeof(gPoints));
    CPelko* s = new CPelko;
    s->mSpecial = 750;
    for (int index : {-1, 10, 1000}) {
        EXPECT_EQ(s->GetStat(index), 0);
        EXPECT_NE(ReadTestLog().find("Illegal Stat index " + std::to_string(index)), std::string::npos);
    }
}

TEST_F(Skater, InstalledHooksGiveTheSkaterTablesInitialStats)
{
    Init_InstallServices();
    Career_New(); // each record starts with the table's initial stats
    CPelko* s = new CPelko;
    s->mSkater = 0;
    s->mExtraFlags |= EXTRAFLAGS_FLIPANIM; // skater 0's natural stance is the mirrored one
    EXPECT_EQ(s->GetStat(3), 60);
    Career_GetProgress(0, 0)->Stats[3] = 9;
    EXPECT_EQ(s->GetStat(3), 90);
    s->mSkater = 13; // the custom skater, slot 0: its record outlives a new career
    EXPECT_EQ(s->GetStat(3), 0);
    Career_GetProgress(13, 0)->Stats[3] = 5;
    EXPECT_EQ(s->GetStat(3), 50);
}

TEST_F(Skater, HistoryHashRule)
{
    // Seeded with bit 0 of the flag; each byte: rotate left by one, then xor.
    EXPECT_EQ(History_Hash("", 0), 0);
    EXPECT_EQ(History_Hash("", 3), 1);
    EXPECT_EQ(History_Hash("A", 0), 0x41);
    EXPECT_EQ(History_Hash("AB", 0), (0x41 << 1) ^ 0x42);
    EXPECT_EQ(History_Hash("AB", 1), (((1 << 1) ^ 0x41) << 1) ^ 0x42);
    EXPECT_EQ(History_Hash("AB", 2), History_Hash("AB", 0));
    // Bytes count unsigned, and the top bit comes round to bit 0.
    std::string name(31, '\x01');
    name += '\xFF';
    uint32_t h = 0;
    for (unsigned char c : name)
        h = ((h << 1) | (h >> 31)) ^ c;
    EXPECT_EQ(uint32_t(History_Hash(name.c_str(), 0)), h);
    EXPECT_EQ(uint32_t(History_Hash((name + "\x01").c_str(), 0)), ((h << 1) | (h >> 31)) ^ 1u);
}

TEST_F(Skater, HistoryCountsRepeatsAndReusesSlotZeroWhenFull)
{
    CPelko* s = new CPelko;
    EXPECT_EQ(s->AddToHistory("Kickflip", 0), 1);
    EXPECT_EQ(s->AddToHistory("Kickflip", 0), 2);
    EXPECT_EQ(s->AddToHistory("Kickflip", 1), 1); // another flag, another trick
    EXPECT_EQ(s->FindInHistory("Kickflip", 0), 0);
    EXPECT_EQ(s->FindInHistory("Kickflip", 1), 1);
    EXPECT_EQ(s->FindInHistory("Heelflip", 0), -1);

    s->RemoveFromHistory("Kickflip", 0);
    EXPECT_EQ(s->mHistory[0].count, 1);
    s->RemoveFromHistory("Heelflip", 0);
    EXPECT_NE(ReadTestLog().find("Error removing Heelflip, not in history"), std::string::npos);
    EXPECT_EQ(s->mNumHistory, 2);
    EXPECT_EQ(s->mHistory[0].count, 1);
    s->RemoveFromHistory("Kickflip", 0);
    s->RemoveFromHistory("Kickflip", 0); // already 0: reported, stays 0
    EXPECT_EQ(s->mHistory[0].count, 0);

    // 98 more names of distinct hashes (the rule lets some names share one).
    std::set<int> hashes = {History_Hash("Kickflip", 0), History_Hash("Kickflip", 1), History_Hash("Nollie", 0)};
    std::vector<std::string> names;
    for (int i = 0; names.size() < size_t(kHistorySize - 2); i++) {
        std::string name = "T" + std::to_string(i);
        if (hashes.insert(History_Hash(name.c_str(), 0)).second)
            names.push_back(name);
    }
    for (const std::string& name : names)
        EXPECT_EQ(s->AddToHistory(name.c_str(), 0), 1);
    EXPECT_EQ(s->mNumHistory, 100);
    EXPECT_EQ(ReadTestLog().find("History buffer overflow"), std::string::npos);
    // The 101st name takes slot 0, which starts again at count 1.
    EXPECT_EQ(s->AddToHistory("Nollie", 0), 1);
    EXPECT_NE(ReadTestLog().find("History buffer overflow"), std::string::npos);
    EXPECT_EQ(s->mNumHistory, 100);
    EXPECT_EQ(s->FindInHistory("Nollie", 0), 0);
    EXPECT_EQ(s->FindInHistory("Kickflip", 0), -1);
    EXPECT_EQ(s->FindInHistory(names.back().c_str(), 0), 99);

    s->ClearHistory();
    EXPECT_EQ(s->FindInHistory("Nollie", 0), -1);
    EXPECT_EQ(s->AddToHistory(names[5].c_str(), 0), 1);
}

TEST_F(Skater, DirectionFromPadAndStick)
{
    CPelko* s = new CPelko;
    struct Case {
        bool up, down, left, right;
        int stickX, stickY, dir;
    };
    const Case cases[] = {
        {false, false, false, false, 0, 0, 0},   {true, false, false, false, 0, 0, 1},
        {false, true, false, false, 0, 0, 2},    {true, true, false, false, 0, 0, 2}, // down wins over up
        {false, false, true, false, 0, 0, 3},    {false, false, true, true, 0, 0, 4}, // right wins over left
        {true, false, true, false, 0, 0, 5},     {true, false, false, true, 0, 0, 6},
        {false, true, true, false, 0, 0, 7},     {false, true, false, true, 0, 0, 8},
        {false, false, false, false, 0, -41, 1}, {false, false, false, false, 0, -40, 0},
        {false, false, false, false, 41, 41, 8}, {false, false, false, false, -127, 0, 3},
    };
    for (const Case& c : cases) {
        Pad[0].Up.IsDown = c.up;
        Pad[0].Down.IsDown = c.down;
        Pad[0].Left.IsDown = c.left;
        Pad[0].Right.IsDown = c.right;
        s->mStickX = int8_t(c.stickX);
        s->mStickY = int8_t(c.stickY);
        EXPECT_EQ(s->GetDirection(), c.dir)
            << c.up << c.down << c.left << c.right << " " << c.stickX << "," << c.stickY;
    }
}

TEST_F(Skater, ButtonRingKeeps32EventsAndThe33rdOverwritesTheOldest)
{
    CPelko* s = new CPelko;
    // A change is recorded; the same state again is not.
    GClock = 100;
    s->SetButton(9, 1);
    s->SetButton(9, 1);
    EXPECT_EQ(s->mButtonEventPos, 1);
    EXPECT_EQ(s->mButtonEvents[0].button, 9);
    EXPECT_EQ(s->mButtonEvents[0].pressed, 1);
    EXPECT_EQ(s->mButtonEvents[0].time, 100);
    EXPECT_EQ(s->mButtonState[9], 1);

    // 31 more changes fill the ring; the 33rd lands on slot 0.
    for (int i = 1; i < 32; i++) {
        GClock = 100 + i;
        s->SetButton(10, i & 1);
    }
    EXPECT_EQ(s->mButtonEventPos, 0);
    EXPECT_EQ(s->mButtonEvents[0].button, 9);
    GClock = 200;
    s->SetButton(11, 1);
    EXPECT_EQ(s->mButtonEventPos, 1);
    EXPECT_EQ(s->mButtonEvents[0].button, 11);
    EXPECT_EQ(s->mButtonEvents[0].time, 200);
    EXPECT_EQ(s->mButtonEvents[1].button, 10); // now the oldest

    // Bad arguments are reported; a button number past 16 changes nothing.
    s->SetButton(17, 1);
    EXPECT_NE(ReadTestLog().find("Illegal Pad button number"), std::string::npos);
    EXPECT_EQ(s->mButtonEventPos, 1);
    s->SetButton(12, 2);
    EXPECT_NE(ReadTestLog().find("Illegal Pressed Value"), std::string::npos);
}

TEST_F(Skater, FindPressSinceAndConsumeEvent)
{
    CPelko* s = new CPelko;
    // Square down at 10, up at 12, Circle down at 20, up at 25, Cross down at 30.
    const int events[][3] = {{10, 10, 1}, {10, 12, 0}, {9, 20, 1}, {9, 25, 0}, {11, 30, 1}};
    for (const auto& e : events) {
        GClock = e[1];
        s->SetButton(e[0], e[2]);
    }
    GClock = 32;
    const int newest = s->mButtonEventPos - 1;
    EXPECT_EQ(s->FindPressSince(newest, 0, 60, newest), 4);
    EXPECT_EQ(s->FindPressSince(4, 1, 60, newest), 2); // releases are passed over
    EXPECT_EQ(s->FindPressSince(2, 1, 60, newest), 0);
    EXPECT_EQ(s->FindPressSince(0, 1, 60, newest), -1); // the write position ends the scan
    // An event older than the window ends the search.
    EXPECT_EQ(s->FindPressSince(2, 1, 21, newest), -1);
    EXPECT_EQ(s->FindPressSince(2, 1, 22, newest), 0);
    // The stop index ends it too.
    EXPECT_EQ(s->FindPressSince(4, 1, 60, 2), -1);

    // Consuming marks the newest matching event; consumed events are skipped.
    s->ConsumeEvent(9, 1);
    EXPECT_EQ(s->mButtonEvents[2].button, 0);
    EXPECT_EQ(s->FindPressSince(4, 1, 60, newest), 0);
    s->ConsumeEvent(9, 1); // none left: nothing changes
    EXPECT_EQ(s->mButtonEvents[3].button, 9);
}

TEST_F(Skater, ReadButtonsFeedsDirectionsAndSixButtons)
{
    CPelko* s = new CPelko;
    GClock = 5;
    Pad[0].Up.IsDown = 1;
    Pad[0].Circle.IsDown = 1;
    Pad[0].R2.IsDown = 1;
    Pad[0].L1.IsDown = 1; // not a trick button
    s->ProcessTrickInput();
    EXPECT_EQ(s->mButtonEventPos, 3);
    EXPECT_EQ(s->mButtonEvents[0].button, 1);
    EXPECT_EQ(s->mButtonEvents[1].button, 9);
    EXPECT_EQ(s->mButtonEvents[2].button, 16);
    Pad[0].Up.IsDown = 0;
    Pad[0].Right.IsDown = 1;
    s->ReadButtons();
    // Up released, right pressed.
    EXPECT_EQ(s->mButtonEventPos, 5);
    EXPECT_EQ(s->mButtonEvents[3].button, 1);
    EXPECT_EQ(s->mButtonEvents[3].pressed, 0);
    EXPECT_EQ(s->mButtonEvents[4].button, 4);
    EXPECT_EQ(s->mButtonEvents[4].pressed, 1);
}

TEST_F(Skater, BoardPartsHideAndShow)
{
    CPelko* s = new CPelko;
    s->mSubObjectDisplayMask = 1;
    s->BoardOff();
    EXPECT_EQ(s->mSubObjectDisplayMask, 1u | 0x70000u);
    s->BoardOn();
    EXPECT_EQ(s->mSubObjectDisplayMask, 1u);
}

TEST_F(Skater, FindPartSearchesTheRenderOrder)
{
    CPelko* s = new CPelko;
    s->mUseAnimOrder = 1;
    for (int i = 0; i < MAX_RENDER_ITEMS; i++)
        s->mAnimOrder[i] = uint8_t(MAX_RENDER_ITEMS - 1 - i);
    EXPECT_EQ(s->FindPart(16), 2);
    EXPECT_EQ(s->FindPart(0), 18);
    EXPECT_EQ(s->FindPart(40), 0);
    EXPECT_NE(ReadTestLog().find("Part 40 not found"), std::string::npos);
    s->mUseAnimOrder = 0;
    s->FindPart(16);
    EXPECT_NE(ReadTestLog().find("mUseAnimOrder is not true"), std::string::npos);
}

TEST_F(Skater, GroundLightingOfAFlatFaceStepsAndScalesByLevel)
{
    CPelko* s = new CPelko;
    SFace face{};
    face.Colour = 0x606060; // brightness 96, target 192
    s->mBrightness = 256;
    GLevel = 0;
    s->GroundLighting(&face, nullptr, 0, 0);
    EXPECT_EQ(s->mTargetBrightness, 192);
    EXPECT_EQ(s->mBrightness, 216);
    EXPECT_EQ(s->mLightScale, 216);
    EXPECT_EQ(s->mBackScale, 246);
    s->GroundLighting(&face, nullptr, 0, 0);
    EXPECT_EQ(s->mBrightness, 192); // no overshoot
    // The colour matrix and back colour follow the scales.
    EXPECT_EQ(s->mLight.BackR, s->mpLevelLight->BackR * 240 / 256);
    GLevel = 2;
    s->GroundLighting(&face, nullptr, 0, 0);
    EXPECT_EQ(s->mLightScale, 256);
    EXPECT_EQ(s->mBackScale, 256);
}

TEST_F(Skater, LocalGameNetworkCalls)
{
    CPelko* s = new CPelko;
    GSkater[0] = s;
    s->mEndTime = 7230;
    GClock = 1000;
    EXPECT_EQ(NETGAME_GetLevelTime(), 6230);
    EXPECT_FALSE(NETGAME_IsRemoteSkater(s));
    GSkater[0] = nullptr;
}

namespace {
// What the replay hooks saw.
int gReplayMode = 0;
std::string gReplayCalls;
CPelko* gSeenCurrent = nullptr;
} // namespace

TEST_F(Skater, FrameStepPausedIntroAndReplay)
{
    CPelko* s = new CPelko;
    // Paused: nothing runs.
    GPaused = 1;
    s->mRGB = 0;
    s->AI();
    EXPECT_EQ(s->mRGB, 0u);
    GPaused = 0;

    // The contest intro keeps pushing the end of the run and stops the step.
    CCamera* camera = new CCamera(s, 0);
    s->mpCamera = camera;
    camera->SetMode(CAMERAMODE_COMPETITIONINTRO);
    GClock = 500;
    s->AI();
    EXPECT_EQ(s->mEndTime, 500 + 3630);
    EXPECT_EQ(s->mRGB, 0u);
    camera->SetMode(CAMERAMODE_NORMAL);

    // Play-back replaces the step; the skater is the current one meanwhile.
    gReplayMode = 2;
    gReplayCalls.clear();
    SWorldServices h;
    h.replayMode = [](CPelko*) { return gReplayMode; };
    h.replayUpdatePlayback = [](CPelko*) {
        gReplayCalls += "play ";
        gSeenCurrent = pCurrentPelko;
    };
    World_InstallServices(h);
    s->mJumpBlockTime = 489; // more than 10 ticks ago: cleared
    s->mGrindBlockTime = 490;
    s->AI();
    EXPECT_EQ(gReplayCalls, "play ");
    EXPECT_EQ(gSeenCurrent, s);
    EXPECT_EQ(pCurrentPelko, nullptr);
    EXPECT_EQ(s->mRGB, 0u);
    EXPECT_EQ(s->mJumpBlockTime, 0);
    EXPECT_EQ(s->mGrindBlockTime, 490);
    delete camera;
}

TEST_F(Skater, DieHidesTheSkaterOnce)
{
    CPelko* s = new CPelko;
    s->Die();
    EXPECT_TRUE(s->IsDead());
    EXPECT_TRUE(s->mFlags & ITEMFLAGS_INACTIVE);
    s->DoDisplay();
    s->Die(); // already dead: nothing more
    EXPECT_FALSE(s->mFlags & ITEMFLAGS_INACTIVE);
    EXPECT_EQ(s->Hit(0, s->mPos, 100), 1);
}

// A trick's or a bail's animation lasts its frames: played with no start frame
// it runs from the first to the last, and finishes only there.
TEST_F(Skater, APlayedAnimationRunsFromItsFirstFrameToItsLast)
{
    AnimTableScope table{{1, 11, 20}};
    CPelko* s = new CPelko;
    s->mRegion = AnimTableScope::kRegion;
    s->PlayAnim(1, 0);
    EXPECT_EQ(s->mFrame, 0);
    EXPECT_EQ(s->mTargetFrame, 10);
    EXPECT_EQ(s->mAnimFinished, 0) << "not finished where it starts";
    std::vector<int> frames;
    for (int i = 0; i < 30 && !s->mAnimFinished; i++) {
        s->UpdateFrame();
        frames.push_back(s->mFrame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}));
    EXPECT_EQ(s->mAnimFinished, 1);
    // A start frame given is kept.
    s->PlayAnimFrom(2, 5, 0);
    EXPECT_EQ(s->mFrame, 5);
    EXPECT_EQ(s->mTargetFrame, 19);
    EXPECT_EQ(s->mAnimFinished, 0);
}
