/*
 * Drives a CCamera that follows a CPelko through a scripted world and compares its state, frame by
 * frame, with values worked out in the tests. The fixture builds a skater and a camera for one
 * test; Frame() moves the skater by its velocity and then runs the camera's AI(). Tests that need
 * collisions install WallQuery as the line query, which answers from the gWall and gFloorDist
 * globals and logs what it was asked in gCasts. Other outside effects are caught through installed
 * world services, the test log and the temporary directory. Positions, velocities and directions
 * are 20.12 fixed point, with U as one unit, and y grows downward.
 */
#include "world/objects/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "pc/pad.h"
#include "world/spritetext.h"
#include "world/skater/pelko.h"
#include "world/m3dcolij.h"

#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/services.h"
#include "support/world_units.h"

namespace {

// What the scripted world answered to one camera line.
struct CastRecord {
    CVector start, end;
    int32_t length;
    bool hit;
    // Whole units along the line; it stays 0 when hit is false, so read hit first.
    int32_t dist;
    // Copy of CollideCameraLine at the moment of the query, which tells lines that stop at camera
    // faces from the line that sees all faces.
    int32_t cameraLine;
};

std::vector<CastRecord> gCasts;
// Two walls, the planes x = gWallX[0] and x = gWallX[1] (20.12), made of
// faces that stop camera lines.
bool gWallOn = false;
// Read only while gWallOn is set. SetUp does not reset these, so a test that turns the walls on
// has to place them itself.
int32_t gWallX[2] = {0, 0};
CItem gWallItem;
// A floor gFloorDist units below every line that sees all faces; -1 for none.
int32_t gFloorDist = -1;

// Both ends are cut to whole units before the subtraction, so fractions do not add up: from 0.9 to
// 1.1 counts as one unit. Doubles keep the squares of long lines from overflowing, and the result
// is truncated.
int32_t WholeLength(const CVector& a, const CVector& b)
{
    const double dx = double((b.vx >> 12) - (a.vx >> 12));
    const double dy = double((b.vy >> 12) - (a.vy >> 12));
    const double dz = double((b.vz >> 12) - (a.vz >> 12));
    return int32_t(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The query's own rules on a scripted target: the nearest crossing of the
// segment with the wall, its distance in whole units along the segment.
void WallQuery(SCollisionLine* line)
{
    // The length is filled in here because the distances below are scaled by it. pHitItem is not
    // cleared, so a line that arrives with an item already set keeps its NearestDist as the
    // distance to beat.
    line->Length = WholeLength(line->Start, line->End);
    CastRecord r{line->Start, line->End, line->Length, false, 0, CollideCameraLine};
    // The floor answers only when the camera-line flag is clear, and only if the line is long
    // enough: a gFloorDist of 200 is missed by a line of 150.
    if (!CollideCameraLine && gFloorDist >= 0 && gFloorDist <= line->Length) {
        line->pHitItem = &gWallItem;
        line->NearestDist = gFloorDist;
        r.hit = true;
        r.dist = gFloorDist;
    }
    const int64_t sx = line->Start.vx, ex = line->End.vx;
    for (int32_t wall : gWallX) {
        // The exclusive-or is negative only when the two ends have different signs relative to the
        // wall, that is, when the segment crosses it. The test for equal x values also keeps the
        // division below from dividing by zero.
        if (!gWallOn || !CollideCameraLine || sx == ex || ((sx - wall) ^ (ex - wall)) >= 0)
            continue;
        // The crossing's share of the x run is applied to the whole length. For a line of length
        // 300 running 240 units in x, a wall 120 units along gives 120 / 240 x 300 = 150.
        const int32_t d = int32_t(double(wall - sx) / double(ex - sx) * line->Length);
        if (!line->pHitItem || d < line->NearestDist) {
            line->pHitItem = &gWallItem;
            line->NearestDist = d;
            r.hit = true;
            r.dist = d;
        }
    }
    // Misses are recorded too, so gCasts holds the lines in the order the camera asked for them.
    // Tests clear it before the frame they want to inspect.
    gCasts.push_back(r);
}

class Camera : public ::testing::Test {
protected:
    // Declaration order matters: heap takes dir, so dir must be built first and destroyed last.
    // TearDown runs before these members go, so the camera and skater are deleted while the heap
    // scope still exists.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    CPelko* skater = nullptr;
    CCamera* cam = nullptr;

    void SetUp() override
    {
        StartTestLog();
        gCasts.clear();
        gWallOn = false;
        gFloorDist = -1;
        skater = new CPelko;
        // The pad has to be set before the camera is constructed, because the constructor takes
        // the player number from it.
        skater->mpPad = &Pad[0];
        // The diagonal repeats the three vectors below as columns: right (U, 0, 0), up (0, -U, 0)
        // and forward (0, 0, -U). The two descriptions of the skater's pose must agree.
        skater->mMatrix.m[0][0] = U;
        skater->mMatrix.m[1][1] = -U;
        skater->mMatrix.m[2][2] = -U;
        skater->mRight = CVector(U, 0, 0);
        skater->mUp = CVector(0, -U, 0);
        skater->mForward = CVector(0, 0, -U); // rides toward +z
        skater->mPos = CVector(1000 * U, -100 * U, 2000 * U);
        GSkater[0] = skater;
        cam = new CCamera(skater, 0);
    }

    void TearDown() override
    {
        // The camera goes before the skater it was built on. A test that deletes the skater itself
        // must null the pointer, so that the second delete does nothing.
        delete cam;
        delete skater;
        GSkater[0] = nullptr;
    }

    // One game frame: the skater moves by its velocity, then the camera updates.
    void Frame()
    {
        // The skater moves first, so the camera sees the new position together with the velocity
        // that led to it. Tests that call AI() directly skip this move, the frame count and the
        // font reset.
        skater->mPos += skater->mVel;
        GFrameCount++;
        // Empties the text queue so that Font_QueuedCount() afterwards counts the text of one
        // frame.
        Font_Reset();
        cam->AI();
    }
};

// Exact comparison of the components: a quaternion and its negation describe the same rotation but
// count as different here.
bool Same(const CQuat& a, const CQuat& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

} // namespace

TEST_F(Camera, ConstructionTakesPlayerFromPadAndJoinsList)
{
    EXPECT_EQ(CameraList, cam);
    EXPECT_EQ(CameraCount, 1);
    EXPECT_EQ(cam->mType, 99);
    EXPECT_EQ(cam->mZoom, 192);
    EXPECT_EQ(cam->mMode, CAMERAMODE_NORMAL);
    EXPECT_EQ(CameraDistance, 386);
    EXPECT_EQ(CameraPitch, 118);
    EXPECT_EQ(CameraHeight, -140);
    EXPECT_EQ(cam->mRMinor, 0);
    EXPECT_EQ(cam->mCBodyFlags & CBODY_RADIALSUSPENSION, 0);
    EXPECT_EQ(cam->mOrientation.w, 4096);

    CPelko* other = new CPelko;
    other->mpPad = &Pad[1];
    // The argument says player 0 but the pad is the second one, and the pad wins.
    CCamera* second = new CCamera(other, 0);
    EXPECT_EQ(second->mPlayer, 1);
    EXPECT_EQ(CameraCount, 2);
    // Without a pad the constructor falls back on its second argument and logs the problem.
    other->mpPad = nullptr;
    CCamera* third = new CCamera(other, 1);
    EXPECT_EQ(third->mPlayer, 1);
    delete third;
    delete second;
    delete other;
    EXPECT_EQ(CameraCount, 1);
    EXPECT_EQ(CameraList, cam);
    EXPECT_NE(ReadTestLog().find("camera can't find pad number!, CCamera constructor"), std::string::npos);
}

TEST_F(Camera, CutJumpsToTheObjectsOtherwiseTwoThirds)
{
    // A move from 1000 to 1030 puts the tripod point two thirds of the way, at 1020. With mCut
    // set, the next move is taken in full by both the tripod point and the target.
    skater->mPos += CVector(30 * U, 0, 0);
    cam->AI();
    EXPECT_EQ(cam->mTripodPos.vx, 1020 * U);
    cam->mCut = 1;
    skater->mPos += CVector(30 * U, 0, 0);
    cam->AI();
    EXPECT_EQ(cam->mTripodPos, skater->mPos);
    EXPECT_EQ(cam->mTargetPos, skater->mPos);
}

TEST_F(Camera, ZoomRampAddsIntegerStepsAndStopsShort)
{
    // The zoom goes to the viewport as its zoom; its projection factor stays.
    SViewport viewport{};
    viewport.Projection = 3413;
    // The viewport lives on this test's stack, so the old pointer must be put back before the test
    // returns.
    SViewport* saved = pCurrentViewport;
    pCurrentViewport = &viewport;
    // The step is (256 - 192) / 10 = 6 after truncation, so ten steps end at 192 + 60 = 252 and
    // not at 256. The two extra frames below show that the ramp has stopped.
    cam->SetZoomRamp(256, 10);
    EXPECT_EQ(cam->mZoomRampStep, 6);
    std::printf("frame | zoom\n");
    for (int f = 1; f <= 12; f++) {
        Frame();
        std::printf("%5d | %d\n", f, cam->GetZoom());
        EXPECT_EQ(cam->GetZoom(), 192 + 6 * std::min(f, 10)) << "frame " << f;
        EXPECT_EQ(viewport.ProjDistance, cam->GetZoom()) << "frame " << f;
        EXPECT_EQ(viewport.Projection, 3413) << "frame " << f;
    }
    pCurrentViewport = saved;
    EXPECT_EQ(cam->GetZoom(), 252);
    // A ramp of zero frames sets the zoom at once, without a division by the frame count showing
    // up as a step.
    cam->SetZoomRamp(100, 0);
    EXPECT_EQ(cam->GetZoom(), 100);
}

TEST_F(Camera, BigShakeDecaysAndEndsOnTheSignChange)
{
    CBody* baddy = new CBody;
    // The body has to be on BaddyList for the big shake to reach it and set its input flag.
    baddy->AttachTo(&BaddyList);
    cam->Shake(nullptr, CAMERASHAKE_BIG);
    EXPECT_TRUE(baddy->mInputFlags & INPUT_CAMERASHAKE);
    EXPECT_EQ(cam->mShakeAmp, CSVector(25, 0, 50));

    std::printf("frame | amp x | amp z\n");
    // Number of the last frame whose z amplitude was not zero.
    int zFrames = 0;
    std::vector<int> xs;
    for (int f = 1; f <= 20; f++) {
        Frame();
        std::printf("%5d | %5d | %5d\n", f, cam->mShakeAmp.vx, cam->mShakeAmp.vz);
        xs.push_back(cam->mShakeAmp.vx);
        if (cam->mShakeAmp.vz != 0)
            zFrames = f;
        EXPECT_EQ(cam->mShakeAmp.vy, 0);
    }
    // The amplitude loses 3 a frame. From 25 it reaches 1 after eight frames; the ninth step would
    // give -2, and that change of sign makes it 0. From 50, sixteen steps leave 2 and the
    // seventeenth ends it.
    const std::vector<int> wantX = {22, 19, 16, 13, 10, 7, 4, 1, 0, 0};
    for (size_t i = 0; i < wantX.size(); i++)
        EXPECT_EQ(xs[i], wantX[i]) << "frame " << i + 1;
    EXPECT_EQ(zFrames + 1, 17); // the 17th decay takes z from 2 to 0

    // An unknown shake type must leave the amplitude as it was and only write to the log.
    const CSVector before = cam->mShakeAmp;
    cam->Shake(nullptr, EShakeType(7));
    EXPECT_EQ(cam->mShakeAmp, before);
    EXPECT_NE(ReadTestLog().find("Unknown EShakeType!"), std::string::npos);
    // The body is taken off the global list before it is freed, so the list does not keep a
    // pointer to it.
    baddy->DeleteFrom(&BaddyList);
    delete baddy;
}

TEST_F(Camera, NoEasingInTheFirstTwelveFrames)
{
    skater->mVel = CVector(0, 0, 20 * U);
    std::printf("frame | frames | orientation == wanted\n");
    // Equality must be exact in these eleven frames: the orientation takes the wanted one
    // directly, with no blend in between.
    for (int f = 1; f <= 11; f++) {
        Frame();
        std::printf("%5d | %6u | %d\n", f, cam->mFrames, int(Same(cam->mOrientation, cam->mWantedOrientation)));
        EXPECT_TRUE(Same(cam->mOrientation, cam->mWantedOrientation)) << "frame " << f;
    }
    // Then a turn of the skater is eased into over several frames.
    skater->mVel = CVector(20 * U, 0, 0);
    // One differing frame is enough. The check does not fix which frame it is or how fast the view
    // catches up.
    bool eased = false;
    for (int f = 12; f <= 20; f++) {
        Frame();
        const bool same = Same(cam->mOrientation, cam->mWantedOrientation);
        std::printf("%5d | %6u | %d\n", f, cam->mFrames, int(same));
        eased = eased || !same;
    }
    EXPECT_TRUE(eased);
}

TEST_F(Camera, SpeedCountsAtMostOneHundredUnitsAFrame)
{
    struct Case {
        CVector vel;
        int32_t history;
    };
    // The stored speed is the length of the velocity whatever its direction, capped at 100 units:
    // (0, 30, 40) gives 50, while (200, 0, 0) gives 100.
    const Case cases[] = {
        {CVector(50 * U, 0, 0), 50 * U},    {CVector(100 * U, 0, 0), 100 * U},    {CVector(200 * U, 0, 0), 100 * U},
        {CVector(0, 0, -150 * U), 100 * U}, {CVector(0, 30 * U, 40 * U), 50 * U},
    };
    std::printf("velocity (units) | speed history\n");
    for (const Case& c : cases) {
        skater->mVel = c.vel;
        cam->Solve(151);
        std::printf("(%d, %d, %d) | %d\n", c.vel.vx / U, c.vel.vy / U, c.vel.vz / U, cam->mSpeedHistory[0]);
        EXPECT_EQ(cam->mSpeedHistory[0], c.history);
    }
    // In the air the history stands still.
    skater->mPhysicsState = PHYSICS_IN_AIR;
    skater->mVel = CVector(10 * U, 0, 0);
    // This is still 50 units from the last case, so an update in the air would show as 10 units.
    const int32_t before = cam->mSpeedHistory[0];
    cam->Solve(151);
    EXPECT_EQ(cam->mSpeedHistory[0], before);
}

TEST_F(Camera, DistanceFollowsSpeed)
{
    skater->mVel = CVector(0, 0, 30 * U);
    std::printf("frame | speed | distance | (solve + 4 x speed + previous) / 2\n");
    for (int f = 1; f <= 15; f++) {
        // Read before the frame overwrites it. The new distance is the mean of the old one and the
        // target, so the gap to a steady target halves each frame.
        const int32_t previous = cam->mDistance;
        Frame();
        const int32_t want = (CameraSolveDistance + 4 * cam->mSpeed + previous) / 2;
        std::printf("%5d | %5d | %8d | %d\n", f, cam->mSpeed, cam->mDistance, want);
        EXPECT_EQ(cam->mDistance, want) << "frame " << f;
    }
    // Six frames of 30 units a frame: 30 x 4096 / 34 x 60 / 2 x 3600 / 5278 >> 12.
    EXPECT_EQ(cam->mSpeed, ((30 * U / 34) * 60 / 2 * 3600 / 5278) >> 12);
}

TEST_F(Camera, SideCheckTurnsAwayFromAWallByClosenessSquared)
{
    Camera_SetLineQueryForTest(WallQuery);
    skater->mVel = CVector(0, 0, 10 * U);
    // Runs past the camera's first frames before the walls appear, so that the checks below are
    // already cycling.
    for (int f = 0; f < 14; f++)
        Frame();
    // Walls 120 units to the skater's left and right: each side line meets one.
    gWallOn = true;
    std::printf("frame | phase | cycle | line length | hit at | slot | value | mSideAngle x closeness^2 >> 12\n");
    int checked = 0;
    for (int f = 14; f < 26; f++) {
        gCasts.clear();
        // The walls are placed before the frame runs. The skater moves along z only, so they stay
        // 120 units to either side of it.
        gWallX[0] = skater->mPos.vx - 120 * U;
        gWallX[1] = skater->mPos.vx + 120 * U;
        Frame();
        // Read after the frame, so it names the check that has just run; phases 0 and 1 are the
        // two side lines, and each writes the slot of its own number.
        const int phase = cam->mColPhase;
        if (phase > 1)
            continue;
        // The side line is the first camera line of the frame.
        const CastRecord* side = nullptr;
        for (const CastRecord& r : gCasts)
            if (r.cameraLine) {
                side = &r;
                break;
            }
        ASSERT_NE(side, nullptr);
        int want = 0;
        if (side->hit) {
            const int64_t l = side->length ? side->length : 1;
            // Closeness runs from 0 at the far end of the line to 4096 at its start. A hit at 150
            // on a line of 300 gives 2048, its square shifted down is 1024, and 512 x 1024 >> 12 =
            // 128.
            const int64_t c = ((l - side->dist) << 12) / l;
            want = int((512 * ((c * c) >> 12)) >> 12);
        }
        if (phase == 1)
            want = -want;
        std::printf("%5d | %5d | %5d | %11d | %6d | %4d | %5d | %d\n", f, phase, cam->mColCycle, side->length,
                    side->hit ? side->dist : -1, phase, cam->mColCheck[phase], want);
        EXPECT_EQ(cam->mColCheck[phase], want) << "frame " << f;
        // Counts only hits, so the total at the end proves that the formula was tested on real
        // crossings and not on zeros alone.
        checked += side->hit;
    }
    EXPECT_EQ(checked, 8);
}

TEST_F(Camera, OnlyTheFloorLineSeesEveryFace)
{
    Camera_SetLineQueryForTest(WallQuery);
    skater->mVel = CVector(0, 0, 10 * U);
    // Neither the walls nor the floor are on in this test: the query finds nothing and serves only
    // to record the lines.
    for (int f = 0; f < 13; f++)
        Frame();
    std::printf("frame | phase | lines (camera-line flag, dx, dy, dz in units)\n");
    int floors = 0;
    for (int f = 13; f < 19; f++) {
        gCasts.clear();
        Frame();
        std::printf("%5d | %5d |", f, cam->mColPhase);
        for (const CastRecord& r : gCasts) {
            std::printf(" (%d, %d, %d, %d)", r.cameraLine, (r.end.vx - r.start.vx) / U, (r.end.vy - r.start.vy) / U,
                        (r.end.vz - r.start.vz) / U);
            // The floor line is recognised by its shape, 3000 units straight down. The next check
            // works both ways: this line must have the camera flag clear, and the others must have
            // it set.
            const bool down = r.end.vx == r.start.vx && r.end.vz == r.start.vz && r.end.vy - r.start.vy == 3000 * U;
            EXPECT_EQ(r.cameraLine == 0, down);
            floors += down;
        }
        std::printf("\n");
        // At most three lines a frame: one phased check and the two front lines.
        EXPECT_LE(gCasts.size(), 3u);
    }
    // Two of the six frames cast the floor line, one in three.
    EXPECT_EQ(floors, 2);
}

TEST_F(Camera, ContestIntroEndsOnUpdate132)
{
    // Static so that the lambda below can use them without a capture. They outlive the test, so
    // they are set again by hand on entry.
    static int replayStarts;
    static CPelko* replayed;
    replayStarts = 0;
    replayed = nullptr;
    SWorldServices services;
    services.replayStart = [](CPelko* s, int mode, int first, int last) {
        replayStarts++;
        replayed = s;
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 0x7FFFFFFF);
    };
    services.introView = [](CVector* point, CSVector* angles) {
        *point = CVector(4000 * U, -800 * U, 4000 * U);
        *angles = CSVector(0, 1024, 0);
        return true;
    };
    World_InstallServices(services);
    cam->StartCompetitionIntro();
    EXPECT_TRUE(cam->IsCompetitionIntro());
    int updates = 0;
    std::printf("update | counter | camera x, y, z (units)\n");
    // The limit of 500 ends the loop if the intro never leaves its mode; the count check after it
    // then fails.
    while (cam->mMode == CAMERAMODE_COMPETITIONINTRO && updates < 500) {
        cam->AI();
        updates++;
        if (updates == 1) {
            // Ten settling updates ran inside the first.
            EXPECT_EQ(cam->mFrames, 11u);
            EXPECT_EQ(skater->mVel, CVector());
            // The shot starts at the contest's point.
            EXPECT_NEAR(cam->mPos.vx >> 12, 4000, 1);
            EXPECT_NEAR(cam->mPos.vz >> 12, 4000, 1);
        }
        if (updates <= 3 || updates >= 130)
            std::printf("%6d | %7u | %d, %d, %d\n", updates, cam->mIntroFrames, cam->mPos.vx / U, cam->mPos.vy / U,
                        cam->mPos.vz / U);
    }
    EXPECT_EQ(updates, 132);
    EXPECT_EQ(cam->mMode, CAMERAMODE_NORMAL);
    EXPECT_EQ(replayStarts, 1);
    EXPECT_EQ(replayed, skater);
}

TEST_F(Camera, ContestIntroHurriedByAButtonEndsOnUpdate23)
{
    cam->StartCompetitionIntro();
    // Cross stays down on the second pad, although the skater has Pad[0]. The intro then takes 23
    // updates where an unhurried one takes 132.
    Pad[1].Cross.IsDown = 1;
    int updates = 0;
    std::printf("update | counter\n");
    while (cam->mMode == CAMERAMODE_COMPETITIONINTRO && updates < 500) {
        cam->AI();
        updates++;
        std::printf("%6d | %u\n", updates, cam->mIntroFrames);
    }
    EXPECT_EQ(updates, 23);
    // A later intro starts unhurried again.
    Pad[1].Cross.IsDown = 0;
    cam->StartCompetitionIntro();
    cam->AI();
    EXPECT_EQ(cam->mIntroFrames, 1u);
}

TEST_F(Camera, WallRideKeepsTheViewFixedToTheSkater)
{
    skater->mVel = CVector(0, 0, 15 * U);
    for (int f = 0; f < 20; f++)
        Frame();
    skater->mPhysicsState = PHYSICS_IN_WALLRIDE;
    skater->mVel = CVector(5 * U, -12 * U, 9 * U);
    Frame();
    // A copy, not a reference: PlayerCamera[0] is written again by later frames. It is taken on
    // the first wall-ride frame, because that frame sets the offset which the following ones must
    // keep.
    const SCamera first = PlayerCamera[0];
    const int32_t ox = first.PosX - (cam->mTripodPos.vx >> 12);
    const int32_t oy = first.PosY - (cam->mTripodPos.vy >> 12);
    const int32_t oz = first.PosZ - (cam->mTripodPos.vz >> 12);
    std::printf("frame | tripod (units) | camera - tripod | matrix row 0\n");
    for (int f = 1; f <= 10; f++) {
        // The direction of travel changes halfway, so a view that still followed the velocity
        // would fail from here on.
        if (f == 5)
            skater->mVel = CVector(-7 * U, 3 * U, 11 * U);
        Frame();
        const SCamera& c = PlayerCamera[0];
        const int32_t dx = c.PosX - (cam->mTripodPos.vx >> 12);
        const int32_t dy = c.PosY - (cam->mTripodPos.vy >> 12);
        const int32_t dz = c.PosZ - (cam->mTripodPos.vz >> 12);
        std::printf("%5d | %d, %d, %d | %d, %d, %d | %d %d %d\n", f, cam->mTripodPos.vx >> 12, cam->mTripodPos.vy >> 12,
                    cam->mTripodPos.vz >> 12, dx, dy, dz, c.CameraMatrix.m[0][0], c.CameraMatrix.m[0][1],
                    c.CameraMatrix.m[0][2]);
        // The fixed offset is kept in 20.12, so the whole-unit difference may round by one.
        EXPECT_NEAR(dx, ox, 1);
        EXPECT_NEAR(dy, oy, 1);
        EXPECT_NEAR(dz, oz, 1);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(c.CameraMatrix.m[r][k], first.CameraMatrix.m[r][k]);
    }
}

TEST_F(Camera, DeathShotThroughSetModeRunsFromTheViewToTheSnappedView)
{
    static int replayStarts;
    replayStarts = 0;
    SWorldServices services;
    services.replayStart = [](CPelko*, int, int, int) { replayStarts++; };
    World_InstallServices(services);
    skater->mVel = CVector(0, 0, 15 * U);
    for (int f = 0; f < 30; f++)
        Frame();
    skater->mVel = CVector();
    // The skater has turned: the snapped view looks along its new heading.
    skater->mMatrix = MATRIX{};
    // In SetUp the third column equals mForward, which is the heading reversed. A third column of
    // (-U, 0, 0) therefore means that the skater now faces +x.
    skater->mMatrix.m[0][2] = -U;
    skater->mMatrix.m[1][1] = -U;
    skater->mMatrix.m[2][0] = -U;
    // Both are read before SetMode, as the shot must start from exactly this view.
    const CVector startPos = cam->mPos;
    const CQuat startOrientation = cam->mOrientation;

    cam->SetMode(CAMERAMODE_DEATH);
    EXPECT_EQ(cam->mMode, CAMERAMODE_DEATH);
    EXPECT_EQ(cam->mDeathStart, startPos);
    EXPECT_TRUE(Same(cam->mShotFrom, startOrientation));
    EXPECT_FALSE(Same(cam->mShotTo, CQuat(0, 0, 0, 4096)));
    EXPECT_FALSE(Same(cam->mShotTo, startOrientation));

    std::printf("update | counter | camera x, y, z (units) | quaternion\n");
    int updates = 0;
    while (cam->mMode == CAMERAMODE_DEATH && updates < 100) {
        cam->AI();
        updates++;
        std::printf("%6d | %7u | %d, %d, %d | %d %d %d %d\n", updates, cam->mDeathFrames, cam->mPos.vx >> 12,
                    cam->mPos.vy >> 12, cam->mPos.vz >> 12, cam->mOrientation.x, cam->mOrientation.y,
                    cam->mOrientation.z, cam->mOrientation.w);
        if (updates == 1) {
            // The first frame sits at the start of the shot, not at the world origin.
            const CVector step = (cam->mDeathStart - cam->mDeathEnd) / 30;
            EXPECT_EQ(cam->mPos, cam->mDeathEnd + step * 30);
            EXPECT_LE(std::abs((cam->mPos.vx - startPos.vx) >> 12), 1);
            EXPECT_TRUE(Same(cam->mOrientation, startOrientation) ||
                        std::abs(cam->mOrientation.w - startOrientation.w) <= 2);
        }
    }
    EXPECT_EQ(updates, 32);
    EXPECT_EQ(cam->mMode, CAMERAMODE_NORMAL);
    EXPECT_EQ(replayStarts, 1);

    // A second bail runs the whole shot again.
    cam->SetMode(CAMERAMODE_DEATH);
    // Entering the mode again must clear the counter, or the second shot would start already
    // finished.
    EXPECT_EQ(cam->mDeathFrames, 0u);
    cam->AI();
    EXPECT_EQ(cam->mMode, CAMERAMODE_DEATH);
}

TEST_F(Camera, UnknownModeIsReportedAndStillSolves)
{
    cam->SetMode(CAMERAMODE_DEMO);
    skater->mVel = CVector(0, 0, 10 * U);
    Frame();
    EXPECT_NE(ReadTestLog().find("Unknown camera mode in switch!"), std::string::npos);
    EXPECT_NE(cam->mPos, CVector());
}

TEST_F(Camera, FrontEndStopsTheCameraUnlessTweaking)
{
    InGameFrontEndOn = 1;
    Frame();
    // The update leaves before it counts a frame, yet the solve distance still holds the base
    // distance.
    EXPECT_EQ(cam->mFrames, 0u);
    EXPECT_EQ(CameraSolveDistance, CameraDistance);
}

TEST_F(Camera, ColCheckSlotsStayInBounds)
{
    // Slot numbers 8 and -1 lie outside the table. They are reported in the log, and the read
    // gives 0.
    cam->ColCheckStore(8);
    EXPECT_EQ(cam->ColCheckGet(-1), 0);
    EXPECT_NE(ReadTestLog().find("bad colcheck index"), std::string::npos);
    // A read gives the mean of the current and the previous value, truncated: (100 + 51) / 2 = 75.
    cam->mColCheck[5] = 100;
    cam->mColCheckPrev[5] = 51;
    EXPECT_EQ(cam->ColCheckGet(5), 75);
}

TEST_F(Camera, ReplayControlsMoveTripodAndTarget)
{
    CBody* owned = new CBody;
    CBody& target = *owned;
    target.mPos = CVector(1200 * U, -100 * U, 2000 * U);
    cam->SetTripodPoint(CVector(1000 * U, -300 * U, 1500 * U));
    // The target lies 200 units in x and 500 in z from the tripod point, so both components of the
    // forward column must come out positive below.
    cam->SetTarget(&target);
    EXPECT_EQ(cam->mpTripod, nullptr);
    cam->AI();
    // The look-at branch: the camera sits at the point and looks at the target.
    EXPECT_EQ(cam->mPos, CVector(1000 * U, -300 * U, 1500 * U));
    EXPECT_EQ(cam->mTargetPos, target.mPos);
    EXPECT_EQ(cam->mCut, 0);
    MATRIX m{};
    Quat_ToMatrix(cam->mOrientation, &m);
    // The forward column points from the point toward the target.
    EXPECT_GT(m.m[0][2], 0);
    EXPECT_GT(m.m[2][2], 0);
    cam->SetTripod(skater);
    EXPECT_EQ(cam->mpTripod, skater);
    delete owned;
}

TEST_F(Camera, CamPosInterpolatesKeys)
{
    CamPos a(CamPosStruct{0, 0, 0, 4096, 100, 1, 2, 3});
    // The last three numbers are whole units and become 20.12 here; the stick length stays a plain
    // number.
    EXPECT_EQ(a.mStickOffset, CVector(1 * U, 2 * U, 3 * U));
    EXPECT_EQ(a.mStickLength, 100);
    CamPos b;
    b.mTripod = CVector(400 * U, 0, 0);
    b.mStickLength = 300;
    b.mFollow = 1;
    const struct {
        int t;
        int32_t x;
        int16_t length;
    } cases[] = {{0, 0, 100}, {1024, 100 * U, 150}, {2048, 200 * U, 200}, {4095, 400 * 4095, 299}};
    for (const auto& c : cases) {
        CamPos r = CamPos_Interpolate(a, b, c.t);
        EXPECT_EQ(r.mTripod.vx, c.x) << c.t;
        EXPECT_EQ(r.mStickLength, c.length) << c.t;
        EXPECT_EQ(r.mFollow, 1);
    }
    CamPos_Interpolate(a, b, 4096);
    EXPECT_NE(ReadTestLog().find("CamPos::Interpolate delta out of bounds!"), std::string::npos);

    a.mTripod = CVector(10 * U, 20 * U, 30 * U);
    // The result is in whole units, with the stick taken off z: 30 - 100 = -70. The stick offset
    // of 1, 2, 3 does not show in it.
    a.Compute();
    EXPECT_EQ(a.mResultPos[0], 10);
    EXPECT_EQ(a.mResultPos[1], 20);
    EXPECT_EQ(a.mResultPos[2], 30 - 100);
    a.ComputeMatrix();
    EXPECT_EQ(a.mResultMatrix.t[2], -70);
    a.Print();
    EXPECT_NE(ReadTestLog().find("Stick Length"), std::string::npos);
}

TEST_F(Camera, TweakModeStepsTheValuesPrintsThemAndGrabsTheScreen)
{
    GameDebugSwitch = 1;
    Pad[0].Select.Triggered = 1;
    Frame();
    // The tests play the part of the pad reader, so a trigger must be cleared by hand or the next
    // frame would see it again.
    Pad[0].Select.Triggered = 0;
    // An assertion that stops the test, because nothing below makes sense with the mode off. The
    // mode is switched on from the first pad, while the values are changed from the second.
    ASSERT_EQ(CameraTweak, 1);

    struct Case {
        SButton SControl::*button;
        bool fast;
        int32_t* value;
        int32_t change;
    };
    const Case cases[] = {
        {&SControl::Down, false, &CameraDistance, 8}, {&SControl::Down, true, &CameraDistance, 32},
        {&SControl::Up, false, &CameraDistance, -8},  {&SControl::Right, false, &CameraPitch, 8},
        {&SControl::Cross, true, &CameraHeight, 32},  {&SControl::Triangle, false, &CameraHeight, -8},
        {&SControl::L1, false, &cam->mZoom, 1},       {&SControl::Circle, false, &cam->mLookYaw, 10},
    };
    // Each button is held for one frame, so the change is a single step. R1 makes the distance and
    // height steps four times as large, 8 becoming 32.
    for (const Case& c : cases) {
        const int32_t before = *c.value;
        (Pad[1].*c.button).IsDown = 1;
        Pad[1].R1.IsDown = c.fast;
        Frame();
        (Pad[1].*c.button).IsDown = 0;
        Pad[1].R1.IsDown = 0;
        EXPECT_EQ(*c.value - before, c.change);
        // The five labels and their values are queued for the bottom of the screen.
        EXPECT_EQ(Font_QueuedCount(), 10);
    }
    // 4090 + 32 would be 4122; the pitch stops at 4095.
    CameraPitch = 4090;
    Pad[1].Right.IsDown = Pad[1].R1.IsDown = 1;
    Frame();
    EXPECT_EQ(CameraPitch, 4095);
    Pad[1].Right.IsDown = Pad[1].R1.IsDown = 0;
    Pad[1].R2.IsDown = 1;
    Frame();
    Pad[1].R2.IsDown = 0;
    EXPECT_EQ(cam->GetZoom(), 256);

    // Back to the values saved when the mode was switched on.
    Pad[1].Select.Triggered = 1;
    Frame();
    Pad[1].Select.Triggered = 0;
    EXPECT_EQ(CameraDistance, 386);
    EXPECT_EQ(CameraPitch, 118);
    EXPECT_EQ(CameraHeight, -140);
    EXPECT_EQ(cam->GetZoom(), 192);
    EXPECT_EQ(cam->mLookYaw, 0);

    Pad[1].Start.Triggered = 1;
    Frame();
    Pad[1].Start.Triggered = 0;
    // One grab file (its number runs on over the process's grabs).
    int grabs = 0;
    // The grab's number depends on earlier grabs, so files are counted by extension and not looked
    // up by name.
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "psx/rq7"))
        grabs += e.path().extension() == ".bmp";
    EXPECT_EQ(grabs, 1);

    // While the menus are up only the tweaked view runs.
    InGameFrontEndOn = 1;
    const uint32_t frames = cam->mFrames;
    // The skater is moved without Frame(). The frame counter must stand still while the view still
    // follows to the new place.
    skater->mPos += CVector(0, 0, 50 * U);
    cam->AI();
    EXPECT_EQ(cam->mFrames, frames);
    EXPECT_GT(cam->mPos.vz, skater->mPos.vz - 2000 * U);
}

TEST_F(Camera, BigAirLiftRampsUpOnTheWallAndDownAfter)
{
    skater->mVel = CVector(0, 0, 30 * U);
    for (int f = 0; f < 14; f++)
        Frame();
    // The lift is scaled by the speed at take-off, counted up to 30. With a peak of 18, step 7
    // gives 49 x 8000 x 18 / 30 = 235200, about 57 units.
    const int32_t peak = std::min(cam->mSpeed, 30);
    ASSERT_GT(peak, 0);
    skater->mCameraBigAir = 1;
    skater->mUp = CVector(0, 0, -U); // a vertical face ahead
    skater->mVel = CVector(0, -30 * U, 0);
    // Nine frames up the wall, then in the air above it until the lift is gone.
    const int wantK[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 6, 5, 4, 3, 2, 1, 0, 0};
    std::printf("frame | state | air frames | lift y | k^2 x 8000 x peak / 30\n");
    for (int f = 0; f < 18; f++) {
        skater->mPhysicsState = f < 9 ? PHYSICS_ON_INVISIBLE : PHYSICS_IN_AIR;
        Frame();
        // CameraOffset.vy contains the base height as well; taking that off leaves the lift alone.
        const int32_t lift = CameraOffset.vy - CameraHeight * U;
        const int32_t want = wantK[f] * wantK[f] * 8000 * peak / 30;
        std::printf("%5d | %5d | %10d | %6d | %d\n", f, skater->mPhysicsState, cam->mAirFrames, lift, want);
        EXPECT_EQ(lift, want) << "frame " << f;
    }
    EXPECT_EQ(cam->mAirFrames, 0);
    EXPECT_EQ(skater->mCameraVertAirs, 0); // the jump switch is off
    // Landing ends the vertical state: no lift, the normal solver again.
    skater->mPhysicsState = PHYSICS_ON_GROUND;
    skater->mUp = CVector(0, -U, 0);
    Frame();
    EXPECT_EQ(cam->mWasVert, 0);
    EXPECT_EQ(CameraOffset.vy, CameraHeight * U);
}

TEST_F(Camera, StandingStillOverAFloorHoldsASafeView)
{
    Camera_SetLineQueryForTest(WallQuery);
    gFloorDist = 200;
    struct Case {
        const char* name;
        int32_t endOfRun;
        uint8_t editedPark;
        bool resets;
        bool safeMoves;
    };
    // The held view is reset except at the end of a run, and the safe orientation is replaced only
    // in normal play: in an edited park the reset happens but the safe view stays the same.
    const Case cases[] = {
        {"play", 0, 0, true, true},
        {"edited park", 0, 1, true, false},
        {"end of run", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera for each case starts the frame count and the stuck state afresh.
        delete cam;
        cam = new CCamera(skater, 0);
        GEndOfRun = c.endOfRun;
        PlayingEditedPark = c.editedPark;
        cam->mLookYaw = 600; // the wanted view keeps turning away from the held one
        for (int f = 0; f < 13; f++)
            Frame();
        bool reset = false;
        CQuat firstSafe;
        bool safeMoved = false;
        for (int f = 13; f < 25; f++) {
            cam->mLookYaw += 300;
            Frame();
            // A w of zero means that no safe orientation has been noted yet; the first one seen
            // while stuck becomes the reference for the later frames.
            if (cam->mStuck && firstSafe.w == 0)
                firstSafe = cam->mSafeOrientation;
            else if (cam->mStuck && !Same(firstSafe, cam->mSafeOrientation))
                safeMoved = true;
            // Gathered over the frames, since the flag need not still be set when the loop ends.
            reset = reset || cam->mStuckReset;
        }
        EXPECT_EQ(cam->mStuck, 1);
        EXPECT_EQ(cam->mGroundDist, 200);
        EXPECT_EQ(reset, c.resets);
        EXPECT_EQ(safeMoved, c.safeMoves);
    }
}

TEST_F(Camera, VerticalLagAndAirPitchFollowTheTripodsClimb)
{
    // With a cut the tripod point takes the skater's position in full, so any difference in y
    // measured below is the lag and not smoothing.
    cam->mCut = 1;
    cam->mHeightFollow = 2;
    cam->mAirPitch = 100;
    skater->mCameraVertLag = 1;
    struct Step {
        int32_t vy; // units a frame
        int32_t pitch;
        int32_t lag; // added to the tripod point's y
    };
    // Climbing: the counter rises and the lag grows by -(vy >> 12) x gain.
    // Falling: the counter runs back down; the lag applies while it is positive.
    const Step steps[] = {{-10, 18, 20}, {-10, 18, 40}, {-10, 18, 60}, {10, 68, 40},
                          {10, 68, 20},  {10, 68, 0},   {10, 68, 0}};
    std::printf("frame | vy | solve pitch | tripod y - skater y\n");
    int f = 0;
    for (const Step& s : steps) {
        skater->mVel = CVector(0, s.vy * U, 0);
        Frame();
        const int32_t lag = cam->mTripodPos.vy - skater->mPos.vy;
        std::printf("%5d | %3d | %11d | %d\n", ++f, s.vy, CameraSolvePitch, lag);
        EXPECT_EQ(CameraSolvePitch, s.pitch) << "frame " << f;
        EXPECT_EQ(lag, s.lag) << "frame " << f;
    }
}

TEST_F(Camera, SpareRoutines)
{
    // The two offsets are the legs of a right triangle: 300 and 400 give a distance of 500.
    Camera_SetSolveFromOffset(300, 400);
    EXPECT_EQ(CameraSolveDistance, 500);
    EXPECT_EQ(CameraSolvePitch, ratan2(400, 300));

    const struct {
        int a, b, diff;
    } turns[] = {{0, 100, 100}, {100, 0, -100}, {4000, 100, 196}, {100, 4000, -196}, {-4096, 2048, 2048}};
    for (const auto& t : turns)
        EXPECT_EQ(CCamera::AngleDiff(t.a, t.b), t.diff) << t.a << " " << t.b;

    // The values set between saving and restoring must all be undone, including mFrontChecks,
    // which is written directly and not through a setter.
    cam->SaveColParams();
    cam->SetSideChecks(0);
    cam->SetColCheckAux(5);
    cam->SetSideAngle(100);
    cam->SetColAngleAux(200);
    cam->mFrontChecks = 0;
    cam->RestoreColParams();
    EXPECT_EQ(cam->mSideChecks, -1);
    EXPECT_EQ(cam->mColCheckAux, -1);
    EXPECT_EQ(cam->mSideAngle, 512);
    EXPECT_EQ(cam->mColAngleAux, 784);
    EXPECT_EQ(cam->mFrontChecks, 1384);
}

// The park editor's camera after a test play: made on a plain body, then a
// fixed tripod point aimed at a body. A plain tripod is no skater to follow
// and no bad tripod. Once the level's skater has gone the skater table no
// longer names it, and the camera's first frames take no look from it (their
// look would be the skater's facing, reversed).
TEST_F(Camera, APlainBodysCameraAfterTheSkaterWentTakesNoLookFromIt)
{
    CBody* target = new CBody;
    target->mPos = CVector(0, 0, 340 * U);
    CBody* tripod = new CBody;
    tripod->mPos = CVector(0, -2000 * U, 0);
    StartTestLog();
    CCamera* editor = new CCamera(tripod, 0);
    EXPECT_EQ(editor->mpTripod, nullptr);
    EXPECT_EQ(editor->mTripodPos, tripod->mPos);
    EXPECT_EQ(ReadTestLog().find("Bad tripod"), std::string::npos) << ReadTestLog();
    editor->SetMode(CAMERAMODE_NO_BIG_AIR);
    editor->SetTarget(target);

    // A direction of its own, so a look wrongly taken from the skater would show up as (-U, 0, 0)
    // instead of zero.
    skater->mForward = CVector(U, 0, 0);
    // The test does not clear the table entry itself, so the next check proves that the skater's
    // destructor does. The pointer is nulled because TearDown deletes it again.
    delete skater;
    skater = nullptr;
    EXPECT_EQ(GSkater[0], nullptr);
    for (int f = 0; f < 3; f++) {
        // The point is set again before each update, so the camera stays on a fixed point and has
        // no tripod body to read.
        editor->SetTripodPoint(CVector(0, -2000 * U, 0));
        editor->AI();
        EXPECT_EQ(editor->mLook, CVector()) << "frame " << f;
    }
    delete editor;
    delete tripod;
    delete target;
}
