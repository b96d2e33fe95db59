// The end-to-end level's surfaces as the skater's line tests find them: where
// each lies, which way it faces and the face properties the riding steps read.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/globals.h"
#include "world/skater/physics.h"
#include "support/endtoend.h"
#include "support/skater_env.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "support/world_units.h"

namespace {

class EndToEndLevelSurfaces : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        ASSERT_GE(LoadSkaterLevel(dir, "SkMar_T", fixture::EndToEndLevel()), 0);
    }
};

// One probe: a line between two points (whole units), what it should hit (the
// hit's coordinate along the line's moving axis) and how the face reads.
struct LevelProbe {
    const char* surface;
    int from[3], to[3];
    int at;        // whole units along the axis the line runs on
    int normal[3]; // expected within 40 (4096 = 1.0)
    // As the skater reads them; `drawn` is bit 0x80 of the face's first word,
    // which the level load leaves on drawn faces: on a vert face, a solid one.
    int vert, notWall, wallridable, drawn, terrain;
};

TEST_F(EndToEndLevelSurfaces, EachSurfaceIsFoundFacingTheLaneWithItsFaceProperties)
{
    const fixture::EndToEndWall& w = fixture::kEndToEndWallrideWall;
    const EndToEndGrind& g = kEndToEndGrind;
    const int wallZ = (w.z0 + w.z1) / 2;
    const LevelProbe probes[] = {
        {"floor", {0, -100, 0}, {0, 100, 0}, 0, {0, -4096, 0}, 0, 1, 1, 0x80, 0},
        {"wallridable wall", {0, -100, wallZ}, {-200, -100, wallZ}, w.x, {4096, 0, 0}, 0, 0, 1, 0x80, 0},
        {"hard wall", {0, -50, 400}, {300, -50, 400}, 150, {-4096, 0, 0}, 0, 0, 0, 0x80, 0},
        {"kerb top", {-200, -100, 350}, {-200, 100, 350}, -15, {0, -4096, 0}, 0, 1, 1, 0x80, 0},
        {"kerb side", {0, -8, 350}, {-300, -8, 350}, -150, {4096, 0, 0}, 0, 1, 1, 0x80, 0},
        {"crest top", {-530, -100, 600}, {-530, 100, 600}, -50, {0, -4096, 0}, 0, 1, 1, 0x80, 0},
        // 50 degrees: its normal and the top's differ by more than 43.
        {"crest drop", {-590, -100, 600}, {-590, 100, 600}, -14, {-3138, -2633, 0}, 0, 1, 1, 0x80, 0},
        {"slope", {-500, -200, 850}, {-500, 100, 850}, -50, {1295, -3886, 0}, 0, 1, 1, 0x80, 0},
        {"terrain 3", {-200, -100, 600}, {-200, 100, 600}, -2, {0, -4096, 0}, 0, 1, 1, 0x80, 3},
        {"terrain 5", {-200, -100, 750}, {-200, 100, 750}, -2, {0, -4096, 0}, 0, 1, 1, 0x80, 5},
        {"terrain 6", {-200, -100, 900}, {-200, 100, 900}, -2, {0, -4096, 0}, 0, 1, 1, 0x80, 6},
        // A drawn vert face: a solid one.
        {"solid vert", {430, -200, 375}, {430, 100, 375}, -30, {-2896, -2896, 0}, 0x40, 1, 1, 0x80, 0},
        {"quarter pipe", {480, -200, 800}, {480, 100, 800}, -26, {-2288, -3398, 0}, 0, 1, 1, 0x80, 0},
        // Hidden: a plain vert face, and above it the invisible upward plane.
        {"quarter pipe top", {545, -300, 800}, {545, 100, 800}, -124, {-4022, -776, 0}, 0x40, 1, 1, 0, 0},
        {"upward plane", {400, -300, 800}, {700, -300, 800}, 550, {-4096, 0, 0}, 0x40, 1, 1, 0, 0},
        // The top of the bench under the grind run's rail, at the rail's height.
        {"grind bench",
         {g.railX0 + 50, -100, g.railZ},
         {g.railX0 + 50, 100, g.railZ},
         -g.railHeight,
         {0, -4096, 0},
         0,
         1,
         1,
         0x80,
         0},
    };
    for (const LevelProbe& p : probes) {
        SCOPED_TRACE(p.surface);
        SCollisionLine l{};
        l.Start = CVector(p.from[0] * U, p.from[1] * U, p.from[2] * U);
        l.End = CVector(p.to[0] * U, p.to[1] * U, p.to[2] * U);
        M3dColij_SetupLine(&l);
        M3dZone_CollideLine(&l, 1);
        ASSERT_NE(l.pHitItem, nullptr);
        const int axis = p.from[0] != p.to[0] ? 0 : p.from[1] != p.to[1] ? 1 : 2;
        const int hit[3] = {l.HitPoint.vx, l.HitPoint.vy, l.HitPoint.vz};
        EXPECT_NEAR(hit[axis], p.at * U, 2 * U);
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(l.HitNormal[a], p.normal[a], 40) << "normal " << a;
        FaceIsVert = FaceNotWall = FaceWallridable = FaceSolidVert = FaceTerrain = -1;
        Physics_ReadFaceFlags(&l);
        EXPECT_EQ(FaceIsVert, p.vert);
        EXPECT_EQ(FaceNotWall, p.notWall);
        EXPECT_EQ(FaceWallridable, p.wallridable);
        EXPECT_EQ(FaceSolidVert, p.drawn);
        EXPECT_EQ(FaceTerrain, p.terrain);
    }
}

} // namespace
