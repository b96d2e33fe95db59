/*
 * Tests for the ZKSTUB culling, box ordering, line collision and matrix scaling routines, run on
 * small models instead of game data. The fixture builds a model file in memory, writes it to the
 * test directory and loads it through the spooler, so the routines work on items and models laid
 * out by the real loader. Tests then set flags, positions, angles or scales directly on the loaded
 * items, call one routine, and read back the flag, stamp or hit record it leaves. The face tests
 * skip the broad phase and hand over vertices already expressed in the line's frame.
 */
#include "world/zkstub.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/gte.h"
#include "world/objects/ob.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "world/m3dcolij.h"
#include "render/m3ddefs.h"
#include "world/spool.h"
#include "support/world_units.h"

using namespace fixture;

namespace {

class Zkstub : public SpoolTest {
protected:
    // Loads a plain model file and returns its items.
    CItem* LoadItems(const std::string& name, const PsxFile& f)
    {
        // The file has to be on disk before Spool_PSX is asked for it by name, and SpoolSync has
        // to run before the region's item pointer is read.
        dir.write("data/" + name + ".psx", BuildPsx(f).bytes);
        region = Spool_PSX(name.c_str(), 0, 0, 1);
        SpoolSync();
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed load is
        // recorded here and reported as nullptr. Callers stop on that with ASSERT_NE before
        // touching an item.
        EXPECT_GE(region, 0);
        return region >= 0 ? PSXRegions[region].pItems : nullptr;
    }
    // Region of the latest load, kept so that a test can also reach the models in it; -1 until
    // something is loaded.
    int region = -1;
    SCamera cam{};
};

// One item at the origin whose model has a sphere of radius 5 units.
PsxFile SphereFile(int items)
{
    PsxFile f;
    // The floor square gives the model its box for the line tests, while the radius set next is
    // what the culling cases depend on.
    PsxModel m = CollisionModel({FloorSquare(0, 2)});
    m.radius = 5 * U;
    f.models.push_back(m);
    for (int i = 0; i < items; i++)
        f.items.push_back({0, 0, 0, 0, 0});
    return f;
}

TEST_F(Zkstub, CullMarksHiddenAndOutOfViewItems)
{
    CItem* items = LoadItems("cull", SphereFile(1));
    ASSERT_NE(items, nullptr);
    pCurrentCamera = &cam;
    // Far plane at 8000 along +z, near plane 10 units out; the side planes let everything through.
    ZKSTUB_CullView.Normal[0][2] = -4096;
    ZKSTUB_CullView.Far = 8000;
    ZKSTUB_CullView.Normal[1][2] = 4096;
    // Worked limits for the radius of 5: at z = 5 the near plane gives 5 - 10 = -5, exactly minus
    // the radius, so the item stays; z = 4 gives -6 and it is culled. At the far plane 8000 - 8005
    // = -5 stays and 8000 - 8006 = -6 is culled.
    ZKSTUB_CullView.Near = -10;
    CItem& it = items[0];
    // z is in whole units and is multiplied by U when the item is placed.
    struct Case {
        const char* what;
        uint16_t flags;
        int hideMask;
        int z;
        bool culled;
    } cases[] = {
        {"in view", 0, 0, 100, false},
        {"invisible in view", ITEMFLAGS_INVISIBLE, 0, 100, true},
        {"hide mask bit", ITEMFLAGS_INACTIVE, ITEMFLAGS_INACTIVE, 100, true},
        {"40000 behind", 0, 0, -40000, true},
        {"40000 behind, ignoring the far plane", ITEMFLAGS_IGNOREDPQ, 0, -40000, true},
        {"40000 in front", 0, 0, 40000, true},
        {"40000 in front, ignoring the far plane", ITEMFLAGS_IGNOREDPQ, 0, 40000, false},
        {"sphere touching the near plane (v = -r)", 0, 0, 5, false},
        {"sphere just beyond the near plane", 0, 0, 4, true},
        {"sphere touching the far plane", 0, 0, 8005, false},
        {"sphere just beyond the far plane", 0, 0, 8006, true},
    };
    for (const Case& c : cases) {
        // Each case starts with the cull bit opposite to the expected result, so a routine that
        // left the flag alone would fail every row.
        it.mFlags = uint16_t(c.flags | ITEMFLAGS_CULL * (c.culled ? 0 : 1)); // the bit is always rewritten
        it.mPos = CVector(0, 0, c.z * U);
        ZKSTUB_CullItemList(&it, c.hideMask);
        EXPECT_EQ((it.mFlags & ITEMFLAGS_CULL) != 0, c.culled) << c.what;
    }
}

TEST_F(Zkstub, CullWalksTheWholeChain)
{
    CItem* items = LoadItems("chain", SphereFile(3));
    ASSERT_NE(items, nullptr);
    pCurrentCamera = &cam;
    items[0].mNextItem = &items[1];
    items[1].mNextItem = &items[2];
    items[2].mNextItem = nullptr;
    // The middle item is culled by its flag and the last by its position, so the walk has to carry
    // on past a culled item to mark the third.
    items[1].mFlags = ITEMFLAGS_INVISIBLE;
    items[2].mPos = CVector(40000 * U, 0, 0);
    ZKSTUB_CullItemList(&items[0], 0);
    EXPECT_FALSE(items[0].mFlags & ITEMFLAGS_CULL);
    EXPECT_TRUE(items[1].mFlags & ITEMFLAGS_CULL);
    EXPECT_TRUE(items[2].mFlags & ITEMFLAGS_CULL) << "x outside the range";
}

TEST(ZkstubBox, OrderBoxSwapsReversedAxesAndTogglesTheirBits)
{
    int lo[3] = {5, 1, 9}, hi[3] = {2, 3, 0}, flags = 0;
    // x (5 > 2) and z (9 > 0) are reversed, y (1 < 3) is not. Swapping axis 0 toggles bit 1 and
    // axis 2 toggles bit 4, giving 5.
    ZKSTUB_OrderBox(lo, hi, &flags);
    EXPECT_EQ(std::vector<int>(lo, lo + 3), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(std::vector<int>(hi, hi + 3), (std::vector<int>{5, 3, 9}));
    EXPECT_EQ(flags, 5);
    ZKSTUB_OrderBox(lo, hi, &flags);
    EXPECT_EQ(flags, 5) << "an ordered box toggles nothing";
}

// The broad phase over an item chain: which items it stamps as out of reach.
TEST_F(Zkstub, LineBroadPhaseStampsItemsTheLineCannotReach)
{
    // Model box: +-2 units around the item (the floor square), plus the 2-unit margin.
    CItem* items = LoadItems("broad", SphereFile(1));
    ASSERT_NE(items, nullptr);
    CItem& it = items[0];
    // stamped means ruled out: the item's mInquiry then equals the query's stamp. An item the line
    // may still hit keeps its old value.
    struct Case {
        const char* what;
        CVector start, end;
        int itemX, itemY;
        uint16_t flags;
        bool stamped;
    } cases[] = {
        {"through the box", {-20 * U, 0, 0}, {20 * U, 0, 0}, 0, 0, 0, false},
        {"beside it within the margin", {-20 * U, 2 * U, 0}, {20 * U, 2 * U, 0}, 0, 0, 0, false},
        {"beside it beyond the margin", {-20 * U, 3 * U, 0}, {20 * U, 3 * U, 0}, 0, 0, 0, true},
        {"box wholly outside the line's box", {-20 * U, 0, 0}, {-10 * U, 0, 0}, 0, 0, 0, true},
        // A line running up in x and down in y passes (10, 10) far away; the box
        // diagonal from its low to its high corner would run through it.
        {"near the other diagonal", {-10 * U, 10 * U, 0}, {10 * U, -10 * U, 0}, 10, 10, 0, true},
        {"on the line's own diagonal", {-10 * U, 10 * U, 0}, {10 * U, -10 * U, 0}, 10, -10, 0, false},
        {"switched off", {-20 * U, 0, 0}, {20 * U, 0, 0}, 0, 0, ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2, true},
        {"non-collidable", {-20 * U, 0, 0}, {20 * U, 0, 0}, 0, 0, ITEMFLAGS_NONCOLLIDABLE, true},
        {"hidden in one view only", {-20 * U, 0, 0}, {20 * U, 0, 0}, 0, 0, ITEMFLAGS_INACTIVE, false},
    };
    uint16_t stamp = 100;
    for (const Case& c : cases) {
        SCollisionLine line{};
        line.Start = c.start;
        line.End = c.end;
        it.mPos = CVector(c.itemX * U, c.itemY * U, 0);
        it.mFlags = c.flags;
        it.mInquiry = 0;
        // A new stamp for each case, never equal to the 0 put in mInquiry, so a match can only
        // come from the call under test.
        ++stamp;
        ZKSTUB_LineCheckItemList(&it, 0, &line, stamp);
        EXPECT_EQ(it.mInquiry == stamp, c.stamped) << c.what << " (chain)";
        // Cleared again because the chain call may have stamped the item, which would hide what
        // the array call does.
        it.mInquiry = 0;
        // The array form takes item pointers ended by a null and must reach the same verdict as
        // the chain form.
        CItem* array[2] = {&it, nullptr};
        ZKSTUB_LineCheckCachedItems(array, 0, &line, stamp);
        EXPECT_EQ(it.mInquiry == stamp, c.stamped) << c.what << " (array)";
    }
}

TEST_F(Zkstub, LineBroadPhaseTestsEveryItemAgainstTheLinesOwnBoxAndSkipsStampedOnes)
{
    CItem* items = LoadItems("broad2", SphereFile(3));
    ASSERT_NE(items, nullptr);
    items[0].mNextItem = &items[1];
    items[1].mNextItem = &items[2];
    items[0].mPos = CVector(100 * U, 0, 0); // out of reach
    items[1].mPos = CVector(0, 0, 0);       // on the line
    items[2].mPos = CVector(0, 0, 0);       // already dealt with by this query
    items[2].mInquiry = 7;
    // A rotated item is tested with the segment taken into its own frame.
    items[1].mAngles = CSVector(0, 1024, 0);
    SCollisionLine line{};
    line.Start = CVector(-20 * U, 0, 0);
    line.End = CVector(20 * U, 0, 0);
    ZKSTUB_LineCheckItemList(&items[0], 0, &line, 7);
    EXPECT_EQ(items[0].mInquiry, 7);
    EXPECT_NE(items[1].mInquiry, 7) << "not ruled out by the item before it";
    EXPECT_EQ(items[2].mInquiry, 7);
}

// Faces tested in the line's frame: here the frame is the world's (a line along +z).
class ZkstubFaces : public Zkstub {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since loading models later relies on the fixture it
        // prepares.
        Zkstub::SetUp();
        MATRIX id{};
        id.m[0][0] = id.m[1][1] = id.m[2][2] = 4096;
        // With the identity loaded as the colour matrix, face normals keep their world directions
        // in the line's frame.
        gte_SetColorMatrix(&id);
        line.Start = CVector(0, 0, 0);
        line.End = CVector(0, 0, 20 * U);
        // Length is in whole units, like the vertices passed to Run, while Start and End are
        // scaled by U.
        line.Length = 20;
        // Starting from INT_MAX lets any crossing count as nearer, and HitModel -1 makes a hit on
        // model 0 visible.
        line.NearestDist = INT_MAX;
        line.HitModel = -1;
    }
    SModel* Model(const ColFace& face)
    {
        PsxFile f;
        f.models.push_back(CollisionModel({face}));
        f.items.push_back({});
        // The counter gives each model its own file name, so a second call in one test does not
        // reuse an earlier file.
        item = LoadItems("faces" + std::to_string(++files), f);
        return item ? Spool_Model(region, 0) : nullptr;
    }
    void Run(SModel* m, std::vector<SLineVertex> v)
    {
        // Fills in the outcodes the face check expects, replacing whatever the caller passed. The
        // line is x = y = 0 with z from 0 to Length, and a vertex exactly on a limit gets no bit
        // for it. For example (-5, 5, 8) gets XNEG and YPOS, and z = 20 is still inside.
        for (SLineVertex& x : v) {
            uint16_t code = 0;
            code |= x.x < 0 ? LINEOUT_XNEG : x.x > 0 ? LINEOUT_XPOS : 0;
            code |= x.y < 0 ? LINEOUT_YNEG : x.y > 0 ? LINEOUT_YPOS : 0;
            code |= x.z < 0 ? LINEOUT_ZNEG : x.z > line.Length ? LINEOUT_ZFAR : 0;
            x.outcode = code;
        }
        ZKSTUB_LineCheckFaces(m, v.data(), &line, item);
    }
    SCollisionLine line{};
    CItem* item = nullptr;
    int files = 0;
};

TEST_F(ZkstubFaces, FaceCrossedAtDistanceZeroBecomesTheHit)
{
    ColFace face;
    face.n = {0, 0, -4096, 0};
    SModel* m = Model(face);
    ASSERT_NE(m, nullptr);
    // The corners surround the line's start and share no outcode bit, so the crossing lies at z =
    // 0, the very beginning of the line.
    Run(m, {{-5, -5, 0, 0}, {5, -5, 0, 0}, {-5, 5, 0, 0}, {5, 5, 0, 0}});
    EXPECT_EQ(line.pHitItem, item);
    EXPECT_EQ(line.NearestDist, 0);
    EXPECT_EQ(line.HitModel, 0);
    EXPECT_EQ(line.HitPoint.vz, 0);
    EXPECT_EQ(LastHitNormal[2], -4096);
}

TEST_F(ZkstubFaces, FaceHalfWayGivesItsDistanceAndHitPoint)
{
    ColFace face;
    face.n = {0, 0, -4096, 0};
    SModel* m = Model(face);
    ASSERT_NE(m, nullptr);
    Run(m, {{-5, -5, 8, 0}, {5, -5, 8, 0}, {-5, 5, 8, 0}, {5, 5, 8, 0}});
    EXPECT_EQ(line.NearestDist, 8);
    // 8 / 20 of 4096 is 1638.4, which has no exact 12-bit value, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(line.HitPoint.vz, 8 * U, 20) << "the fraction of the line keeps 12 bits";
    // Seen from behind (its normal along the line), the same face is no hit.
    SCollisionLine fresh = line;
    // The first hit is wiped so that its distance of 8 cannot be the reason the second run finds
    // nothing.
    fresh.NearestDist = INT_MAX;
    fresh.pHitItem = nullptr;
    line = fresh;
    // The normal is flipped in the loaded model itself, leaving the vertices and their outcodes as
    // they were; only the facing differs between the two runs.
    SVertex* n = Model_Normals(m);
    n[0].z = 4096;
    Run(m, {{-5, -5, 8, 0}, {5, -5, 8, 0}, {-5, 5, 8, 0}, {5, 5, 8, 0}});
    EXPECT_EQ(line.pHitItem, nullptr);
}

TEST_F(ZkstubFaces, FaceBesideTheLineIsSkippedBeforeTheEdgeTests)
{
    ColFace face;
    face.n = {0, 0, -4096, 0};
    SModel* m = Model(face);
    ASSERT_NE(m, nullptr);
    // All four corners have x > 0 and so share XPOS: the face lies wholly to one side of the line,
    // although its normal and depth match the face that was hit.
    Run(m, {{1, -5, 8, 0}, {9, -5, 8, 0}, {1, 5, 8, 0}, {9, 5, 8, 0}});
    EXPECT_EQ(line.pHitItem, nullptr);
}

// A face lying along the line has a zero denominator: skipped, not divided by.
TEST_F(ZkstubFaces, FaceAlongTheLineIsSkipped)
{
    ColFace face;
    face.n = {4096, 0, 0, 0};
    SModel* m = Model(face);
    ASSERT_NE(m, nullptr);
    // These corners share no outcode bit, so the outcodes alone cannot reject the face. Its normal
    // is along x and the line along z, which makes their dot product 0.
    Run(m, {{0, -5, 0, 0}, {0, 5, 0, 0}, {0, -5, 10, 0}, {0, 5, 10, 0}});
    EXPECT_EQ(line.pHitItem, nullptr);
    EXPECT_EQ(line.NearestDist, INT_MAX);
}

TEST_F(Zkstub, ScaleMatrixByItemScalesEachColumn)
{
    CItem* items = LoadItems("scale", SphereFile(1));
    ASSERT_NE(items, nullptr);
    // 4096 is a scale of one, so the columns are halved, kept and doubled.
    items[0].mScale = CSVector(2048, 4096, 8192);
    MATRIX m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m.m[i][j] = int16_t(1000 * (i + 1) + j);
    MATRIX before = m;
    ZKSTUB_ScaleMatrixByItem(&items[0], &m);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m.m[i][0], before.m[i][0] / 2);
        EXPECT_EQ(m.m[i][1], before.m[i][1]);
        EXPECT_EQ(m.m[i][2], before.m[i][2] * 2);
    }
}

} // namespace
