/*
 * Checks the world queries and box commands: view cone, line of sight, ground height, killing
 * objects in a box and switching its contents' visibility. The collision tests build a tiny level
 * from a few faces, write it to the test's data directory, load it through the spooler and probe
 * it. The box tests put plain bodies at exact positions on the global lists and read back their
 * flags. Heights are negative upwards throughout, so a floor at y 10 lies below the origin. The
 * object lists and TriggerSkater are shared by the whole program, so the fixture clears them
 * before the base class tears down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "base/utils.h"
#include "world/objects/beam.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/spool.h"
#include "support/world_units.h"

using namespace fixture;

namespace {

class ObjQuery : public SpoolTest {
protected:
    void TearDown() override
    {
        for (CBody** list : {&BaddyList, &EnvironmentalObjectList, &PowerUpList, &SuspendedList, &MechList})
            while (*list) {
                // The body is unlinked before it is deleted, which moves the list head on and lets
                // the loop end. MechList is among the lists because the skaters made in the
                // visibility test are freed here.
                CBody* b = *list;
                b->DeleteFrom(list);
                delete b;
            }
        TriggerSkater = nullptr;
        SpoolTest::TearDown();
    }
    int LoadEnvironment(const std::string& name, const PsxFile& f)
    {
        dir.write("data/" + name + ".psx", BuildPsx(f).bytes);
        const int r = Spool_PSX(name.c_str(), 1, 0, 1);
        SpoolSync();
        EXPECT_GE(r, 0) << name;
        return r;
    }
    // An environment of these faces on one item at the origin, in one zone cell.
    int Level(const std::string& name, const std::vector<ColFace>& faces)
    {
        PsxFile f;
        f.models.push_back(CollisionModel(faces));
        f.items.push_back({0, 0, 0, 0, 0});
        // The single cell spans 80 by 80 units round the origin and holds item 0, so faces and
        // probes should stay within it.
        f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 1, 1, {{{0}}}));
        const int r = LoadEnvironment(name, f);
        EXPECT_EQ(ZoneGrid.Loaded, 1);
        return r;
    }
    CBody* Body(CBody** list, CVector pos)
    {
        CBody* b = new CBody();
        b->mPos = pos;
        // From here the list owns the body and TearDown deletes it, so a test must not delete it
        // itself.
        b->AttachTo(list);
        return b;
    }
};

// A slope rising towards +x by k units a unit, over x in [-h, h], with the
// given upward normal.
ColFace SlopeFace(int h, int rise, PsxVertex normal)
{
    ColFace f;
    // Only the two ends differ in height: the -h end gets +rise, which is lower, and the other end
    // -rise. A half-width of 10 with a rise of 5 thus climbs 10 units over 20, a slope of 0.5.
    const auto v = [&](int x, int z) { return PsxVertex{int16_t(x), int16_t(x == -h ? rise : -rise), int16_t(z), 0}; };
    f.c[0] = v(-h, h);
    f.c[1] = v(h, h);
    f.c[2] = v(-h, -h);
    f.c[3] = v(h, -h);
    f.n = normal;
    return f;
}

PsxVertex SlopeNormal(double k)
{
    // The vector (-k, -1) is perpendicular to the slope and is scaled to a length of 4096. For k =
    // 0.5 the y part is -3663, steeper slopes bring it nearer to 0, and k = 1 gives -2896.
    const double l = std::sqrt(1 + k * k);
    return {int16_t(-4096 * k / l), int16_t(-4096 / l), 0, 0};
}

TEST(ObjQueryCone, LimitsAreInclusiveAndDistanceIsAtLeastOne)
{
    ResetScope reset;
    CItem viewer;
    viewer.mPos = CVector(0, 0, 0);
    const CVector ahead(30 * U, 0, -40 * U); // 50 units away, level
    CSVector to;
    ASSERT_EQ(Utils_AnglesTo(&to, &viewer.mPos, &ahead), 50);
    // Angles run 4096 to the turn and the limits apply to either side, so 300 allows about 26
    // degrees left or right.
    const int yawLimit = 300, pitchLimit = 100;
    struct Case {
        const char* what;
        int yawOffset;   // viewer's yaw = the target's yaw - this
        int pitchOffset; // viewer's pitch = the target's pitch - this
        int range;
        int expected;
    } cases[] = {
        {"straight ahead", 0, 0, 1000, 50},
        {"yaw exactly the limit", yawLimit, 0, 1000, 50},
        {"yaw exactly the limit the other way", -yawLimit, 0, 1000, 50},
        {"yaw one more", yawLimit + 1, 0, 1000, 0},
        {"yaw wraps round the turn", 4096 - yawLimit, 0, 1000, 50},
        {"pitch exactly the limit", 0, pitchLimit, 1000, 50},
        {"pitch one more", 0, pitchLimit + 1, 1000, 0},
        {"range exactly the distance", 0, 0, 50, 50},
        {"range one less", 0, 0, 49, 0},
    };
    for (const Case& c : cases) {
        // Masking keeps both angles in 0 to 4095. The offset 4096 - 300 therefore turns the viewer
        // exactly as -300 would, and the target is still on the limit.
        viewer.mAngles = CSVector(int16_t((to.vx - c.pitchOffset) & 4095), int16_t((to.vy - c.yawOffset) & 4095), 0);
        EXPECT_EQ(Utils_InViewCone(&viewer, &ahead, yawLimit, pitchLimit, c.range), c.expected) << c.what;
    }
    // Straight above at no horizontal distance: in view with 1 when the pitch
    // limit allows looking up.
    const CVector above(0, -20 * U, 0);
    // The distance is measured level, so a point straight above is 0 away. Since a result of 0
    // from the view cone means out of view, it has to be raised to 1.
    ASSERT_EQ(Utils_AnglesTo(&to, &viewer.mPos, &above), 0);
    viewer.mAngles = CSVector(0, 0, 0);
    // Straight up is a quarter turn, 1024, so a pitch limit of 1024 just admits it and 1023 does
    // not.
    EXPECT_EQ(Utils_InViewCone(&viewer, &above, 2048, 1024, 10), 1);
    EXPECT_EQ(Utils_InViewCone(&viewer, &above, 2048, 1023, 10), 0);
}

TEST_F(ObjQuery, VertFacesDoNotBlockSight)
{
    ColFace vert = WallSquare(10, 20);
    vert.usage = 0x40; // face flag 0x400000
    // The vert wall stands at 10 units and the plain one at 30. A line to 20 meets just the first,
    // and a line to 40 crosses both.
    Level("sight", {vert, WallSquare(30, 20)});
    const CVector from(0, 0, 0);
    const CVector near(20 * U, 0, 0);
    EXPECT_EQ(Utils_LineOfSight(&from, &near), 1) << "only the vert face lies between";
    const CVector far(40 * U, 0, 0);
    EXPECT_EQ(Utils_LineOfSight(&from, &far), 0) << "the plain wall blocks";
    EXPECT_EQ(CollideSightLine, 0) << "the sight switch is cleared after the query";
    // Without the switch the same vert face is hit: the switch is what passes it.
    SCollisionLine l{};
    l.Start = from;
    l.End = CVector(20 * U, 0, 0);
    // The line has to be set up from its two ends before it is run against the zones.
    M3dColij_SetupLine(&l);
    M3dZone_CollideLine(&l, 1);
    EXPECT_NE(l.pHitItem, nullptr);
}

TEST_F(ObjQuery, GroundOnlyUnderFloorsUpToAbout41Degrees)
{
    // The limit is a normal y of -3072, which is 0.75 of 4096 and so a tilt of about 41.4 degrees.
    // The third and fourth cases sit one step either side of it.
    struct Case {
        const char* what;
        ColFace face;
        int x;         // probe position, whole units
        // Since -1 stands for no ground, no case can expect a floor exactly one unit up.
        int expectedY; // whole units, or -1 for none
    } cases[] = {
        {"flat floor 5 up", FloorSquare(-5, 20), 3, -5},
        {"gentle slope", SlopeFace(10, 5, SlopeNormal(0.5)), 4, -2},
        {"normal y exactly -3072", SlopeFace(17, 15, {-2709, -3072, 0, 0}), 0, 0},
        {"normal y -3071", SlopeFace(17, 15, {-2710, -3071, 0, 0}), 0, -1},
        {"45 degrees", SlopeFace(10, 10, SlopeNormal(1.0)), 0, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        Level("ground" + std::to_string(n++), {c.face});
        const CVector pos(c.x * U, 0, 2 * U);
        const int y = Utils_FindGround(&pos, 30, 30);
        if (c.expectedY == -1)
            EXPECT_EQ(y, -1) << c.what;
        else
            EXPECT_NEAR(y, c.expectedY * U, 64) << c.what;
        // The last face has to go before the next is loaded, or it could answer the next probe;
        // Spool_Init then makes the spooler ready for another level.
        Spool_ClearAll();
        Spool_Init();
    }
}

TEST_F(ObjQuery, GroundProbeRunsFromUpAboveToDownBelow)
{
    Level("probe", {FloorSquare(10, 20)});
    const CVector pos(0, 0, 0);
    EXPECT_NEAR(Utils_FindGround(&pos, 0, 11), 10 * U, 64);
    EXPECT_EQ(Utils_FindGround(&pos, 0, 9), -1) << "the floor lies below the probe's end";
    const CVector below(0, 20 * U, 0);
    // The position is now 20 units down, below the floor at 10. Reaching 11 up starts the line at
    // y 9, just above the floor, while reaching 9 up starts it at 11, already past.
    EXPECT_NEAR(Utils_FindGround(&below, 11, 0), 10 * U, 64) << "the probe starts above the position";
    EXPECT_EQ(Utils_FindGround(&below, 9, 0), -1);
}

TEST_F(ObjQuery, KillInBoxTakesTheEdgesAndDeletesTheSuspended)
{
    const CVector min(-10 * U, -10 * U, -10 * U), max(10 * U, 10 * U, 10 * U);
    CBody* onMin = Body(&BaddyList, min);
    CBody* onMax = Body(&EnvironmentalObjectList, max);
    CBody* pickUp = Body(&PowerUpList, CVector(0, 0, 0));
    // One fixed-point step beyond the edge is enough to be outside.
    CBody* outside = Body(&BaddyList, CVector(10 * U + 1, 0, 0));
    CBody* dead = Body(&BaddyList, CVector(0, 0, 0));
    dead->Die();
    // No pointer is kept, because the call under test deletes this body.
    Body(&SuspendedList, CVector(1 * U, 2 * U, 3 * U));
    CBody* sleepingOutside = Body(&SuspendedList, CVector(0, 0, 11 * U));

    // The four are the bodies on the two corners, the pick-up and the suspended one. The body that
    // was already dying lies inside too but is not counted again.
    EXPECT_EQ(Utils_KillObjectsInBox(&min, &max), 4);
    EXPECT_TRUE(onMin->IsDead());
    EXPECT_TRUE(onMax->IsDead());
    EXPECT_TRUE(pickUp->IsDead());
    EXPECT_FALSE(outside->IsDead());
    EXPECT_EQ(SuspendedList, sleepingOutside) << "the suspended body inside is gone at once";
    EXPECT_EQ(sleepingOutside->mNextItem, nullptr);
}

TEST_F(ObjQuery, BoxVisibilityInsideOutsideAndViews)
{
    const CVector min(0, 0, 0), max(10 * U, 10 * U, 10 * U);
    CBody* edge = Body(&EnvironmentalObjectList, max);
    CBody* beside = Body(&EnvironmentalObjectList, CVector(20 * U, 5 * U, 20 * U)); // within the height range
    CBody* away = Body(&PowerUpList, CVector(20 * U, 20 * U, 20 * U));
    CBody* asleep = Body(&SuspendedList, CVector(5 * U, 5 * U, 5 * U));
    CBody* script = Body(&BaddyList, CVector(5 * U, 5 * U, 5 * U));

    // The third argument is 0 to hide and 1 to show; the fourth is 1 for what lies inside the box
    // and 0 for what lies outside. Bits 0x01 and 0x40 hide an object from view 1 and view 2, and
    // with one player both are set together.
    Utils_SetBoxVisibility(&min, &max, 0, 1);
    EXPECT_EQ(edge->mFlags & 0x41, 0x41) << "a box edge is inside";
    EXPECT_EQ(asleep->mFlags & 0x41, 0x41);
    EXPECT_EQ(beside->mFlags & 0x41, 0);
    EXPECT_EQ(script->mFlags & 0x41, 0) << "script objects and cars are left alone";

    Utils_SetBoxVisibility(&min, &max, 0, 0);
    EXPECT_EQ(beside->mFlags & 0x41, 0) << "outside means outside on all three axes";
    EXPECT_EQ(away->mFlags & 0x41, 0x41);

    Utils_SetBoxVisibility(&min, &max, 1, 1);
    EXPECT_EQ(edge->mFlags & 0x41, 0);

    // Two players: only the firing skater's view; the skater created last
    // (the front of MechList) sees through view 2.
    GNumberOfPlayers = 2;
    CPelko* first = new CPelko();
    CPelko* second = new CPelko();
    struct Case {
        const char* what;
        CPelko* skater;
        int game;
        uint16_t bits;
    } cases[] = {
        {"skater created last", second, GAME_SINGLE, 0x40},
        {"skater created first", first, GAME_SINGLE, 0x01},
        {"no trigger pass", nullptr, GAME_SINGLE, 0x41},
        {"HORSE", second, GAME_HORSE, 0x41},
    };
    for (const Case& c : cases) {
        TriggerSkater = c.skater;
        GGame = c.game;
        Utils_SetBoxVisibility(&min, &max, 0, 1);
        EXPECT_EQ(edge->mFlags & 0x41, c.bits) << c.what;
        // Showing again under the same skater and game clears the bits just set, so each case
        // starts from none.
        Utils_SetBoxVisibility(&min, &max, 1, 1);
        EXPECT_EQ(edge->mFlags & 0x41, 0) << c.what;
    }
}

TEST_F(ObjQuery, BoxVisibilityReachesLevelItemsAndEmitters)
{
    PsxFile f;
    f.models.push_back(FlatModel());
    f.items.push_back({0, 5 * U, 5 * U, 5 * U, 0});
    // Both items share one model; this one differs in x alone, at 50 units, which is enough to put
    // it outside the box.
    f.items.push_back({0, 50 * U, 5 * U, 5 * U, 0});
    const int r = LoadEnvironment("items", f);
    CProximityBit* glow = new CProximityBit(CVector(5 * U, 5 * U, 5 * U), 7, 100, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    const CVector min(0, 0, 0), max(10 * U, 10 * U, 10 * U);
    Utils_SetBoxVisibility(&min, &max, 0, 1);
    EXPECT_EQ(PSXRegions[r].pItems[0].mFlags & 0x41, 0x41);
    EXPECT_EQ(PSXRegions[r].pItems[1].mFlags & 0x41, 0);
    EXPECT_EQ(glow->mSwitchedOn, 0);
    Utils_SetBoxVisibility(&min, &max, 1, 1);
    EXPECT_EQ(PSXRegions[r].pItems[0].mFlags & 0x41, 0);
    EXPECT_EQ(glow->mSwitchedOn, 1);
    // In a two-player game hiding leaves emitters on.
    GNumberOfPlayers = 2;
    // The emitter is still on from the call before, so reading 1 here shows that hiding did not
    // touch it.
    Utils_SetBoxVisibility(&min, &max, 0, 1);
    EXPECT_EQ(glow->mSwitchedOn, 1);
    // TearDown empties just the body lists, so the emitter is freed here.
    delete glow;
}

} // namespace
