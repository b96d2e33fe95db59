#include "game/park/genobjs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logfile.h"
#include "support/park_env.h"
#include "world/spool.h"

using namespace fixture;

namespace {

class GenObjsTest : public ParkTest {
protected:
    // Loads `models` as a level file and prepares model i as piece `ids[i]`.
    std::vector<SSourceModel> Prepare(const std::vector<PsxModel>& models, const std::vector<int>& ids)
    {
        PsxFile f;
        f.models = models;
        f.items.push_back({});
        dir.write("data/models.psx", BuildPsx(f).bytes);
        const int region = Spool_PSX("models", 0, 0, 0);
        SpoolSync();
        EXPECT_GE(region, 0);
        std::vector<SSourceModel> out(models.size());
        for (size_t i = 0; i < models.size(); i++)
            EXPECT_TRUE(GenObjs_PrepareSourceModel(&out[i], Spool_Model(region, int(i)), ids[i]));
        return out;
    }
    void TearDown() override
    {
        for (SSourceModel& s : sources)
            s.FreeRails();
        GenObjs_FreeFaceBlocks();
        ParkTest::TearDown();
    }
    std::vector<SSourceModel> sources;
};

TEST_F(GenObjsTest, FootprintCountsCellsUpToFourUnitsShort)
{
    struct Case {
        int w, h, d, piece;
        int width, height, depth, realHCell;
    };
    const Case cases[] = {
        {676, 170, 340, 3, 1, 1, 1, 1},  // 340 + 336: one cell
        {677, 170, 340, 3, 2, 1, 1, 1},  // one unit more: two
        {340, 170, 1017, 3, 1, 1, 3, 1}, // 3 x 340 - 3
        {340, 170, 1016, 3, 1, 1, 2, 1}, // 3 x 340 - 4: two
        {100, 60, 100, 110, 1, 1, 1, 1}, // narrower than a cell still covers one
        {340, 340, 340, 3, 1, 1, 1, 2},  // not a riser: height 1, the real height kept
        {340, 340, 340, 90, 1, 2, 1, 2}, // a riser counts its levels
        {340, 336, 340, 90, 1, 1, 1, 2}, // 170 + 166 is one level, two reached
        {340, 337, 340, 90, 1, 2, 1, 2},
    };
    std::vector<PsxModel> models;
    std::vector<int> ids;
    for (const Case& c : cases) {
        models.push_back(ParkBoxUnits(c.w, c.h, c.d));
        ids.push_back(c.piece);
    }
    sources = Prepare(models, ids);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " x " + std::to_string(c.d));
        const SSourceModel& s = sources[i];
        EXPECT_EQ(s.Width, c.width);
        EXPECT_EQ(s.Height, c.height);
        EXPECT_EQ(s.Depth, c.depth);
        EXPECT_EQ(s.RealHCell, c.realHCell);
        EXPECT_EQ(s.PieceId, c.piece);
        EXPECT_EQ(s.Edge[0], c.w / 2);
        EXPECT_EQ(s.Edge[1], c.w - c.w / 2);
        EXPECT_EQ(s.Edge[2], c.d - c.d / 2);
        EXPECT_EQ(s.Edge[3], c.d / 2);
        EXPECT_EQ(s.Bottom, 0);
        EXPECT_NE(s.Rails, nullptr);
    }
}

TEST_F(GenObjsTest, BoundaryFacesAreTheUprightFacesInTheirPlanes)
{
    PsxModel m;
    m.verts = {
        {0, 0, 0, 0},   {0, -100, 0, 0},    {0, 0, 200, 0},    {0, -100, 200, 0}, // x = 0
        {50, 0, 10, 0}, {150, 0, 10, 0},    {50, -80, 11, 0},                     // z = 10 (within 1)
        {0, 0, 0, 0},   {100, 0, 0, 0},     {0, 0, 100, 0},    {100, 0, 100, 0},  // horizontal
        {0, 0, 0, 0},   {100, -100, 50, 0}, {0, -100, 100, 0},                    // slanted
        {5, 0, 5, 0},   {5, -50, 5, 0},     {5, -90, 5, 0},                       // a vertical line
    };
    m.normals = {{0, -4096, 0, 0}};
    PsxFace triangle = Quad(4, 5, 6, 6); // the fourth vertex repeats the third
    m.faces = {Quad(0, 1, 2, 3), triangle, Quad(7, 8, 9, 10), Quad(11, 12, 13, 13), Quad(14, 15, 16, 16)};
    m.box[0] = 0;
    m.box[1] = 150;
    m.box[2] = -100;
    m.box[3] = 0;
    m.box[4] = 0;
    m.box[5] = 200;
    sources = Prepare({m}, {3});
    std::vector<const ModelFace*> faces;
    for (const ModelFace* f = sources[0].Faces; f; f = f->Next)
        faces.push_back(f);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(sources[0].FaceCount(), 3);

    // The quad in x = 0: (u, y, depth) = (z, y, x), points 2 and 3 swapped.
    // c = (0 - 0)(200 + 100) - (-100 - 0)(200 - 0) > 0: the facing bit is set.
    const ModelFace& quad = *faces[0];
    EXPECT_EQ(quad.Kind, 2);
    EXPECT_EQ(quad.PointCount, 4);
    const SFacePoint quadPoints[4] = {{0, 0, 0}, {0, -100, 0}, {200, -100, 0}, {200, 0, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(quad.Points[i].U, quadPoints[i].U) << i;
        EXPECT_EQ(quad.Points[i].Y, quadPoints[i].Y) << i;
        EXPECT_EQ(quad.Points[i].Depth, quadPoints[i].Depth) << i;
    }

    // The triangle in z = 10: (x, y, -z); c = (150 - 50)(-80 - 0) - 0 < 0 turns
    // u and depth over, and the kind keeps only the plane bit.
    const ModelFace& tri = *faces[1];
    EXPECT_EQ(tri.Kind, 1);
    EXPECT_EQ(tri.PointCount, 3);
    EXPECT_EQ(tri.Points[0].U, -50);
    EXPECT_EQ(tri.Points[1].U, -150);
    EXPECT_EQ(tri.Points[2].U, -50);
    EXPECT_EQ(tri.Points[2].Y, -80);
    EXPECT_EQ(tri.Points[0].Depth, 10);
    EXPECT_EQ(tri.Points[2].Depth, 11);

    // A line lies in both planes: taken as constant x.
    EXPECT_EQ(faces[2]->Kind & 1, 0);
    EXPECT_EQ(faces[2]->PointCount, 3);
    const uint8_t* file = reinterpret_cast<const uint8_t*>(sources[0].Model);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(faces[2]->SourceFace) > file, true);
}

TEST_F(GenObjsTest, AModelAsLargeAsTheCoordinatesAllowStaysInRange)
{
    PsxModel m;
    m.verts = {{0, -32768, -32768, 0}, {0, 32767, -32768, 0}, {0, -32768, 32767, 0}, {0, 32767, 32767, 0}};
    m.normals = {{0, -4096, 0, 0}};
    m.faces = {Quad(0, 1, 2, 3)};
    m.box[0] = 0;
    m.box[1] = 0;
    m.box[2] = -32768;
    m.box[3] = 32767;
    m.box[4] = -32768;
    m.box[5] = 32767;
    sources = Prepare({m}, {3});
    const SSourceModel& s = sources[0];
    EXPECT_EQ(s.Width, 1);
    EXPECT_EQ(s.Depth, 60); // wider than any park: never placed
    EXPECT_EQ(s.Height, 1);
    EXPECT_EQ(s.RealHCell, 127);
    // The winding product passes 32 bits: negative, so u and depth turn over.
    ASSERT_NE(s.Faces, nullptr);
    EXPECT_EQ(s.Faces->Kind, 0);
    EXPECT_EQ(s.Faces->Points[2].U, -32767);
    EXPECT_EQ(s.Faces->Points[2].Y, 32767);
}

TEST_F(GenObjsTest, ObjectsAndFillersHaveNoFaceRecords)
{
    Start();
    ASSERT_TRUE(gen->ThemeLoaded());
    for (int id : {23, 25, 41, 49, 50, 142, 27, 138}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(gen->Sources[id].Faces, nullptr);
        EditorOutModel* m = new EditorOutModel(&gen->Sources[id]);
        EXPECT_EQ(m->FaceRecords, nullptr);
        EXPECT_EQ(m->Filler, EditorPieces_IsFillerPiece(id) ? 1 : 0);
        delete m;
    }
    EXPECT_EQ(gen->Sources[3].FaceCount(), 4);
    EXPECT_EQ(GenObjs_FreeFaceCount(), kFaceRecords - kFaceRecordReserve);
}

TEST_F(GenObjsTest, AnInstanceTakesOneRecordPerFaceInOrder)
{
    Start();
    SSourceModel& ramp = gen->Sources[3];
    EditorOutModel* m = new EditorOutModel(&ramp);
    EXPECT_EQ(m->State, 1);
    EXPECT_EQ(m->NumFaces, 5);
    EXPECT_EQ(m->NumVerts, 8);
    const ModelFace* f = ramp.Faces;
    for (SFaceRecord* r = m->FaceRecords; r; r = r->Next, f = f->Next) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(r->Face, f);
        EXPECT_EQ(r->Area, kFaceAreaUnknown);
        EXPECT_EQ(r->Visible, 1);
        EXPECT_EQ(r->Direction, 255);
        r->Visible = 0;
        r->Area = 12;
    }
    EXPECT_EQ(f, nullptr);
    m->ResetFaces();
    for (SFaceRecord* r = m->FaceRecords; r; r = r->Next)
        EXPECT_TRUE(r->Visible == 1 && r->Area == kFaceAreaUnknown);
    EXPECT_EQ(gGenObjs.FacesUsed, 4);
    delete m;
    EXPECT_EQ(gGenObjs.FacesUsed, 0);
}

TEST_F(GenObjsTest, ANonRiserInstanceIsOneLevelHighAndKeepsItsRealHeight)
{
    PsxFile theme = ParkThemeFile();
    theme.models[110] = ParkBox(1, 3, 1); // a tall bench
    WriteParkTheme(dir, 1, 1, theme);
    Start(0, 1, false);
    ASSERT_TRUE(Place(110, 4, 4));
    const EditorOutModel* m = gen->OutModelMap[4][4].Level[0];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Height, 1);
    EXPECT_EQ(m->RealHCell, 3);
    EXPECT_EQ(gen->OutModelMap[4][4].Level[1], nullptr);
}

TEST_F(GenObjsTest, ThePoolsRefuseOnceFull)
{
    // The face-record buffer: a record at a time until none is free.
    GenObjs_InitFaceRecords();
    for (int i = 0; i < kFaceRecords; i++)
        ASSERT_NE(GenObjs_NewFaceRecord(), nullptr) << i;
    EXPECT_EQ(GenObjs_FreeFaceCount(), 0);
    EXPECT_EQ(GenObjs_NewFaceRecord(), nullptr);
    EXPECT_NE(TestLog().find("out of faces"), std::string::npos);
    // A freed record is found again from the cursor.
    gGenObjs.FaceBuffer[7].Area = kFaceAreaFree;
    gGenObjs.FacesUsed--;
    EXPECT_EQ(GenObjs_NewFaceRecord(), &gGenObjs.FaceBuffer[7]);
    GenObjs_FreeFaceRecords();
    EXPECT_EQ(GenObjs_NewFaceRecord(), nullptr);
    EXPECT_NE(TestLog().find("buffer for faces doesn't exist"), std::string::npos);

    // The ModelFace blocks: 100 of 100 faces, then none.
    for (int i = 0; i < kModelFaceBlocks * kModelFacesPerBlock; i++)
        ASSERT_NE(GenObjs_NewModelFace(), nullptr) << i;
    EXPECT_EQ(GenObjs_NewModelFace(), nullptr);
    EXPECT_NE(TestLog().find("out of ModelFace blocks"), std::string::npos);
}

TEST_F(GenObjsTest, AThemeWithTooManyBoundaryFacesIsNotLoaded)
{
    // 167 models of 120 upright faces: the pieces that have boundary faces
    // bring more than the 10000 the blocks hold.
    PsxFile theme = ParkThemeFile();
    for (PsxModel& m : theme.models)
        m.faces.resize(120, m.faces[0]);
    WriteParkTheme(dir, 1, 1, theme);
    Start(0, 1, false);
    EXPECT_FALSE(gen->ThemeLoaded());
    EXPECT_NE(TestLog().find("more boundary faces than the park can hold"), std::string::npos);
    EXPECT_FALSE(Place(3, 2, 2));
}

} // namespace
