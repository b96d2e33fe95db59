// Grinding as scripted frames on fixture rails: the speed along a segment,
// joints and bends, the segment limit, the balance's bail, the ledge drop, the
// repeat penalty and the blocks after leaving a rail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/sfx.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "world/m3dutils.h"
#include "world/events.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "world/skater/trick.h"
#include "world/skater/trickscript.h"
#include "world/skater/trickob.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/rail_level.h"
#include "support/skater_env.h"
#include "support/trickfile.h"
#include "support/trigfile.h"
#include "support/world_units.h"

namespace {

using fixture::ColFace;
using fixture::CollisionModel;
using fixture::Position;
using fixture::PsxModel;
using fixture::TrigFile;

class Grind : public SkaterTest {
protected:
    // A wall along z = -200 from the floor up to 200 units (the wall of a
    // ledge whose rail runs along z = -190, 50 units up).
    std::vector<PsxModel> ExtraModels() override
    {
        ColFace f;
        f.c[0] = {300, -200, -200, 0};
        f.c[1] = {-300, -200, -200, 0};
        f.c[2] = {300, 0, -200, 0};
        f.c[3] = {-300, 0, -200, 0};
        f.n = {0, 0, 4096, 0};
        // Seen from both sides.
        ColFace back = f;
        std::swap(back.c[0], back.c[1]);
        std::swap(back.c[2], back.c[3]);
        back.n = {0, 0, -4096, 0};
        return {CollisionModel({f, back})};
    }
    void TearDown() override
    {
        delete skater;
        Rail_Cleanup();
        Trig_UnloadFile();
        SkaterTest::TearDown();
    }
    // A chain of rail nodes (whole units) from node 1 on.
    void Chain(const std::vector<Position>& points)
    {
        TrigFile f;
        f.addRestart("Start");
        for (size_t i = 0; i < points.size(); i++)
            f.addRail(i + 1 < points.size() ? std::vector<uint16_t>{uint16_t(i + 2)} : std::vector<uint16_t>{},
                      points[i]);
        dir.write("data/level.trg", f.bytes());
        Trig_LoadFile("level");
        Rail_Build();
    }
    // A skater grinding segment `node` at a point (whole units, feet 25 up),
    // moving at `vel` (20.12 a frame).
    CPelko* OnRail(int node, Position at, CVector vel)
    {
        delete skater;
        skater = new CPelko();
        skater->mpPad = &pad;
        skater->mEndTime = 100000;
        skater->mPos = skater->mOldPos = CVector(at.x * U, (at.y - 25) * U, at.z * U);
        skater->mGrindStartPos = skater->mPos;
        skater->mRailTweakPos = skater->mPos;
        skater->mVel = vel;
        skater->mGrinding = 1;
        skater->mGrindRail = 1;
        skater->mCurrentRailSegemnt = node;
        skater->mRailFacing = 1;
        skater->mForward = CVector(-4096, 0, 0);
        skater->mUp = CVector(0, -4096, 0);
        skater->mRight = CVector(0, 0, 4096);
        skater->CopyMatrixFromVectors();
        skater->mPhysicsState = PHYSICS_ON_RAIL;
        return skater;
    }
    int64_t AlongX() const { return skater->mVel.vx; }

    SControl pad{};
    CPelko* skater = nullptr;
};

} // namespace

// Under 60000 on a level segment the speed grows by a quarter; on a slope it
// gains 2000 toward the lower end.
TEST_F(Grind, SlowSpeedGrowsOnLevelAndTowardTheLowerEndOnASlope)
{
    Chain({{-200, -50, 0}, {200, -50, 0}});
    CPelko* s = OnRail(1, {0, -50, 0}, CVector(20000, 0, 0));
    s->DoPhysicsOnRail();
    EXPECT_EQ(s->mVel.vx, 25000);
    EXPECT_EQ(s->mPhysicsState, PHYSICS_ON_RAIL);
    s = OnRail(1, {0, -50, 0}, CVector(-80000, 0, 0));
    s->DoPhysicsOnRail();
    EXPECT_EQ(s->mVel.vx, -80000) << "60000 and more keeps its speed";

    Rail_Cleanup();
    Trig_UnloadFile();
    // Down toward +x: 1 in 1.
    Chain({{-200, -250, 0}, {200, -50, 0}});
    CVector d(400, 200, 0);
    M3dUtils_Normalize(&d);
    for (int sign : {1, -1}) {
        s = OnRail(1, {0, -150, 0}, CVector(sign * 10000 * d.vx / 4096, sign * 10000 * d.vy / 4096, 0));
        const int64_t before = (int64_t(s->mVel.vx) * d.vx + int64_t(s->mVel.vy) * d.vy) >> 12;
        s->DoPhysicsOnRail();
        const int64_t after = (int64_t(s->mVel.vx) * d.vx + int64_t(s->mVel.vy) * d.vy) >> 12;
        EXPECT_NEAR(after - before, 2000, 8) << sign;
    }
}

// dir . next dir of 2633 is followed, 2632 ends the grind.
TEST_F(Grind, BendOf2633IsFollowedAnd2632Ends)
{
    // Bends whose unit vectors give exactly those dot products.
    auto find = [](int target, Position* out) {
        for (int dz = 1; dz < 400; dz++)
            for (int dx = 1; dx < 400; dx++) {
                CVector d(dx, 0, dz);
                M3dUtils_Normalize(&d);
                if (d.vx == target) {
                    *out = {dx, 0, dz};
                    return true;
                }
            }
        return false;
    };
    for (int target : {2633, 2632}) {
        SCOPED_TRACE(target);
        Position bend;
        ASSERT_TRUE(find(target, &bend));
        Rail_Cleanup();
        Trig_UnloadFile();
        Chain({{-100, -50, 0}, {0, -50, 0}, {bend.x, -50, bend.z}});
        CPelko* s = OnRail(1, {-2, -50, 0}, CVector(5 * U, 0, 0));
        s->DoPhysicsOnRail();
        if (target == 2633) {
            EXPECT_EQ(s->mPhysicsState, PHYSICS_ON_RAIL);
            EXPECT_EQ(s->mCurrentRailSegemnt, 2);
        } else {
            EXPECT_EQ(s->mPhysicsState, PHYSICS_IN_AIR);
            EXPECT_EQ(s->mGrinding, 0);
        }
    }
}

// A frame crosses at most five segments: a sixth leaves the rail. Each pass
// starts at the joint with the whole frame's move, so short segments are
// crossed one a pass.
TEST_F(Grind, AtMostFiveSegmentsAFrame)
{
    for (int shortSegments : {4, 5}) {
        SCOPED_TRACE(shortSegments);
        Rail_Cleanup();
        Trig_UnloadFile();
        std::vector<Position> points;
        for (int i = 0; i <= shortSegments; i++)
            points.push_back({i * 10, -50, 0});
        points.push_back({shortSegments * 10 + 100, -50, 0});
        Chain(points);
        // 16 units a frame from the start of the first segment.
        CPelko* s = OnRail(1, {0, -50, 0}, CVector(16 * U, 0, 0));
        s->DoPhysicsOnRail();
        EXPECT_EQ(s->mPhysicsState == PHYSICS_ON_RAIL, shortSegments == 4);
        if (shortSegments == 4) {
            EXPECT_EQ(s->mCurrentRailSegemnt, 5);
        }
    }
}

// Leaving sets the blocks: no rail for 5 frames, the same rail for 15.
TEST_F(Grind, LeavingBlocksRailsForFiveFramesAndTheSameRailForFifteen)
{
    Chain({{-200, -50, 0}, {200, -50, 0}});
    CPelko* s = OnRail(1, {190, -50, 0}, CVector(20 * U, 0, 0));
    s->DoPhysicsOnRail();
    EXPECT_EQ(s->mPhysicsState, PHYSICS_IN_AIR);
    EXPECT_EQ(s->mGrindCooldown, 5);
    EXPECT_EQ(s->mSameRailBlock, 15);
    EXPECT_EQ(s->mGrinding, 0);
    for (int frame = 0; frame < 5; frame++) {
        s->mGrindFound = 1;
        s->CheckGrind();
        EXPECT_EQ(s->mGrinding, 0);
        EXPECT_EQ(s->mGrindFound, 0);
    }
    EXPECT_EQ(s->mGrindCooldown, 0);
    EXPECT_EQ(s->mSameRailBlock, 10);
}

// A balance beyond 4000 away from a ledge's wall bails with the grind's bail
// type and counts the rail bail.
TEST_F(Grind, LostBalanceBailsAndCounts)
{
    Chain({{-200, -50, 0}, {200, -50, 0}});
    CPelko* s = OnRail(1, {0, -50, 0}, CVector(80000, 0, 0));
    s->mGrindBalance = 4500;
    s->mGrindBailType = 3;
    s->DoPhysicsOnRail();
    EXPECT_EQ(s->mRailBailCount, 1);
    EXPECT_EQ(s->mGrindBailType, 0);
}

// Each rail frame notes the game clock (the shadow reads when the skater last
// left a rail); the perfect-balance cheat holds the balance level, so a grind
// that would tip goes on.
TEST_F(Grind, RailFrameNotesTheClockAndThePerfectBalanceCheatHoldsTheBalance)
{
    Chain({{-200, -50, 0}, {200, -50, 0}});
    for (int cheat : {0, 1}) {
        SCOPED_TRACE(cheat);
        CheatPerfectBalance = uint8_t(cheat);
        GClock = 1234 + cheat;
        CPelko* s = OnRail(1, {0, -50, 0}, CVector(80000, 0, 0));
        s->mGrindBalance = 4500;
        s->DoPhysicsOnRail();
        EXPECT_EQ(s->mLeftRailTime, 1234 + cheat);
        EXPECT_EQ(s->mRailBailCount, cheat ? 0 : 1);
        if (cheat) {
            EXPECT_EQ(s->mGrindBalance, 0);
            EXPECT_EQ(s->mPhysicsState, PHYSICS_ON_RAIL);
        }
    }
    CheatPerfectBalance = 0;
}

// Falling toward the ledge's wall with a wall 40 units above the feet drops
// the skater onto the ground beside the ledge.
TEST_F(Grind, FallTowardTheWallDropsBesideTheLedge)
{
    Chain({{-200, -50, -190}, {200, -50, -190}});
    int drops = 0, bails = 0;
    for (int balance : {4500, -4500}) {
        SCOPED_TRACE(balance);
        CPelko* s = OnRail(1, {0, -50, -190}, CVector(80000, 0, 0));
        s->mLedgeSide = 1;
        s->mGrindBalance = balance;
        s->DoPhysicsOnRail();
        if (s->mPhysicsState == PHYSICS_ON_GROUND) {
            ++drops;
            EXPECT_EQ(s->mRailBailCount, 0);
            EXPECT_EQ(s->mGrinding, 0);
            EXPECT_NE(TestLog().find("Hit something above the ledge"), std::string::npos);
        } else {
            ++bails;
            EXPECT_EQ(s->mRailBailCount, 1);
        }
    }
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(bails, 1);
}

// The repeat penalty: the same rail again adds 40 rail frames, another rail
// takes 30 off (not below 0) and becomes the last one.
TEST_F(Grind, SameRailAgainAddsFortyRailFrames)
{
    Chain({{-200, -50, 0}, {200, -50, 0}});
    struct Case {
        int lastGrindRail, railFrames, expected;
    };
    for (const Case& c : {Case{1, 10, 50}, Case{7, 50, 20}, Case{7, 10, 0}}) {
        SCOPED_TRACE(c.lastGrindRail);
        CPelko* s = OnRail(1, {0, -50, 0}, CVector(20000, 0, 0));
        s->mGrinding = 0;
        s->mPhysicsState = PHYSICS_IN_AIR;
        s->mGrindPoint = CVector(0, -50 * U, 0);
        s->mGrindDir = CVector(4096, 0, 0);
        s->mLastGrindRail = c.lastGrindRail;
        s->mRailFrames = c.railFrames;
        s->StartGrind(0);
        EXPECT_EQ(s->mRailFrames, c.expected);
        EXPECT_EQ(s->mLastGrindRail, 1);
        EXPECT_EQ(s->mPos, CVector(0, -75 * U, 0));
        EXPECT_EQ(s->mGrinding, 1);
        EXPECT_EQ(s->mPhysicsState, PHYSICS_ON_RAIL);
    }
}

// The grind starts only with Triangle held when the rail is met.
TEST_F(Grind, TriangleReleasedStartsNoGrind)
{
    Chain({{-200, -50, 0}, {200, -50, 0}});
    for (int held : {0, 1}) {
        SCOPED_TRACE(held);
        CPelko* s = OnRail(1, {0, -50, 0}, CVector(10 * U, 0, 0));
        s->mGrinding = 0;
        s->mPhysicsState = PHYSICS_IN_AIR;
        s->mOldPos = CVector(-10 * U, -52 * U, -2 * U);
        s->mPos = CVector(0, -52 * U, 2 * U);
        s->mButtonState[12] = uint8_t(held);
        s->mComboOpen = 1;
        s->CheckGrind();
        EXPECT_EQ(s->mGrinding, held);
    }
}

TEST_F(Grind, GrindKeyOutsideTheListStartsNothing)
{
    CPelko* s = OnRail(1, {0, -50, 0}, CVector());
    for (int key : {-1, 208}) {
        s->mpTrickScript = nullptr;
        s->mTrickScriptRunning = 0;
        s->StartGrindTrick(key);
        EXPECT_EQ(s->mpTrickScript, nullptr);
        EXPECT_EQ(s->mTrickScriptRunning, 0);
        EXPECT_NE(TestLog().find("Invalid grind Trick " + std::to_string(key)), std::string::npos);
    }
}

namespace {

// The same on the grinding test level: a raised rail over a support wall that
// runs on with nothing under it, a rail with a sharp bend, a ledge against a
// wall.
class GrindLevel : public Grind {
protected:
    std::vector<PsxModel> ExtraModels() override { return fixture::RailLevelModels(); }
    void Load()
    {
        dir.write("data/level.trg", fixture::RailLevelTriggers().bytes());
        Trig_LoadFile("level");
        Rail_Build();
    }
    // A skater in the air 7 units above a rail, moving along x by 20 units
    // from `x` with Triangle held and a combo open: the search and the grind
    // start of one frame.
    CPelko* GrabFromAbove(int x, int railY, int railZ)
    {
        CPelko* s = OnRail(1, {x, railY, railZ}, CVector(20 * U, 0, 0));
        s->mGrinding = 0;
        s->mGrindRail = 0;
        s->mCurrentRailSegemnt = 0;
        s->mPhysicsState = PHYSICS_IN_AIR;
        s->mOldPos = CVector(x * U, (railY - 7) * U, railZ * U);
        s->mPos = CVector((x + 20) * U, (railY - 7) * U, railZ * U);
        s->mButtonState[12] = 1;
        s->mComboOpen = 1;
        s->CheckGrind();
        return s;
    }
};

} // namespace

// Exactly along each rail: the ledge is found as a ledge, by the side its
// shelf lies on, the raised rail as a free one; either way the grind starts
// under the skater.
TEST_F(GrindLevel, TheSearchTellsTheLedgeFromTheFreeRail)
{
    Load();
    struct Case {
        const char* name;
        int y, z, start;
        bool ledge;
    };
    for (const Case& c :
         {Case{"raised rail", fixture::kRaisedRailY, fixture::kRaisedRailZ, fixture::kRaisedRailStart, false},
          Case{"ledge", fixture::kLedgeRailY, fixture::kLedgeRailZ, fixture::kLedgeRailStart, true}}) {
        SCOPED_TRACE(c.name);
        CPelko* s = GrabFromAbove(-60, c.y, c.z);
        EXPECT_EQ(s->mGrinding, 1);
        EXPECT_EQ(s->mPhysicsState, PHYSICS_ON_RAIL);
        EXPECT_EQ(s->mGrindRail, c.start);
        EXPECT_EQ(s->mPos, CVector(-40 * U, (c.y - 25) * U, c.z * U));
        if (c.ledge) {
            EXPECT_TRUE(s->mLedgeSide == 1 || s->mLedgeSide == 2) << s->mLedgeSide;
        } else {
            EXPECT_EQ(s->mLedgeSide, 0);
        }
    }
}

// Grinding over a straight joint goes on to the next segment; at the right
// angle bend the grind ends in the air.
TEST_F(GrindLevel, JointsAreFollowedAndTheSharpBendEndsTheGrind)
{
    Load();
    struct Case {
        const char* name;
        int start, z, y;
        bool follows;
        int segment; // after the frame
    };
    for (const Case& c : {Case{"straight joint", fixture::kRaisedRailStart, fixture::kRaisedRailZ,
                               fixture::kRaisedRailY, true, fixture::kRaisedRailMiddle},
                          Case{"sharp bend", fixture::kBendRailStart, fixture::kBendRailZ, fixture::kBendRailY, false,
                               fixture::kBendRailStart}}) {
        SCOPED_TRACE(c.name);
        CPelko* s = OnRail(c.start, {-5, c.y, c.z}, CVector(20 * U, 0, 0));
        s->mGrindRail = c.start;
        s->DoPhysicsOnRail();
        EXPECT_EQ(s->mPhysicsState, c.follows ? PHYSICS_ON_RAIL : PHYSICS_IN_AIR);
        EXPECT_EQ(s->mGrinding, c.follows ? 1 : 0);
        EXPECT_EQ(s->mCurrentRailSegemnt, c.segment);
    }
}

// In an edited park the raised rail's segment with nothing under it is cut
// off: the grind ends where the support ends. Elsewhere it goes on.
TEST_F(GrindLevel, InAnEditedParkTheGrindEndsWhereTheSupportEnds)
{
    for (int edited : {0, 1}) {
        SCOPED_TRACE(edited);
        Rail_Cleanup();
        Trig_UnloadFile();
        PlayingEditedPark = uint8_t(edited);
        Load();
        EXPECT_EQ(Rail_GetNextNode(fixture::kRaisedRailSupportEnd), edited ? 0 : int(fixture::kRaisedRailEnd));
        CPelko* s = OnRail(fixture::kRaisedRailMiddle, {145, fixture::kRaisedRailY, fixture::kRaisedRailZ},
                           CVector(20 * U, 0, 0));
        s->mGrindRail = fixture::kRaisedRailStart;
        s->DoPhysicsOnRail();
        EXPECT_EQ(s->mPhysicsState, edited ? PHYSICS_IN_AIR : PHYSICS_ON_RAIL);
        if (!edited) {
            EXPECT_EQ(s->mCurrentRailSegemnt, fixture::kRaisedRailSupportEnd);
        }
    }
    PlayingEditedPark = 0;
}

// Grabbed from the search, the ledge's grind tips both ways: toward the wall
// it drops the skater beside the ledge onto the ground, away from it it bails.
TEST_F(GrindLevel, LosingTheBalanceOnTheLedgeDropsTowardTheWallAndBailsAway)
{
    Load();
    int drops = 0, bails = 0;
    for (int balance : {4500, -4500}) {
        SCOPED_TRACE(balance);
        CPelko* s = GrabFromAbove(-60, fixture::kLedgeRailY, fixture::kLedgeRailZ);
        ASSERT_EQ(s->mGrinding, 1);
        ASSERT_NE(s->mLedgeSide, 0);
        s->mOldPos = s->mPos;
        s->mGrindBalance = balance;
        s->DoPhysicsOnRail();
        if (s->mPhysicsState == PHYSICS_ON_GROUND) {
            ++drops;
            EXPECT_EQ(s->mRailBailCount, 0);
            EXPECT_EQ(s->mGrinding, 0);
            EXPECT_EQ(s->mBailing, 0);
            EXPECT_NE(TestLog().find("Hit something above the ledge"), std::string::npos);
        } else {
            ++bails;
            EXPECT_EQ(s->mRailBailCount, 1);
        }
    }
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(bails, 1);
}

namespace {

// A gap table of three entries: type 3, type 7 "RAIL GAP" for 250, the end.
bool RailGapTable(int index, STrigGap* out)
{
    static const STrigGap table[] = {{0, 3, 100, "OTHER GAP"}, {0, 7, 250, "RAIL GAP"}, {0, -1, 0, nullptr}};
    if (index < 0 || index > 2)
        return false;
    *out = table[index];
    return true;
}

// Rail 1 -> 2 -> 5, node 1 also linked to the goal object 3 (the wall's
// model); command point 4's list starts with a Gap ending at that checksum.
TrigFile RailWithGoalAndGap()
{
    TrigFile f;
    f.addRestart("Start");
    f.addRail({2, 3}, {-200, -50, 0});                                                     // 1
    f.addRail({5}, {0, -50, 0});                                                           // 2
    f.addCrate(NODE_GOALOB, 0x1001);                                                       // 3
    f.addCommandPoint(0x77, fixture::Script{201} << fixture::Long{0x1001} << 7 << 0xFFFF); // 4
    f.addRail({}, {200, -50, 0});                                                          // 5
    return f;
}

} // namespace

// Through the installed gap table: the handplant's rail gap scores the entry
// of the Gap command's type and reports it as achieved.
TEST_F(Grind, RailGapScoresTheGapTableEntry)
{
    SWorldServices services;
    services.gapRecord = RailGapTable;
    World_InstallServices(services);
    dir.write("data/level.trg", RailWithGoalAndGap().bytes());
    Trig_LoadFile("level");
    Trig_ParseNodes();
    Rail_Build();
    Events_Clear();
    CPelko* s = OnRail(2, {100, -50, 0}, CVector(20000, 0, 0));
    s->StartCombo();
    s->CheckRailGap();
    EXPECT_EQ(s->mComboHasTrick, 1);
    // Scored as a gap: its points negative, so repeating it takes nothing off.
    ASSERT_EQ(s->mPanel.mNumTricks, 1);
    const STrickEntry& entry = s->mPanel.mTrickStack[0];
    EXPECT_STREQ(entry.mpName, "RAIL GAP");
    EXPECT_EQ(entry.mPoints, 250);
    EXPECT_EQ(entry.mKind, 0);
    EXPECT_EQ(entry.mDecays, 0);
    int scored = 0;
    for (int i = 0; i < Events_Count(); i++)
        if (Events_At(i).type == EVENT_TRICK_SCORED) {
            EXPECT_EQ(Events_At(i).points, -250);
            EXPECT_EQ(Events_At(i).gap, 1);
            ++scored;
        }
    EXPECT_EQ(scored, 1);
    int achieved = 0;
    for (int i = 0; i < Events_Count(); i++)
        if (Events_At(i).type == EVENT_GAP_ACHIEVED) {
            EXPECT_EQ(Events_At(i).gap, 1);
            ++achieved;
        }
    EXPECT_EQ(achieved, 1);
    TrickOb_Cleanup();
    Trig_FreeCommandPoints();
    World_InstallServices(SWorldServices{});
}

// In a career, grinding onto a rail linked to a goal object counts it.
TEST_F(Grind, GrindingARailLinkedToAGoalObjectCountsIt)
{
    dir.write("data/level.trg", RailWithGoalAndGap().bytes());
    Trig_LoadFile("level");
    Trig_ParseNodes();
    Rail_Build();
    ASSERT_NE(GTrickObList, nullptr);
    GGame = GAME_CAREER;
    CPelko* s = OnRail(1, {-100, -50, 0}, CVector(20000, 0, 0));
    s->DoPhysicsOnRail();
    EXPECT_EQ(GTrickObList->mHit, 1);
    EXPECT_EQ(s->mNumTrickItems, 1);
    TrickOb_Cleanup();
    Trig_FreeCommandPoints();
}

// Links that run a chain into a loop away from its start: the walks back for
// trick objects and rail gaps end after as many steps as there are nodes.
TEST_F(Grind, WalksBackOverALoopEnd)
{
    // 4 -> 2 closes a loop 2 -> 3 -> 4 -> 2 that does not hold node 1.
    TrigFile f;
    f.addRestart("Start");
    f.addRail({2}, {-200, -50, 0});
    f.addRail({3}, {-100, -50, 0});
    f.addRail({4}, {0, -50, 0});
    f.addRail({2}, {0, -50, 100});
    dir.write("data/level.trg", f.bytes());
    Trig_LoadFile("level");
    Rail_Build();
    GGame = GAME_GRAFFITI;
    CPelko* s = OnRail(3, {-50, -50, 0}, CVector(20000, 0, 0));
    s->mGrindRail = 1;
    s->HitRailTrickObject(3);
    s->CheckRailGap();
    EXPECT_EQ(s->mNumTrickItems, 0);
    EXPECT_EQ(s->mComboHasTrick, 0);
}

namespace {

std::vector<int> gRailSounds;

class RailSoundRecorder : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        gRailSounds.push_back(id);
        return 1;
    }
};

} // namespace

// The grind's start and exit sounds by rail type, sparks or not.
TEST_F(Grind, RailSoundsByTypeAndSparks)
{
    RailSoundRecorder sink;
    SFX_SetSinkForTest(&sink);
    struct Case {
        int type, sparks;
        std::vector<int> exit;
    };
    for (const Case& c : {Case{0, 0, {6}}, Case{1, 1, {16}}, Case{1, 0, {}}, Case{2, 0, {198}}, Case{3, 0, {16}}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sparks " << c.sparks);
        CPelko* s = OnRail(1, {0, -50, 0}, CVector());
        s->mRailTypeFound = c.type;
        s->mGrindSparks = c.sparks;
        gRailSounds.clear();
        s->RailExitSound();
        EXPECT_EQ(gRailSounds, c.exit);
    }
    CPelko* s = OnRail(1, {0, -50, 0}, CVector());
    s->mRailTypeFound = 7;
    s->RailExitSound();
    EXPECT_NE(TestLog().find("Unknown rail type"), std::string::npos);
    SFX_SetSinkForTest(nullptr);
}

// The grind script is chosen by five bits (the side of the rail, along or
// across it, the heading, the stance, the pad's direction times 16): with a
// script of its own on every key, each bit alone starts the script of its key.
TEST_F(Grind, EachBitOfTheGrindKeyStartsTheScriptOfItsKey)
{
    constexpr int kMark = 7000;
    fixture::TrickFile f;
    fixture::TrickAsm scripts;
    for (int key = 0; key < 32; key++) {
        const std::string label = "g" + std::to_string(key);
        scripts.label(label)
            .op(TRICK_PLAYSFX, {kMark + key})
            .label(label + "Held")
            .op(TRICK_FRAMEDONE)
            .op(TRICK_GOTO, {fixture::At{label + "Held"}});
        f.grind(key, label);
    }
    scripts.label("grind").op(TRICK_EXIT);
    f.scripts(scripts);
    fixture::Bytes file = f.bytes();
    Trick_SetFileForTest(file.data(), int(file.size()));
    Chain({{-200, -50, 0}, {200, -50, 0}});
    RailSoundRecorder sink;
    SFX_SetSinkForTest(&sink);
    struct Case {
        const char* name;
        int key;
        int startZ;       // the grind's start lies this far along +z: the rail's far side
        CVector right;    // the skater's right (forward is -x, the rail runs along +x)
        bool flipped, up; // the stance, Up held
    } const cases[] = {
        {"side", 1, 10, CVector(U, 0, 0), false, false},           {"along", 2, 0, CVector(0, 0, U), false, false},
        {"heading across", 4, 0, CVector(-U, 0, 0), false, false}, {"stance", 8, 0, CVector(-U, 0, 0), true, false},
        {"direction", 16, 0, CVector(U, 0, 0), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelko* s = OnRail(1, {0, -50, 0}, CVector(20000, 0, 0));
        s->mGrinding = 0;
        s->mPhysicsState = PHYSICS_IN_AIR;
        s->mGrindPoint = CVector(0, -50 * U, 0);
        s->mGrindDir = CVector(U, 0, 0);
        s->mGroundStartPos = s->mGrindPoint - CVector(0, 0, c.startZ * U);
        s->mRight = c.right;
        if (c.flipped)
            s->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
        pad.Up.IsDown = c.up ? 1 : 0;
        gRailSounds.clear();
        s->StartGrind(0);
        std::vector<int> started;
        for (int id : gRailSounds)
            if (id >= kMark)
                started.push_back(id - kMark);
        EXPECT_EQ(started, std::vector<int>{c.key});
    }
    pad.Up.IsDown = 0;
    SFX_SetSinkForTest(nullptr);
}
