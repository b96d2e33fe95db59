// The replay camera: the camera-point table built from CAMERAPOINT nodes and
// the chooser that cuts each skater's camera between them, over a floor with
// a wall that hides some points.
#include "world/objects/campt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/d3dtimer.h"
#include "render/m3ddefs.h"
#include "runtime/globals.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/skater_env.h"
#include "support/trigfile.h"
#include "support/world_units.h"

namespace {

// One camera point as a test writes it; kind and profile become the two 16-bit values behind the
// node's position. Kind 1 gives a fixed point and kind 0 a follow point.
struct Point {
    fixture::Position pos;
    int kind; // 1 fixed
    int profile;
};

class CamPts : public SkaterTest {
protected:
    void SetUp() override
    {
        // The camera is built from the skater, so the skater comes first. The fog range set at the
        // end is the baseline the fixed-point test adds its distance to.
        SkaterTest::SetUp();
        StartTestLog();
        pCurrentViewport = &viewport;
        skater = new CPelko();
        GSkater[0] = skater;
        skater->mpCamera = new CCamera(skater, 0);
        M3d_SetFog(0, 6000, 2048);
    }
    void TearDown() override
    {
        // The camera is reached through the skater, so it has to be deleted while the skater still
        // exists.
        delete skater->mpCamera;
        delete skater;
        GSkater[0] = nullptr;
        pCurrentViewport = nullptr;
        SkaterTest::TearDown();
    }
    // A wall 200 units high across z = 300 (x -400..400), which hides what
    // lies behind it from a skater in front of it.
    std::vector<fixture::PsxModel> ExtraModels() override
    {
        // Up is negative y, so the wall runs from the floor at 0 to -200. Its normal points to -z,
        // the side the skater stands on when a point is hidden.
        fixture::ColFace f;
        f.c[0] = {-400, -200, 300, 0};
        f.c[1] = {400, -200, 300, 0};
        f.c[2] = {-400, 0, 300, 0};
        f.c[3] = {400, 0, 300, 0};
        f.n = {0, 0, -4096, 0};
        return {fixture::CollisionModel({f})};
    }
    // The level's points, added as the node parser adds them.
    void Points(const std::vector<Point>& points)
    {
        // Every point adds exactly one node and the file holds nothing else, so a node's index is
        // also its index in the point table after the reset.
        fixture::TrigFile f;
        for (const Point& p : points) {
            f.addNode(NODE_CAMERAPOINT, {}, p.pos);
            fixture::Bytes extra;
            fixture::put16(extra, uint16_t(p.kind));
            // The cast lets a negative profile through: -1 is stored as 0xFFFF.
            fixture::put16(extra, uint16_t(p.profile));
            f.appendToLast(extra);
        }
        dir.write("data/level.trg", f.bytes());
        Trig_LoadFile("level");
        CamPt_Reset();
        for (int i = 0; i < int(points.size()); i++)
            CamPt_Add(i);
    }
    // The skater at (x, y, z) whole units, standing upright; a tick later.
    void At(int x, int z, int ticks = 1)
    {
        // The clock moves before the choice, so the chooser already sees the new time. A test that
        // needs a point to be replaceable passes a larger tick count.
        skater->mPos = CVector(x * U, -10 * U, z * U);
        GameVblanks.store(GameVblanks.load() + ticks);
        CamPt_Choose(skater);
    }
    const SCamPtChooser& chooser() const { return gCamPt.Choosers[0]; }

    CPelko* skater = nullptr;
    SViewport viewport{};
};

TEST_F(CamPts, ASinglePointIsTakenAtOnceWithinNineThousandUnits)
{
    // The skater is 90 units below the point, which adds less than one unit at these ranges, so
    // the three positions bracket the limit between 8800 and 9200.
    Points({{{0, -100, 0}, 2, 0}});
    At(9500, 0);
    EXPECT_EQ(chooser().Current, -1);
    At(9200, 0);
    EXPECT_EQ(chooser().Current, -1);
    At(8800, 0);
    EXPECT_EQ(chooser().Current, 0);
    EXPECT_EQ(chooser().Pos, CVector(0, -100 * U, 0));
    // Far again: the point stays current.
    At(20000, 0);
    EXPECT_EQ(chooser().Current, 0);
}

TEST_F(CamPts, AHiddenBestPointGivesWayToAVisibleRunnerUpThatIsNotCurrent)
{
    // Point 0 is seen from the skater; point 1, nearer, hides behind the wall.
    Points({{{0, -100, -600}, 2, 0}, {{0, -100, 500}, 2, 0}});
    // Point 1 is 500 units off along z and point 0 is 600. The line to point 1 crosses z = 300 at
    // about y = -64, well inside the wall, so the farther point is taken.
    At(0, 0);
    EXPECT_EQ(chooser().Current, 0) << "the runner-up";
    // Past the wall point 1 is seen and nearer.
    At(0, 450, 100);
    EXPECT_EQ(chooser().Current, 1);
}

TEST_F(CamPts, AHiddenBestPointWithTheRunnerUpCurrentChangesNothing)
{
    Points({{{0, -100, -600}, 2, 0}, {{0, -100, 500}, 2, 0}});
    // From here point 0 is 100 units away along z and point 1 is 1000, which makes point 0 current
    // before the skater moves to where the hidden one is nearer.
    At(0, -500);
    ASSERT_EQ(chooser().Current, 0);
    At(0, 0, 100); // point 1 is nearer now, but hidden
    EXPECT_EQ(chooser().Current, 0);
}

TEST_F(CamPts, APointLeftIsNotTakenBackWithinSixtyTicks)
{
    Points({{{-1000, -100, 0}, 2, 0}, {{1000, -100, 0}, 2, 0}});
    At(-900, 0);
    ASSERT_EQ(chooser().Current, 0);
    // The 100 ticks keep the waiting time out of this change. The two calls below then add 59 and
    // 1 ticks, so the return is tried on both sides of the limit.
    At(900, 0, 100);
    ASSERT_EQ(chooser().Current, 1);
    EXPECT_EQ(chooser().Previous, 0);
    At(-900, 0, 59);
    EXPECT_EQ(chooser().Current, 1) << "59 ticks after choosing 1";
    At(-900, 0, 1);
    EXPECT_EQ(chooser().Current, 0) << "60 ticks after";
}

TEST_F(CamPts, AFixedPointZoomsWithDistanceAndPushesTheFogOut)
{
    struct Case {
        int distance;
        int clamped;
        int fixedZoom; // 0: one of 50..90 at random
    };
    // Distances are held to 450..2400 for the projection. At 7000 units the zoom is 25, giving 25
    // * 34130 / 2400 = 355 after integer division, while the fog start uses the full distance:
    // 13000.
    const Case cases[] = {{100, 450, 0}, {1000, 1000, 0}, {3000, 2400, 0}, {7000, 2400, 25}, {8999, 2400, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Without the reset the chooser would carry the point chosen in the previous case into
        // this one.
        CamPt_ResetChooser(0);
        // The point has the same height as the skater in At, so the distance is exactly the x
        // offset.
        Points({{{0, -10, 0}, 1, 0}});
        At(c.distance, 0);
        ASSERT_EQ(chooser().Current, 0);
        // The low byte of the flags holds the zoom, beside the kind bits.
        const int zoom = int(gCamPt.Points[0].Flags & 0xFF);
        EXPECT_TRUE(gCamPt.Points[0].Flags & CAMPT_FIXED);
        if (c.fixedZoom != 0) {
            EXPECT_EQ(zoom, c.fixedZoom);
        } else {
            EXPECT_EQ(zoom % 10, 0);
            EXPECT_GE(zoom, 50);
            EXPECT_LE(zoom, 90);
        }
        EXPECT_EQ(viewport.Projection, zoom * 34130 / c.clamped);
        EXPECT_EQ(DpqMin, c.distance + 6000);
        EXPECT_EQ(DpqMax, c.distance + 6000 + 2048);
        EXPECT_EQ(skater->mpCamera->mMode, CAMERAMODE_NO_BIG_AIR);
        EXPECT_EQ(skater->mpCamera->mTripodFollows, 0);
        EXPECT_EQ(skater->mpCamera->mTripodPos, CVector(0, -10 * U, 0));
        EXPECT_EQ(skater->mpCamera->mpTarget, skater);
    }
}

TEST_F(CamPts, AFollowPointFramesByItsProfile)
{
    struct Case {
        int profile;
        std::vector<int> framing; // projection, distance, height, pitch, yaw
    };
    // The first four numbers are the ones set before the choice, so they must survive a profile
    // without a framing. The yaw is set to 5 and expected as 0: it is reset even then.
    const std::vector<int> unchanged = {1111, 222, -33, 44, 0};
    // Profiles 4 to 6 look from the other side, half a turn being 2048, with the framing of 0 to 2
    // except that profile 5 stands at 195 and not 175.
    const Case cases[] = {
        {0, {2410, 245, -215, 70, 0}},
        {1, {2930, 175, -50, 17, 0}},
        {2, {3410, 290, -150, 108, 0}},
        {3, unchanged},
        {4, {2410, 245, -215, 70, 2048}},
        {5, {2930, 195, -50, 17, 2048}},
        {6, {3410, 290, -150, 108, 2048}},
        {7, unchanged},
        {-1, unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        CamPt_ResetChooser(0);
        Points({{{0, -100, 0}, 0, c.profile}});
        viewport.Projection = 1111;
        CameraDistance = 222;
        CameraHeight = -33;
        CameraPitch = 44;
        skater->mpCamera->mLookYaw = 5;
        At(200, 0);
        ASSERT_EQ(chooser().Current, 0);
        EXPECT_TRUE(gCamPt.Points[0].Flags & CAMPT_FOLLOW);
        EXPECT_EQ((std::vector<int>{viewport.Projection, CameraDistance, CameraHeight, CameraPitch,
                                    skater->mpCamera->mLookYaw}),
                  c.framing);
        EXPECT_EQ(skater->mpCamera->mMode, CAMERAMODE_NORMAL);
        EXPECT_EQ(skater->mpCamera->mpTripod, skater);
    }
}

TEST_F(CamPts, TheTableHoldsSeventyPointsAndCleanupRestoresTheChaseFraming)
{
    Points({{{0, 0, 0}, 1, 0}});
    // One point is in the table already, so the seventieth call here is the seventy-first point
    // and is refused with the message. Adding the same node again is not filtered out.
    for (int i = 0; i < 70; i++)
        CamPt_Add(0);
    EXPECT_EQ(gCamPt.Count, 70);
    EXPECT_NE(ReadTestLog().find("Too many camera points!"), std::string::npos);
    // A value no framing uses, so finding 290 afterwards shows that CamPt_Init wrote it.
    CameraDistance = 1;
    CamPt_Init();
    EXPECT_EQ(gCamPt.Count, 0);
    EXPECT_EQ((std::vector<int>{CameraDistance, CameraHeight, CameraPitch}), (std::vector<int>{290, -150, 108}));
}

TEST_F(CamPts, NoPointsLeaveTheCameraAlone)
{
    Points({});
    CameraDistance = 222;
    At(0, 0);
    EXPECT_EQ(chooser().Current, -1);
    EXPECT_EQ(CameraDistance, 222);
}

} // namespace
