// The skater's changes to its loaded model and its reading of a level face.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/gte.h"
#include "world/objects/bit.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

#include "support/psxfile.h"
#include "support/skater_env.h"
#include "support/spool_env.h"
#include "world/services.h"

namespace {

using namespace fixture;

constexpr int kParts = MAX_RENDER_ITEMS;

// A skater model of 19 parts: model j has a vertex at (100, 7, -50) and one
// flagged 0x02 (a ghost, which the loader fills); its render slot j draws part j.
PsxFile SkaterModelFile()
{
    PsxFile f;
    for (int j = 0; j < kParts; j++) {
        PsxModel m;
        m.verts = {{100, 7, -50, 0}, {100, 7, -50, 0x02}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        m.normals = {{0, -4096, 0, 0}};
        m.faces = {Quad(0, 1, 2, 3)};
        f.models.push_back(m);
    }
    f.items.push_back({0, 0, 0, 0, 0});
    return f;
}

// A level of one item at the origin whose model holds a vertex-coloured
// triangle, a vertex-coloured quad of zero extent and a flat-coloured quad.
PsxFile LitLevel()
{
    PsxFile f;
    PsxModel m;
    m.verts = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 100, 0}, {50, 0, 50, 0}};
    m.normals = {{0, -4096, 0, 0}};
    PsxFace tri = Triangle(0, 1, 2);
    tri.flags |= 0x800;
    tri.colour = 0x020100; // colour-table entries 0, 1, 2 for vertices 0, 1, 2
    PsxFace point = Quad(3, 3, 3, 3);
    point.flags |= 0x800;
    point.colour = 0x00020100;
    m.faces = {tri, point};
    f.models.push_back(m);
    f.items.push_back({0, 0, 0, 0, 0});
    f.chunks.push_back(RgbsChunk({0x1E1E1E, 0x5A5A5A, 0x969696})); // brightness 30, 90, 150
    return f;
}

class SkaterModel : public SpoolTest {
protected:
    int Load(const std::string& name, const PsxFile& f)
    {
        dir.write("data/" + name + ".psx", BuildPsx(f).bytes);
        const int region = Spool_PSX(name.c_str(), 0, 0, 1);
        SpoolSync();
        return region;
    }
    void SetUp() override
    {
        SpoolTest::SetUp();
        SWorldServices h;
        h.skaterInfo = [](int, SPelkoSkaterInfo* out) {
            out->BoardParts[0] = 16;
            out->BoardParts[1] = 17;
            out->BoardParts[2] = 18;
            return true;
        };
        World_InstallServices(h);
        skater = new CPelko;
        skater->mUseAnimOrder = 1;
        for (int i = 0; i < kParts; i++)
            skater->mAnimOrder[i] = uint8_t(i);
    }
    void TearDown() override
    {
        delete skater;
        SpoolTest::TearDown();
    }
    SVertex* Verts(int region, int model) { return Model_Verts(Spool_Model(region, model)); }
    CPelko* skater = nullptr;
};

} // namespace

TEST_F(SkaterModel, ScaleByPartWeightLeavesTheBoardAndFlaggedVertices)
{
    const int region = Load("skater", SkaterModelFile());
    ASSERT_GE(region, 0);
    skater->mRegion = uint8_t(region);
    // The flagged (ghost) vertex holds what the loader put there.
    SVertex ghost[kParts];
    for (int j = 0; j < kParts; j++)
        ghost[j] = Verts(region, j)[1];
    skater->ScaleModel(150);
    // f = (1500 - 1000) x weight / 100 + 1000, on x and z only.
    const struct {
        int part, x, z;
    } cases[] = {{0, 150, -75},
                 {2, 110, -55},
                 {15, 105, -52},
                 {14, 150, -75},
                 // The board parts have no weight: they stay as loaded.
                 {16, 100, -50},
                 {17, 100, -50},
                 {18, 100, -50}};
    for (const auto& c : cases) {
        const SVertex* v = Verts(region, c.part);
        EXPECT_EQ(v[0].x, c.x) << "part " << c.part;
        EXPECT_EQ(v[0].y, 7);
        EXPECT_EQ(v[0].z, c.z) << "part " << c.part;
        EXPECT_EQ(v[1].x, ghost[c.part].x) << "flagged vertex of part " << c.part;
        EXPECT_EQ(v[1].z, ghost[c.part].z) << "flagged vertex of part " << c.part;
    }
}

TEST_F(SkaterModel, BoardOffsetMovesTheBoardPartsByTheDifference)
{
    const int region = Load("skater", SkaterModelFile());
    ASSERT_GE(region, 0);
    skater->mRegion = uint8_t(region);
    const int ghostZ = Verts(region, 16)[1].z;
    skater->SetBoardOffset(250);
    EXPECT_EQ(PSXRegions[region].BoardOffset, 250);
    EXPECT_EQ(Verts(region, 16)[0].z, 200);
    EXPECT_EQ(Verts(region, 18)[0].z, 200);
    EXPECT_EQ(Verts(region, 16)[1].z, ghostZ); // flagged
    EXPECT_EQ(Verts(region, 15)[0].z, -50);    // not a board part
    skater->SetBoardOffset(250);               // no change
    EXPECT_EQ(Verts(region, 17)[0].z, 200);
    skater->SetBoardOffset(0);
    EXPECT_EQ(Verts(region, 17)[0].z, -50);
}

TEST_F(SkaterModel, GroundLightingInterpolatesVertexColours)
{
    const int region = Load("lit", LitLevel());
    ASSERT_GE(region, 0);
    CItem* item = &PSXRegions[region].pItems[0];
    SModel* model = Spool_Model(region, 0);
    ASSERT_NE(model, nullptr);
    SFace* tri = Model_FirstFace(model);
    SFace* point = Face_Next(tri);
    GLevel = 0;

    // (25, 25): the line from the first vertex meets the far edge at (50, 50),
    // brightness 120 there; a quarter of the way is 75.
    skater->mBrightness = 150;
    skater->GroundLighting(tri, item, 25, 25);
    EXPECT_EQ(skater->mTargetBrightness, 150);
    EXPECT_EQ(skater->mBrightness, 150);
    skater->GroundLighting(tri, item, 0, 0);
    EXPECT_EQ(skater->mTargetBrightness, 60);

    // A face of zero extent never divides: the point takes the first vertex's
    // brightness (all corners here use entry 0).
    for (int x : {50, 60, -300}) {
        skater->GroundLighting(point, item, x, 70);
        EXPECT_EQ(skater->mTargetBrightness, 60) << x;
    }
}

TEST_F(SkaterModel, GroundLightingTurnsTheFaceAsItsItemIsTurned)
{
    const int region = Load("lit", LitLevel());
    ASSERT_GE(region, 0);
    CItem* item = &PSXRegions[region].pItems[0];
    SFace* tri = Model_FirstFace(Spool_Model(region, 0));
    GLevel = 0;
    // A quarter turn about y carries the corner (0, 100), brightness 150, to
    // (100, 0), where the unturned face has its corner of brightness 90.
    skater->GroundLighting(tri, item, 100, 0);
    EXPECT_EQ(skater->mTargetBrightness, 180);
    item->mAngles.vy = 1024;
    skater->GroundLighting(tri, item, 100, 0);
    // Whole-unit edge intersection: within a step of the corner's 150.
    EXPECT_NEAR(skater->mTargetBrightness, 300, 4);
}

namespace {

// The skater over the fixture floor (y = 0, 400 units each way).
class SkaterOnFloor : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        skater = new CPelko;
    }
    void TearDown() override
    {
        delete skater;
        SkaterTest::TearDown();
    }
    CPelko* skater = nullptr;
};

} // namespace

TEST_F(SkaterOnFloor, ShadowLiesOnTheFloorBelowAndFadesWithHeight)
{
    GNumberOfPlayers = 1;
    skater->mPos = CVector(10 << 12, -100 << 12, 20 << 12);
    skater->UpdateShadowPosition();
    EXPECT_EQ(skater->mShadowLights, 1);
    EXPECT_EQ(skater->mShadowPos.vx, 10 << 12);
    EXPECT_NEAR(skater->mShadowPos.vy, 0, 4096);
    EXPECT_EQ(skater->mShadowPos.vz, 20 << 12);
    EXPECT_EQ(skater->mShadowNormal.vy, -4096);
    const auto* rgb = static_cast<const CVECTOR*>(skater->mpShadowRGB);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->r, ((4300 - 100) << 7) / 4000);
    EXPECT_EQ(rgb->g, rgb->r);

    // On a rail or over nothing the projected shadow goes off.
    skater->mPhysicsState = PHYSICS_ON_RAIL;
    skater->UpdateShadowPosition();
    EXPECT_EQ(skater->mShadowLights, 0);
    skater->mPhysicsState = PHYSICS_ON_GROUND;
    skater->mPos = CVector(1000 << 12, -100 << 12, 0);
    skater->UpdateShadowPosition();
    EXPECT_EQ(skater->mShadowLights, 0);

    // Two players: the blob shadow takes the place, the projected one stays as it is.
    GNumberOfPlayers = 2;
    skater->mPos = CVector(-30 << 12, -50 << 12, 0);
    skater->UpdateShadowPosition();
    EXPECT_EQ(skater->mShadowLights, 0);
    EXPECT_EQ(skater->mShadowPos.vx, -30 << 12);
    EXPECT_NEAR(skater->mShadowPos.vy, 0, 4096);
}

TEST_F(SkaterOnFloor, DisplayMatrixTurnsAboutAPivotAboveTheFeetAndIsRestored)
{
    skater->mPos = CVector(5 << 12, -10 << 12, 7 << 12);
    const MATRIX before = skater->mMatrix;
    skater->mDisplayRot[2] = 1024; // a quarter turn about z
    skater->UpdateMatrix();
    // The pivot, 70 units along the skater's up from the feet, stays in place.
    const CVector pivot(skater->mPos.vx + skater->mMatrix.m[0][1] * 70, skater->mPos.vy + skater->mMatrix.m[1][1] * 70,
                        skater->mPos.vz + skater->mMatrix.m[2][1] * 70);
    EXPECT_EQ(pivot, CVector(5 << 12, -80 << 12, 7 << 12));
    EXPECT_NE(skater->mPos, CVector(5 << 12, -10 << 12, 7 << 12));
    skater->RestoreMatrix();
    EXPECT_EQ(skater->mPos, CVector(5 << 12, -10 << 12, 7 << 12));
    EXPECT_EQ(std::memcmp(&skater->mMatrix, &before, sizeof(MATRIX)), 0);
    EXPECT_EQ(skater->mUp, CVector(0, -4096, 0));
}

TEST_F(SkaterOnFloor, WaterSoundFlagAndRipples)
{
    GNumberOfPlayers = 1;
    CurrentWaterLevel = 100 << 12;
    skater->mPos = CVector(0, 70 << 12, 0); // feet 30 units above the surface
    skater->DoWaterEffects();
    EXPECT_FALSE(skater->mFlags & ITEMFLAGS_INWATER);
    const int bits = BitCount;
    skater->mPos.vy = 80 << 12; // 20 units above: in the water
    GFrameCount = 1;
    skater->DoWaterEffects();
    EXPECT_TRUE(skater->mFlags & ITEMFLAGS_INWATER);
    EXPECT_EQ(BitCount, bits); // ripples every fourth frame only
    GFrameCount = 4;
    skater->DoWaterEffects();
    EXPECT_EQ(BitCount, bits + 1);
    skater->mPos.vy = 0;
    skater->DoWaterEffects();
    EXPECT_FALSE(skater->mFlags & ITEMFLAGS_INWATER);
    // No water effects in a two-player game.
    GNumberOfPlayers = 2;
    skater->mPos.vy = 200 << 12;
    skater->DoWaterEffects();
    EXPECT_FALSE(skater->mFlags & ITEMFLAGS_INWATER);
}

TEST_F(SkaterOnFloor, BloodSplatStopsAt200LiveBits)
{
    SWorldServices h;
    h.bloodOn = [] { return true; };
    World_InstallServices(h);
    skater->mPos = CVector(0, -60 << 12, 0);
    skater->mVel = CVector(3 << 12, 0, 0);
    std::vector<CBit*> filler;
    while (BitCount < 199)
        filler.push_back(new CPixel);
    skater->StartBloodSplat(0, 50);
    EXPECT_EQ(BitCount, 199); // only asked for
    skater->UpdateBloodSplat();
    EXPECT_EQ(BitCount, 200);
    EXPECT_EQ(skater->mSplatPending, 0);
    auto* spark = static_cast<CSpark*>(PixelList);
    EXPECT_NEAR(spark->mFloorY, -4 << 12, 4096); // 4 units above the floor it found
    skater->StartBloodSplat(1, 50);
    skater->UpdateBloodSplat();
    EXPECT_EQ(BitCount, 200);
    for (CBit* b : filler)
        delete b;
    // The blood option off: the request goes and nothing is made.
    World_InstallServices({});
    skater->StartBloodSplat(0, 50);
    skater->UpdateBloodSplat();
    EXPECT_EQ(skater->mSplatPending, 0);
    EXPECT_EQ(BitCount, 1);
}
