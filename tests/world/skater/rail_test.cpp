// The rail network: chains built from the trigger file's rail nodes, the node
// queries and walks, switching rails, and the search for the segment a skater
// holding Triangle can grind.
#include "world/skater/rail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/skater_env.h"
#include "support/trigfile.h"
#include "support/world_units.h"

namespace {

using fixture::ColFace;
using fixture::CollisionModel;
using fixture::FloorSquare;
using fixture::Position;
using fixture::PsxModel;
using fixture::TrigFile;

// A face in the plane z (facing -z), x from x0 to x1 and y from y0 to y1.
ColFace WallAlongX(int16_t z, int16_t x0, int16_t x1, int16_t y0, int16_t y1)
{
    ColFace f;
    f.c[0] = {x0, y0, z, 0};
    f.c[1] = {x1, y0, z, 0};
    f.c[2] = {x0, y1, z, 0};
    f.c[3] = {x1, y1, z, 0};
    f.n = {0, 0, -4096, 0};
    return f;
}

class Rails : public SkaterTest {
protected:
    // The floor at y = 0; a block whose top is 50 units up over x -100..100,
    // z -350..-150 (ledges along its two long edges); a thin wall under x
    // -150..-50 of a rail along z = 200 (a custom park's support).
    std::vector<PsxModel> ExtraModels() override
    {
        return {CollisionModel({FloorSquare(-50, 100, 0, -250)}), CollisionModel({WallAlongX(200, -150, -50, -35, 0)})};
    }
    void TearDown() override
    {
        delete skater;
        Rail_Cleanup();
        Trig_UnloadFile();
        PlayingEditedPark = 0;
        GNumberOfPlayers = 1;
        SkaterTest::TearDown();
    }
    // Node 0 is a restart point: never a rail.
    static TrigFile File()
    {
        TrigFile f;
        f.addRestart("Start");
        return f;
    }
    void Build(const TrigFile& f)
    {
        dir.write("data/level.trg", f.bytes());
        Trig_LoadFile("level");
        ASSERT_GT(Trig_NodeCount(), 0);
        Rail_Build();
    }
    static std::vector<int> Starts()
    {
        std::vector<int> s;
        for (CRail* r = RailList; r; r = r->mpNext)
            s.push_back(r->mStartNode);
        std::sort(s.begin(), s.end());
        return s;
    }
    static CRail* RailAt(int start)
    {
        for (CRail* r = RailList; r; r = r->mpNext)
            if (r->mStartNode == start)
                return r;
        return nullptr;
    }
    static uint16_t FileFlags(int node)
    {
        STrigNodeSpan span;
        if (!Trig_GetNodeSpan(node, &span))
            return 0;
        const size_t count = size_t(span.start[2] | span.start[3] << 8);
        const size_t links = size_t(span.start - span.data) + 4 + 2 * count;
        const uint8_t* p = span.data + ((links + 3) & ~size_t(3)) + 18;
        return uint16_t(p[0] | p[1] << 8);
    }
    // An airborne skater moving from one point to another (whole units),
    // Triangle held, facing along the move.
    CPelko* Mover(Position from, Position to)
    {
        delete skater;
        skater = new CPelko();
        skater->mOldPos = CVector(from.x * U, from.y * U, from.z * U);
        skater->mPos = CVector(to.x * U, to.y * U, to.z * U);
        skater->mVel = skater->mPos - skater->mOldPos;
        CVector f = skater->mOldPos - skater->mPos;
        f >>= 12;
        f = CVector(f.vx, 0, f.vz);
        if (f.vx == 0 && f.vz == 0)
            f = CVector(-1, 0, 0);
        const int l = std::max(std::abs(f.vx), std::abs(f.vz));
        skater->mForward = CVector(f.vx * 4096 / l, 0, f.vz * 4096 / l);
        skater->mPhysicsState = PHYSICS_IN_AIR;
        skater->mButtonState[12] = 1;
        return skater;
    }

    CPelko* skater = nullptr;
};

} // namespace

TEST_F(Rails, ClosedLoopIsOneRailFromItsFirstNodeInIndexOrder)
{
    TrigFile f = File();
    f.addRail({2}, {0, -40, 0});     // 1: 1 -> 2, an open chain
    f.addRail({}, {100, -40, 0});    // 2
    f.addRail({5}, {0, -40, 100});   // 3: loop 3 -> 5 -> 4 -> 3
    f.addRail({3}, {100, -40, 200}); // 4
    f.addRail({4}, {0, -40, 200});   // 5
    Build(f);
    EXPECT_EQ(Starts(), (std::vector<int>{1, 3}));
    const CRail* loop = RailAt(3);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->mMin, CVector(0, -40 * U, 100 * U));
    EXPECT_EQ(loop->mMax, CVector(100 * U, -40 * U, 200 * U));
    EXPECT_EQ(Rail_FindPrevInChain(3, 3), 4);
    EXPECT_EQ(Rail_FindPrevInChain(5, 3), 3);
    // A node that is not on the chain: the walk comes back to its start.
    EXPECT_EQ(Rail_FindPrevInChain(1, 3), 0);
    EXPECT_EQ(Rail_FindPrevInChain(1, 1), 0);
}

TEST_F(Rails, ChainBreakStartsANewRailThoughLinkedTo)
{
    TrigFile f = File();
    f.addRail({2}, {0, -40, 0}, 3);       // 1 -> 2, rail type 3
    f.addRail({3}, {50, -40, 0}, 0x8001); // 2: chain break
    f.addRail({}, {100, -40, 0});         // 3
    Build(f);
    EXPECT_EQ(Starts(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Rail_GetNextNode(1), 0);
    EXPECT_EQ(Rail_GetNextNode(2), 3);
    EXPECT_EQ(RailAt(1)->mRailType, 3);
    EXPECT_EQ(RailAt(2)->mRailType, 1);
    // The build leaves every rail node's type word 10 or 11.
    for (int n = 1; n <= 3; n++)
        EXPECT_TRUE(Trig_NodeType(n) == NODE_RAIL || Trig_NodeType(n) == NODE_RAIL2) << n;
}

// Masks 1 (one player only) and 2 (two players only) against the player count.
TEST_F(Rails, PlayerMaskHidesARailFromEveryQuery)
{
    struct Case {
        uint16_t mask;
        int players;
        bool active;
    };
    for (const Case& c : {Case{0x00, 1, true}, Case{0x30, 2, true}, Case{0x10, 1, true}, Case{0x10, 2, false},
                          Case{0x20, 1, false}, Case{0x20, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " players " << c.players);
        Rail_Cleanup();
        Trig_UnloadFile();
        GNumberOfPlayers = c.players;
        TrigFile f = File();
        f.addRail({3}, {-100, -40, 0});           // 1 -> 3: a rail of its own when 3 is hidden
        f.addRail({3}, {-100, -40, 100}, c.mask); // 2 -> 3
        f.addRail({}, {100, -40, 0}, c.mask);     // 3
        Build(f);
        EXPECT_EQ(Rail_IsActiveNode(2), c.active ? 1 : 0);
        EXPECT_EQ(Rail_IsActiveNode(3), c.active ? 1 : 0);
        EXPECT_EQ(Rail_GetNextNode(1), c.active ? 3 : 0);
        EXPECT_EQ(Starts(), (c.active ? std::vector<int>{1, 2} : std::vector<int>{1}));
        // The search passes over the hidden segment 2 -> 3 as well.
        CPelko* s = Mover({-20, -42, 98}, {0, -42, 102});
        s->mGrindFound = 0;
        Rail_Grind(s);
        EXPECT_EQ(s->mGrindFound, c.active ? 1 : 0);
    }
}

TEST_F(Rails, NodeLinkedFromTwoNodesIsReportedWithItsDescriptions)
{
    TrigFile f = File();
    f.addRail({3}, {0, -40, 0});   // 1 -> 3
    f.addRail({3}, {0, -40, 50});  // 2 -> 3
    f.addRail({}, {100, -40, 20}); // 3
    Build(f);
    const std::string log = TestLog();
    EXPECT_NE(log.find(" Node 3 linked from both node 2 and 1\n  (see testmess output for coords)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\n Target node (3) at (100,-40,20)"), std::string::npos) << log;
    EXPECT_NE(log.find("\n First Source node (2) at (0,-40,50)"), std::string::npos) << log;
    EXPECT_NE(log.find("\n Second Source node (1) at (0,-40,0)"), std::string::npos) << log;
    EXPECT_EQ(Occurrences(log, "linked from both"), 1);
}

// The node table holds 1999 nodes: further active nodes start no rail and
// write nothing past it.
TEST_F(Rails, NodeTableOverflowIsReportedAndLeftOut)
{
    TrigFile f = File();
    for (int i = 0; i < 2001; i++)
        f.addRail({}, {i, -40, 0});
    Build(f);
    const std::vector<int> starts = Starts();
    ASSERT_EQ(starts.size(), 1999u);
    EXPECT_EQ(starts.front(), 1);
    EXPECT_EQ(starts.back(), 1999);
    EXPECT_EQ(Occurrences(TestLog(), "out of space in rail node table"), 1);
}

// Links that make a chain run into a loop that does not hold its start: the
// walks stop after as many steps as there are nodes.
TEST_F(Rails, WalksIntoALoopAwayFromTheStartEnd)
{
    TrigFile f = File();
    f.addRail({2}, {0, -40, 0});    // 1 -> 2 -> 3 -> 4 -> 2
    f.addRail({3}, {50, -40, 0});   // 2
    f.addRail({4}, {100, -40, 0});  // 3
    f.addRail({2}, {100, -40, 50}); // 4
    f.addRail({}, {300, -40, 300}); // 5: a rail of its own
    Build(f);
    ASSERT_FALSE(Starts().empty());
    EXPECT_EQ(Rail_FindPrevInChain(5, 1), 0);
    Rail_Deactivate(5);
    EXPECT_EQ(RailAt(5)->mActive, 0);
    Rail_Deactivate(99);
    CPelko* s = Mover({-20, -42, 298}, {0, -42, 302});
    Rail_Grind(s);
    EXPECT_EQ(s->mGrindFound, 0);
}

TEST_F(Rails, SwitchedOffRailIsSwitchedByAnyNodeOfItsChain)
{
    TrigFile f = File();
    f.addRail({2}, {-100, -40, 0}, 0x40); // 1 -> 2 -> 3, starts off
    f.addRail({3}, {0, -40, 0});
    f.addRail({}, {100, -40, 0});
    Build(f);
    CRail* r = RailAt(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mActive, 0);
    CPelko* s = Mover({-20, -42, -2}, {0, -42, 2});
    Rail_Grind(s);
    EXPECT_EQ(s->mGrindFound, 0);
    Rail_Activate(3);
    EXPECT_EQ(r->mActive, 1);
    Rail_Grind(s);
    EXPECT_EQ(s->mGrindFound, 1);
    Rail_Deactivate(2);
    EXPECT_EQ(r->mActive, 0);
}

TEST_F(Rails, LinkQueriesCheckTheirArguments)
{
    TrigFile f = File();
    f.addRail({2, 0}, {0, -40, 0});
    f.addRail({}, {100, -40, 0});
    Build(f);
    EXPECT_EQ(Rail_GetNumLinks(1), 2);
    EXPECT_EQ(Rail_GetLink(1, 0), 2);
    EXPECT_EQ(Rail_GetLink(1, 2), 0);
    EXPECT_NE(TestLog().find("Link number to big"), std::string::npos);
    EXPECT_EQ(Rail_GetNumLinks(500), 0);
    EXPECT_NE(TestLog().find("Node Index wrong"), std::string::npos);
    EXPECT_EQ(Rail_GetLink(500, 0), 0);
    EXPECT_NE(TestLog().find("Rail Node Index wrong"), std::string::npos);
}

// In a custom park a segment with nothing under it is cut at its end node;
// a flags word of 0xFFFF has no bit to set, and the cut still holds.
TEST_F(Rails, CustomParkCutsTheSegmentWithNothingBeneath)
{
    for (uint16_t endFlags : {uint16_t(0), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(endFlags);
        Rail_Cleanup();
        Trig_UnloadFile();
        PlayingEditedPark = 1;
        TrigFile f = File();
        f.addRail({2}, {-150, -40, 200});         // 1: over the support wall
        f.addRail({3}, {-50, -40, 200});          // 2
        f.addRail({4}, {50, -40, 200}, endFlags); // 3: nothing under 2 -> 3
        f.addRail({}, {150, -40, 200});           // 4
        Build(f);
        EXPECT_EQ(Starts(), (std::vector<int>{1, 3, 4}));
        EXPECT_EQ(Rail_GetNextNode(1), 2);
        EXPECT_EQ(Rail_GetNextNode(2), 0);
        EXPECT_EQ(FileFlags(3), endFlags == 0 ? 0x8000 : 0xFFFF);
        const CRail* first = RailAt(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->mMax.vx, -50 * U);
    }
}

TEST_F(Rails, OutsideACustomParkNothingIsCut)
{
    TrigFile f = File();
    f.addRail({2}, {-150, -40, 200});
    f.addRail({3}, {-50, -40, 200});
    f.addRail({}, {50, -40, 200});
    Build(f);
    EXPECT_EQ(Starts(), (std::vector<int>{1}));
    EXPECT_EQ(FileFlags(3), 0);
}

// --- The search ---------------------------------------------------------

// 7 units above the rail, the same distance each time: exactly along it,
// nearly along it, and straight across it.
TEST_F(Rails, ParallelApproachCostsLessThanCrossingAtTheSameDistance)
{
    TrigFile f = File();
    f.addRail({2}, {-100, -40, 0});
    f.addRail({}, {100, -40, 0});
    Build(f);
    struct Case {
        const char* name;
        Position from, to;
        int maxCost;
        int pointX; // where on the rail the move passes nearest
    };
    const Case along[] = {
        {"exactly along", {-20, -47, 0}, {0, -47, 0}, 7 * (4146 - 4096), 0},
        {"nearly along", {-20, -47, -2}, {0, -47, 2}, 7 * (4146 - 4000), -10},
    };
    CPelko* s = Mover({30, -47, -10}, {30, -47, 10});
    Rail_Grind(s);
    ASSERT_EQ(s->mGrindFound, 1);
    const int crossing = s->mGrindCost;
    EXPECT_EQ(crossing, 7 * 4146);
    EXPECT_EQ(s->mGrindPoint.vy, -40 * U);
    EXPECT_EQ(s->mGrindPoint.vz, 0);
    for (const Case& c : along) {
        SCOPED_TRACE(c.name);
        s = Mover(c.from, c.to);
        Rail_Grind(s);
        ASSERT_EQ(s->mGrindFound, 1);
        EXPECT_LE(s->mGrindCost, c.maxCost);
        EXPECT_LT(s->mGrindCost, crossing);
        EXPECT_EQ(s->mGrindRail, 1);
        EXPECT_EQ(s->mCurrentRailSegemnt, 1);
        EXPECT_EQ(s->mGrindDirSign, 1);
        EXPECT_EQ(s->mGrindDir, CVector(4096, 0, 0));
        // Whole units, rounded down where the move crosses the rail.
        EXPECT_NEAR(s->mGrindPoint.vx, c.pointX * U, U) << "not at the rail's end";
        EXPECT_EQ(s->mGrindPoint.vy, -40 * U);
        EXPECT_EQ(s->mGrindPoint.vz, 0);
        EXPECT_EQ(s->mLedgeSide, 0);
    }
}

// Moving across the rail beyond its end: the nearest rail point is the end
// node; heading on past it there is nothing to grind, heading back there is.
TEST_F(Rails, NearestPointAtTheFarEndIsRejected)
{
    TrigFile f = File();
    f.addRail({2}, {-100, -40, 0});
    f.addRail({}, {100, -40, 0});
    Build(f);
    struct Case {
        int forwardX; // mForward: the skater travels along minus it
        int found;
        int sign;
    };
    for (const Case& c : {Case{-4096, 0, 0}, Case{4096, 1, -1}}) {
        SCOPED_TRACE(c.forwardX);
        CPelko* s = Mover({120, -45, -10}, {120, -45, 10});
        s->mForward = CVector(c.forwardX, 0, 0);
        s->mGrindDirSign = 0;
        Rail_Grind(s);
        EXPECT_EQ(s->mGrindFound, c.found);
        EXPECT_EQ(s->mGrindDirSign, c.sign);
    }
}

TEST_F(Rails, LedgeSideIsTheSideOfTheSurface)
{
    struct Case {
        int z;
        int side;
    };
    for (const Case& c : {Case{-150, 1}, Case{-350, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.z);
        Rail_Cleanup();
        Trig_UnloadFile();
        TrigFile f = File();
        f.addRail({2}, {-90, -50, c.z});
        f.addRail({}, {90, -50, c.z});
        Build(f);
        CPelko* s = Mover({-20, -55, c.z - 2}, {0, -55, c.z + 2});
        s->mLedgeSide = -1;
        Rail_Grind(s);
        ASSERT_EQ(s->mGrindFound, 1);
        EXPECT_EQ(s->mLedgeSide, c.side);
    }
}

TEST_F(Rails, SearchNeedsTriangleAndAFreeSkater)
{
    TrigFile f = File();
    f.addRail({2}, {-100, -40, 0});
    f.addRail({}, {100, -40, 0});
    Build(f);
    CPelko* s = Mover({-20, -45, -2}, {0, -45, 2});
    s->mButtonState[12] = 0;
    s->mGrindBlockTime = 7;
    Rail_Grind(s);
    EXPECT_EQ(s->mGrindFound, 0);
    EXPECT_EQ(s->mGrindBlockTime, 0);

    struct Case {
        int grinding, bailing, block, sameRail, lastRail;
    };
    for (const Case& c : {Case{1, 0, 0, 0, 0}, Case{0, 1, 0, 0, 0}, Case{0, 0, 3, 0, 0}, Case{0, 0, 0, 5, 1}}) {
        s = Mover({-20, -45, -2}, {0, -45, 2});
        s->mGrinding = c.grinding;
        s->mBailing = c.bailing;
        s->mGrindBlockTime = c.block;
        s->mSameRailBlock = c.sameRail;
        s->mLastRail = c.lastRail;
        Rail_Grind(s);
        EXPECT_EQ(s->mGrindFound, 0);
    }
    // On the ground the rail point must be at or below the feet (y grows down).
    s = Mover({-20, -35, -2}, {0, -35, 2});
    s->mPhysicsState = PHYSICS_ON_GROUND;
    Rail_Grind(s);
    EXPECT_EQ(s->mGrindFound, 0);
    s = Mover({-20, -45, -2}, {0, -45, 2});
    s->mPhysicsState = PHYSICS_ON_GROUND;
    Rail_Grind(s);
    EXPECT_EQ(s->mGrindFound, 1);
}
