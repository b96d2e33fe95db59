#include "world/m3dcolij.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "world/m3dzone.h"
#include "world/spool.h"
#include "support/world_units.h"

using namespace fixture;

namespace {

// Command points the queries touched, in order, through the trigger layer's
// touch recorder.
std::vector<uint32_t> gTouched;
void recordTouch(TrigTouchCall call, uint32_t id)
{
    if (call == TrigTouchCall::Touch)
        gTouched.push_back(id);
}

using Cells = std::vector<std::vector<std::vector<std::uint32_t>>>;

class Colij : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        gTouched.clear();
        Trig_SetTouchRecorderForTest(recordTouch);
    }
    void TearDown() override
    {
        for (CBody* b : bodies)
            delete b;
        EnvironmentalObjectList = nullptr;
        SpoolTest::TearDown();
    }
    int Load(const std::string& name, const PsxFile& f, int type)
    {
        dir.write("data/" + name + ".psx", BuildPsx(f).bytes);
        const int r = Spool_PSX(name.c_str(), type, 0, 1);
        SpoolSync();
        EXPECT_GE(r, 0) << name;
        return r;
    }
    // A body with the model of a loaded region, on EnvironmentalObjectList.
    CBody* Body(int region, int model, CVector pos)
    {
        CBody* b = new CBody();
        bodies.push_back(b);
        b->mRegion = uint8_t(region);
        b->mModel = uint16_t(model);
        b->mPos = pos;
        b->AttachTo(&EnvironmentalObjectList);
        return b;
    }
    static SCollisionLine Line(CVector start, CVector end, bool triggers = false)
    {
        SCollisionLine l{};
        l.Start = start;
        l.End = end;
        M3dColij_SetupLine(&l);
        l.ReportTriggers = triggers;
        return l;
    }
    static std::vector<CItem*> Cached()
    {
        CItem* out[32];
        const int n = M3dColij_CachedItems(out, 32);
        return std::vector<CItem*>(out, out + n);
    }
    std::vector<CBody*> bodies;
};

TEST(ColijSetup, SetupGivesLengthFlagAndAxisMatrix)
{
    ResetScope reset;
    struct Case {
        const char* what;
        CVector end;
        int length;
        bool down;
        int16_t axis[3][3];
    } cases[] = {
        {"straight down", {0, 50 * U, 0}, 50, true, {{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}},
        {"straight up", {0, -50 * U, 0}, 50, false, {{4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}}},
        {"no length", {0, 0, 0}, 0, true, {{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}},
    };
    for (const Case& c : cases) {
        SCollisionLine l{};
        l.End = c.end;
        l.ReportTriggers = 1;
        M3dColij_SetupLine(&l);
        EXPECT_EQ(l.Length, c.length) << c.what;
        EXPECT_EQ(l.StraightDown != 0, c.down) << c.what;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(l.Axis[i][j], c.axis[i][j]) << c.what << " " << i << "," << j;
        EXPECT_EQ(l.NearestDist, INT_MAX);
        EXPECT_EQ(l.NearestFraction, INT_MAX);
        EXPECT_EQ(l.HitModel, -1);
        EXPECT_EQ(l.ReportTriggers, 0);
        EXPECT_EQ(l.pHitItem, nullptr);
    }
}

// Any direction: the axis matrix turns it onto +z with the segment's length.
// The longest segment the 16-bit differences allow has squared lengths beyond
// 31 bits; they are summed unsigned and rooted in 64 bits.
TEST(ColijSetup, AxisMatrixTurnsTheSegmentOntoZ)
{
    ResetScope reset;
    const int dirs[][3] = {{30, -40, 120},           {-7, 3, 0},        {1000, 0, -1}, {0, 9, 200},
                           {-32768, -32768, -32768}, {32767, 5, -32768}};
    for (const auto& d : dirs) {
        SCollisionLine l{};
        l.Start = CVector(5 * U, 6 * U, 7 * U);
        l.End = CVector(l.Start.vx + d[0] * U, l.Start.vy + d[1] * U, l.Start.vz + d[2] * U);
        M3dColij_SetupLine(&l);
        const double len = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
        EXPECT_NEAR(l.Length, len, 1.0) << d[0] << "," << d[1] << "," << d[2];
        int64_t r[3];
        for (int i = 0; i < 3; i++)
            r[i] = (int64_t(l.Axis[i][0]) * d[0] + int64_t(l.Axis[i][1]) * d[1] + int64_t(l.Axis[i][2]) * d[2]) >> 12;
        EXPECT_NEAR(double(r[0]), 0.0, len / 500 + 1) << d[0] << "," << d[1] << "," << d[2];
        EXPECT_NEAR(double(r[1]), 0.0, len / 500 + 1) << d[0] << "," << d[1] << "," << d[2];
        EXPECT_NEAR(double(r[2]), len, len / 500 + 1) << d[0] << "," << d[1] << "," << d[2];
    }
}

TEST(ColijSetup, StampZeroIsNeverIssued)
{
    ResetScope reset;
    SCollisionLine l{};
    M3dColij_SetupLine(&l);
    EXPECT_EQ(l.Stamp, 1) << "0xFFFF wraps to 1";
    M3dColij_SetupLine(&l);
    EXPECT_EQ(l.Stamp, 2);
}

// Two level faces on one vertical segment: the nearer is the hit whatever the
// order of the items in the cell or of the faces in a model.
TEST_F(Colij, NearestLevelFaceWinsWhateverTheOrder)
{
    for (int variant = 0; variant < 4; variant++) {
        PsxFile f;
        const bool twoItems = variant < 2, reversed = variant % 2;
        Cells cells{{{}, {}}, {{}, {}}};
        if (twoItems) {
            f.models.push_back(CollisionModel({FloorSquare(0, 8)}));
            f.items.push_back({0, 0, 0, 0, 0});       // floor at y = 0
            f.items.push_back({0, 0, -10 * U, 0, 0}); // floor at y = -10
            cells[1][1] = reversed ? std::vector<std::uint32_t>{1, 0} : std::vector<std::uint32_t>{0, 1};
        } else {
            f.models.push_back(reversed ? CollisionModel({FloorSquare(-10, 8), FloorSquare(0, 8)})
                                        : CollisionModel({FloorSquare(0, 8), FloorSquare(-10, 8)}));
            f.items.push_back({0, 0, 0, 0, 0});
            cells[1][1] = {0};
        }
        f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 2, 2, cells));
        const int r = Load("near" + std::to_string(variant), f, 1);
        ASSERT_EQ(ZoneGrid.Loaded, 1);
        SCollisionLine l = Line({5 * U, -20 * U, 5 * U}, {5 * U, 20 * U, 5 * U});
        EXPECT_EQ(M3dZone_CollideLine(&l, 0), 0);
        ASSERT_NE(l.pHitItem, nullptr) << variant;
        EXPECT_EQ(l.pHitItem, &PSXRegions[r].pItems[twoItems ? 1 : 0]) << variant;
        EXPECT_EQ(l.NearestDist, 10) << variant;
        EXPECT_EQ(l.NearestFraction, 0x1000) << variant;
        EXPECT_EQ(l.HitPoint.vx, 5 * U);
        EXPECT_EQ(l.HitPoint.vy, -10 * U) << variant;
        EXPECT_EQ(l.HitNormal[0], 0);
        EXPECT_EQ(l.HitNormal[1], -4096);
        EXPECT_EQ(l.HitNormal[2], 0);
        // Straight up from below sees the back of both: nothing.
        SCollisionLine up = Line({5 * U, 20 * U, 5 * U}, {5 * U, -20 * U, 5 * U});
        M3dZone_CollideLine(&up, 0);
        EXPECT_EQ(up.pHitItem, nullptr) << variant;
        Spool_ClearAll();
        Spool_Init();
    }
}

TEST_F(Colij, PlaneTestNeedsMoreThanHalfAUnitThroughTheFace)
{
    ColFace face;
    face.c[0] = {-993, 250, -500, 0};
    face.c[1] = {993, -250, -500, 0};
    face.c[2] = {-993, 250, 500, 0};
    face.c[3] = {993, -250, 500, 0};
    face.n = {1000, 3972, 0, 0};
    PsxFile f;
    f.models.push_back(CollisionModel({face}));
    f.items.push_back({0, 0, 0, 0, 0});
    const int r = Load("plane", f, 0);
    CItem* items[2] = {&PSXRegions[r].pItems[0], nullptr};
    struct Case {
        const char* what;
        CVector end;
        bool hit;
    } cases[] = {
        {"end 2 units back", {-2 * U, 0, 0}, false},
        {"end 3 units back", {-3 * U, 0, 0}, true},
        {"along the plane", {0, 0, 3 * U}, false},
    };
    for (const Case& c : cases) {
        SCollisionLine l = Line({0, 0, 0}, c.end);
        M3dColij_LineCached(items, &l);
        EXPECT_EQ(l.pHitItem != nullptr, c.hit) << c.what;
        if (c.hit) {
            EXPECT_EQ(l.NearestFraction, 0) << c.what;
            EXPECT_EQ(l.NearestDist, 0) << c.what;
        }
    }
}

// A face at 45 degrees reaches along the line past its end, so the boxes
// overlap: only the end's side of the plane keeps a face beyond the end from
// being hit.
TEST_F(Colij, AFaceBeyondTheLinesEndIsNotHit)
{
    ColFace face = FloorSquare(0, 20); // sheared onto the plane y = x, facing -y
    for (PsxVertex& c : face.c)
        c.y = c.x;
    face.n = {2896, -2896, 0, 0};
    PsxFile f;
    f.models.push_back(CollisionModel({face}));
    f.items.push_back({0, 0, 0, 0, 0});
    const int r = Load("slope", f, 0);
    CItem* items[2] = {&PSXRegions[r].pItems[0], nullptr};
    SCollisionLine shortLine = Line({0, -20 * U, 0}, {0, -5 * U, 0});
    M3dColij_LineCached(items, &shortLine);
    EXPECT_EQ(shortLine.pHitItem, nullptr) << "the face crosses x = 0 five units past the end";
    SCollisionLine through = Line({0, -20 * U, 0}, {0, 5 * U, 0});
    M3dColij_LineCached(items, &through);
    EXPECT_EQ(through.pHitItem, items[0]);
    EXPECT_NEAR(through.HitPoint.vy, 0, 16); // rounding of the crossing fraction
}

// A trigger floor (y = 0) and a floor with both property bits 0 and 1 (y = -5);
// the second model has a plain face off to the side, or the loader would mark
// its item non-collidable.
PsxFile TriggerLevel(const Cells& cells)
{
    PsxFile f;
    ColFace trigger = FloorSquare(0, 30);
    trigger.usage = FU_TRIGGERZONE;
    ColFace both = FloorSquare(-5, 30);
    both.usage = FU_TRIGGERZONE | FU_NONCOLLIDABLE;
    f.models.push_back(CollisionModel({trigger}));
    f.models.push_back(CollisionModel({both, FloorSquare(20, 2, 35, 0)}));
    f.items.push_back({0, 0, 0, 0, 0});
    f.items.push_back({0, 0, 0, 0, 1});
    f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 2, 1, cells));
    return f;
}

TEST_F(Colij, TriggerFacesRunTheirCommandsAndSpareTheirEnvironment)
{
    Load("trig", TriggerLevel({{{0, 1}, {0, 1}}}), 1);
    // Without the request nothing is reported.
    EnviroReplaceSlot = 0;
    SCollisionLine quiet = Line({-10 * U, -20 * U, 0}, {10 * U, 20 * U, 0});
    M3dZone_CollideLine(&quiet, 0);
    EXPECT_TRUE(gTouched.empty());
    EXPECT_EQ(quiet.pHitItem, nullptr);
    // The slanted segment crosses both cells, which both list both items: each
    // item's command point runs once, and neither face is a hit.
    SCollisionLine l = Line({-10 * U, -20 * U, 0}, {10 * U, 20 * U, 0}, true);
    M3dZone_CollideLine(&l, 0);
    EXPECT_EQ(gTouched, (std::vector<uint32_t>{0x1000, 0x1001}));
    EXPECT_EQ(EnviroReplaceSlot, 1) << "the other slot than the trigger's own (0)";
    EXPECT_EQ(l.pHitItem, nullptr);
    EXPECT_EQ(l.NearestDist, INT_MAX);
}

TEST_F(Colij, ObjectTriggerInsideAnEnvironmentIsReported)
{
    const int env = Load("trigobj", TriggerLevel({{{}, {}}}), 1);
    EnviroReplaceSlot = 0;
    Body(env, 0, CVector(0, 0, 0));
    SCollisionLine l = Line({0, -20 * U, 0}, {0, 20 * U, 0}, true);
    M3dColij_TestList(EnvironmentalObjectList, &l);
    EXPECT_EQ(gTouched, (std::vector<uint32_t>{0x1000}));
    EXPECT_EQ(EnviroReplaceSlot, 1);
    EXPECT_EQ(l.pHitItem, nullptr);
}

// An object whose model lies in no environment: reported and skipped, never
// a slot of -1.
TEST_F(Colij, TriggerOutsideBothEnvironmentsIsReportedAndSkipped)
{
    PsxFile f = TriggerLevel({{{}, {}}});
    f.chunks.clear();
    const int plain = Load("trigpln", f, 0);
    EnviroReplaceSlot = 0;
    Body(plain, 0, CVector(0, 0, 0));
    SCollisionLine l = Line({0, -20 * U, 0}, {0, 20 * U, 0}, true);
    M3dColij_TestList(EnvironmentalObjectList, &l);
    EXPECT_TRUE(gTouched.empty());
    EXPECT_EQ(EnviroReplaceSlot, 0);
    EXPECT_NE(TestLog().find("Found a trigger\tzone not\tin\tthe environment"), std::string::npos);
}

TEST_F(Colij, CameraLinesSeeOnlyPropertyBitFourFaces)
{
    PsxFile f;
    ColFace seen = FloorSquare(0, 8);
    seen.usage = 0x10;
    f.models.push_back(CollisionModel({FloorSquare(-10, 8)})); // nearer, no bit 4
    f.models.push_back(CollisionModel({seen}));
    f.items.push_back({0, 0, 0, 0, 0});
    f.items.push_back({0, 0, 0, 0, 1});
    f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 1, 1, {{{0, 1}}}));
    const int r = Load("camera", f, 1);
    CItem* items = PSXRegions[r].pItems;
    SCollisionLine plain = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&plain, 0);
    EXPECT_EQ(plain.pHitItem, &items[0]);
    CollideCameraLine = 1;
    SCollisionLine camera = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&camera, 0);
    CollideCameraLine = 0;
    EXPECT_EQ(camera.pHitItem, &items[1]);
    EXPECT_EQ(camera.NearestDist, 20);
}

// Objects are tested before the cells: a level face farther along the
// segment must not replace a nearer object hit, while a nearer one does.
TEST_F(Colij, ZoneQueryKeepsTheNearestOfObjectsAndLevel)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 8)}));
    f.items.push_back({0, 0, 0, 0, 0});
    f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 1, 1, {{{0}}}));
    const int env = Load("mixed", f, 1);
    CBody* near = Body(env, 0, CVector(0, -10 * U, 0));
    SCollisionLine a = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&a, 1);
    EXPECT_EQ(a.pHitItem, near);
    EXPECT_EQ(a.NearestDist, 10);
    EXPECT_EQ(a.HitPoint.vy, -10 * U);

    near->mPos = CVector(0, 10 * U, 0); // now beyond the level floor
    SCollisionLine b = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&b, 1);
    EXPECT_EQ(b.pHitItem, &PSXRegions[env].pItems[0]);
    EXPECT_EQ(b.NearestDist, 20);
    EXPECT_EQ(b.HitPoint.vy, 0);
}

// Objects are tested in the line's frame with their rotation and scale.
TEST_F(Colij, RotatedAndScaledObjectsAreHitWhereTheyAre)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 8)}));
    f.items.push_back({0, 0, 0, 0, 0});
    const int r = Load("turned", f, 0);
    CBody* b = Body(r, 0, CVector(0, 0, 0));
    struct Case {
        const char* what;
        CSVector angles;
        CSVector scale;
        CVector start, end;
        int dist; // -1: no hit
    } cases[] = {
        {"plain, from above", {0, 0, 0}, {4096, 4096, 4096}, {2 * U, -20 * U, 0}, {2 * U, 20 * U, 0}, 20},
        {"plain, from below", {0, 0, 0}, {4096, 4096, 4096}, {2 * U, 20 * U, 0}, {2 * U, -20 * U, 0}, -1},
        {"turned over, from above", {2048, 0, 0}, {4096, 4096, 4096}, {2 * U, -20 * U, 0}, {2 * U, 20 * U, 0}, -1},
        {"turned over, from below", {2048, 0, 0}, {4096, 4096, 4096}, {2 * U, 20 * U, 0}, {2 * U, -20 * U, 0}, 20},
        {"turned over, slanting", {2048, 0, 0}, {4096, 4096, 4096}, {0, 20 * U, 20 * U}, {0, -20 * U, -20 * U}, 28},
        {"beyond its edge", {0, 0, 0}, {4096, 4096, 4096}, {12 * U, -20 * U, 0}, {12 * U, 20 * U, 0}, -1},
        {"scaled up over the line", {0, 0, 0}, {8192, 4096, 8192}, {12 * U, -20 * U, 0}, {12 * U, 20 * U, 0}, 20},
        {"yawed and scaled", {0, 1024, 0}, {8192, 4096, 4096}, {0, -20 * U, 12 * U}, {0, 20 * U, 12 * U}, 20},
    };
    for (const Case& c : cases) {
        b->mAngles = c.angles;
        b->mScale = c.scale;
        b->mFlags = (c.scale.vx != 4096 || c.scale.vz != 4096) ? ITEMFLAGS_SCALED : 0;
        SCollisionLine l = Line(c.start, c.end);
        M3dColij_TestList(EnvironmentalObjectList, &l);
        if (c.dist < 0) {
            EXPECT_EQ(l.pHitItem, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(l.pHitItem, b) << c.what;
        EXPECT_NEAR(l.NearestDist, c.dist, 1) << c.what;
        EXPECT_NEAR(l.HitPoint.vy, 0, U / 8) << c.what;
    }
}

// A triangle covers half its square: lines through the missing half pass,
// whether it is tested as an object or as level geometry.
TEST_F(Colij, TrianglesAreHitInsideTheirThreeCorners)
{
    ColFace tri = FloorSquare(0, 8);
    tri.triangle = true; // corners (-8, 8), (8, 8), (-8, -8) in x, z
    PsxFile f;
    f.models.push_back(CollisionModel({tri}));
    f.items.push_back({0, 0, 0, 0, 0});
    f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 1, 1, {{{0}}}));
    const int env = Load("tri", f, 1);
    CBody* body = Body(env, 0, CVector(0, -10 * U, 0));
    for (int inside = 0; inside < 2; inside++) {
        const int x = inside ? -4 : 4, z = inside ? 4 : -4;
        SCollisionLine level = Line({x * U, -5 * U, z * U}, {x * U, 20 * U, z * U});
        M3dZone_CollideLine(&level, 0);
        EXPECT_EQ(level.pHitItem, inside ? &PSXRegions[env].pItems[0] : nullptr) << inside;
        SCollisionLine object = Line({x * U, -20 * U, z * U}, {x * U, -5 * U, z * U});
        M3dColij_TestList(EnvironmentalObjectList, &object);
        EXPECT_EQ(object.pHitItem, inside ? body : nullptr) << inside;
    }
}

TEST_F(Colij, SegmentBesideTheGridTestsOnlyTheEnvironmentObjects)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 8)}));
    f.items.push_back({0, 0, 0, 0, 0});
    f.chunks.push_back(ZoneChunk(0, 0, 20 * U, 20 * U, 2, 2, {{{0}, {0}}, {{0}, {0}}}));
    const int env = Load("beside", f, 1);
    CBody* body = Body(env, 0, CVector(-50 * U, 0, 5 * U));
    SCollisionLine without = Line({-50 * U, -20 * U, 5 * U}, {-50 * U, 20 * U, 5 * U});
    M3dZone_CollideLine(&without, 0);
    EXPECT_EQ(without.pHitItem, nullptr);
    SCollisionLine with = Line({-50 * U, -20 * U, 5 * U}, {-50 * U, 20 * U, 5 * U});
    M3dZone_CollideLine(&with, 1);
    EXPECT_EQ(with.pHitItem, body);
    EXPECT_TRUE(Cached().empty()) << "no cell was tested";
    // A segment crossing the lines through two sides without entering tests no cell either.
    SCollisionLine corner = Line({-10 * U, -1 * U, 5 * U}, {5 * U, -1 * U, -10 * U});
    M3dZone_CollideLine(&corner, 0);
    EXPECT_TRUE(Cached().empty());
}

// Cells visited, in order, show as the order items enter the cache: a
// segment through a cell corner steps along x first.
TEST_F(Colij, WalkThroughACellCornerStepsAlongXFirst)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 30)}));
    for (int i = 0; i < 4; i++)
        f.items.push_back({0, 10 * U, 0, 10 * U, 0});
    // Cell (0, 0) lists item 0, (1, 0) item 1, (0, 1) item 2, (1, 1) item 3.
    f.chunks.push_back(ZoneChunk(0, 0, 20 * U, 20 * U, 2, 2, {{{0}, {1}}, {{2}, {3}}}));
    const int env = Load("corner", f, 1);
    CItem* items = PSXRegions[env].pItems;
    SCollisionLine l = Line({5 * U, -1 * U, 5 * U}, {15 * U, -1 * U, 15 * U});
    M3dZone_CollideLine(&l, 0);
    EXPECT_EQ(Cached(), (std::vector<CItem*>{&items[0], &items[1], &items[3]}));
    M3dColij_ResetCache();
    // Along x within one row: every column from the start's to the end's.
    SCollisionLine row = Line({2 * U, -1 * U, 15 * U}, {18 * U, -1 * U, 15 * U});
    M3dZone_CollideLine(&row, 0);
    EXPECT_EQ(Cached(), (std::vector<CItem*>{&items[2], &items[3]}));
    M3dColij_ResetCache();
    // No x extent: its own column, from the start's row to the end's, backwards here.
    SCollisionLine column = Line({15 * U, -1 * U, 18 * U}, {15 * U, -1 * U, 2 * U});
    M3dZone_CollideLine(&column, 0);
    EXPECT_EQ(Cached(), (std::vector<CItem*>{&items[3], &items[1]}));
    M3dColij_ResetCache();
    // A vertical segment on the maximum corner tests the last cell.
    SCollisionLine edge = Line({20 * U, -1 * U, 20 * U}, {20 * U, 1 * U, 20 * U});
    M3dZone_CollideLine(&edge, 0);
    EXPECT_EQ(Cached(), (std::vector<CItem*>{&items[3]}));
}

// Cell indexes from a grid whose cells are smaller than its count: the point
// case is refused, never read outside the grid.
TEST_F(Colij, PointOutsideTheCellsIsReportedNotRead)
{
    PsxFile f = MinimalPsx();
    f.chunks.push_back(
        ZoneChunk(0, 0, 7, 7, 4, 4, {{{0}, {0}, {0}, {0}}, {{}, {}, {}, {}}, {{}, {}, {}, {}}, {{}, {}, {}, {}}}));
    Load("tiny", f, 1);
    ASSERT_EQ(ZoneGrid.CellSize, 1);
    SCollisionLine l = Line({7, -U, 7}, {7, U, 7});
    M3dZone_CollideLine(&l, 0);
    EXPECT_NE(TestLog().find("Zone index out of range"), std::string::npos);
    EXPECT_TRUE(Cached().empty());
}

// The widest grid the loader takes: the last column is read from its own
// cells, and a column at the width is none.
TEST_F(Colij, AGridAtTheWidestReadsItsLastColumnAndNothingPast)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 30)}));
    Cells row(1);
    for (std::uint32_t x = 0; x < std::uint32_t(kZoneMaxCells); x++) {
        f.items.push_back({0, 10 * U, 0, 10 * U, 0});
        row[0].push_back({x});
    }
    f.chunks.push_back(ZoneChunk(0, 0, kZoneMaxCells * U, U, kZoneMaxCells, 1, row));
    const int env = Load("widest", f, 1);
    ASSERT_EQ(ZoneGrid.Width, kZoneMaxCells);
    CItem* items = PSXRegions[env].pItems;
    const int last = kZoneMaxCells - 1;
    EXPECT_EQ(M3dZone_CellCount(last, 0), 1);
    EXPECT_EQ(M3dZone_CellItem(last, 0, 0), &items[last]);
    EXPECT_EQ(M3dZone_CellCount(kZoneMaxCells, 0), 0);
    EXPECT_EQ(M3dZone_CellItem(kZoneMaxCells, 0, 0), nullptr);
    // A vertical segment on the grid's right edge tests the last column.
    SCollisionLine edge = Line({kZoneMaxCells * U, -1 * U, U / 2}, {kZoneMaxCells * U, 1 * U, U / 2});
    M3dZone_CollideLine(&edge, 0);
    EXPECT_EQ(Cached(), (std::vector<CItem*>{&items[last]}));
    M3dColij_ResetCache();
    // Along the row to the right edge: the last column is the last one tested.
    SCollisionLine along = Line({(last - 1) * U + U / 2, -1 * U, U / 2}, {kZoneMaxCells * U, -1 * U, U / 2});
    M3dZone_CollideLine(&along, 0);
    EXPECT_EQ(Cached(), (std::vector<CItem*>{&items[last - 1], &items[last]}));
}

TEST_F(Colij, TwentyFirstCachedItemEvictsTheOldest)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 8)}));
    std::vector<std::uint32_t> all;
    for (int i = 0; i < 21; i++) {
        f.items.push_back({0, (i * 20 - 200) * U, 0, 0, 0});
        all.push_back(std::uint32_t(i));
    }
    f.chunks.push_back(ZoneChunk(-400 * U, -400 * U, 400 * U, 400 * U, 1, 1, {{all}}));
    const int env = Load("many", f, 1);
    CItem* items = PSXRegions[env].pItems;
    SCollisionLine l = Line({-250 * U, 0, 0}, {250 * U, 0, 0});
    M3dZone_CollideLine(&l, 0);
    std::vector<CItem*> expect;
    for (int i = 1; i < 21; i++)
        expect.push_back(&items[i]);
    EXPECT_EQ(Cached(), expect);
    // A later query finds its faces in the cache and still hits.
    SCollisionLine down = Line({-200 * U, -5 * U, 0}, {-200 * U, 5 * U, 0});
    M3dZone_CollideLine(&down, 0);
    EXPECT_EQ(down.pHitItem, &items[0]);
    EXPECT_EQ(Cached().back(), &items[0]);
    EXPECT_EQ(Cached().front(), &items[2]);
}

TEST_F(Colij, ModelTooBigForTheFaceCacheIsTestedUncached)
{
    PsxFile f;
    PsxModel big = CollisionModel({FloorSquare(0, 8)});
    while (big.faces.size() < 501)
        big.faces.push_back(big.faces[0]);
    f.models.push_back(big);
    f.items.push_back({0, 0, 0, 0, 0});
    f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 1, 1, {{{0}}}));
    const int env = Load("big", f, 1);
    SCollisionLine l = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&l, 0);
    EXPECT_EQ(l.pHitItem, &PSXRegions[env].pItems[0]);
    EXPECT_NE(TestLog().find("can't fit 501 faces into face cache, only room for 500"), std::string::npos);
    EXPECT_TRUE(Cached().empty());
}

TEST_F(Colij, ClearingTheEnvironmentEmptiesTheCache)
{
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, 8)}));
    f.items.push_back({0, 0, 0, 0, 0});
    f.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 40 * U, 40 * U, 1, 1, {{{0}}}));
    const int env = Load("gone", f, 1);
    SCollisionLine l = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&l, 0);
    ASSERT_EQ(Cached().size(), 1u);
    ClearRegion(env, 1, 0);
    EXPECT_TRUE(Cached().empty());
    // A new environment (perhaps in the same memory) is read afresh.
    PsxFile g = f;
    g.models[0] = CollisionModel({FloorSquare(-10, 8)});
    const int next = Load("next", g, 1);
    SCollisionLine again = Line({0, -20 * U, 0}, {0, 20 * U, 0});
    M3dZone_CollideLine(&again, 0);
    EXPECT_EQ(again.pHitItem, &PSXRegions[next].pItems[0]);
    EXPECT_EQ(again.NearestDist, 10);
}

TEST_F(Colij, NearestObjectHitBySphere)
{
    auto body = [&](CVector pos, int radius) {
        CBody* b = new CBody();
        bodies.push_back(b);
        b->mPos = pos;
        b->mRMinor = int16_t(radius);
        return b;
    };
    CVector hit;
    CBody* centre = body(CVector(0, 0, 100 * U), 10);
    const CVector origin(0, 0, 0);
    EXPECT_EQ(M3dColij_NearestObjectHit(&origin, &origin, &hit, centre, nullptr, 4096), nullptr) << "from = to";

    // A sphere holding the start behind it, and another ahead on the segment.
    CBody* behind = body(CVector(0, 0, -5 * U), 10);
    CBody* ahead = body(CVector(0, 0, 30 * U), 10);
    behind->mNextItem = ahead;
    const CVector to(0, 0, 50 * U);
    EXPECT_EQ(M3dColij_NearestObjectHit(&origin, &to, &hit, behind, nullptr, 4096), behind);
    EXPECT_EQ(hit.vz, -5 * U);
    EXPECT_EQ(M3dColij_NearestObjectHit(&origin, &to, &hit, behind, behind, 4096), ahead) << "excluded";
    EXPECT_EQ(hit.vz, 30 * U);
    behind->mCBodyFlags |= CBODY_ZOMBIE;
    EXPECT_EQ(M3dColij_NearestObjectHit(&origin, &to, &hit, behind, nullptr, 4096), ahead) << "dead";

    // Its box overlaps the segment's, but its centre lies 21 units from the line.
    CBody* aside = body(CVector(40 * U, 0, 10 * U), 10);
    const CVector diag(50 * U, 0, 50 * U);
    EXPECT_EQ(M3dColij_NearestObjectHit(&origin, &diag, &hit, aside, nullptr, 4096), nullptr);

    // The longest segment: its squared length needs more than 31 bits.
    CBody* far = body(CVector(-20000 * U, -20000 * U, -20000 * U), 10);
    const CVector longEnd(-32768 * U, -32768 * U, -32768 * U);
    EXPECT_EQ(M3dColij_NearestObjectHit(&origin, &longEnd, &hit, far, nullptr, 4096), far);
    EXPECT_NEAR(hit.vx / U, -20000, 20) << "the direction keeps 12 bits";
}

} // namespace
