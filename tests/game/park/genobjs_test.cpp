#include "game/park/genobjs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/park/faceremoval.h"
#include "game/park/levelgen.h"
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

// ---------------------------------------------------------------------------
// Hidden faces, the model writer and shading, on the fixture theme.

namespace {

constexpr int kLow = 39;  // riser one level, 1x1
constexpr int kTall = 90; // riser two levels, 1x1

class ParkGeometryTest : public ParkTest {
protected:
    // A plain 1x1 piece with boundary faces.
    int Cube()
    {
        for (int id = 0; id < gen->SourceCount; id++) {
            const SSourceModel& s = gen->Sources[id];
            if (s.Model && s.Width == 1 && s.Depth == 1 && !(s.Flags & 0x3f) && !EditorPieces_IsFillerPiece(id))
                return id;
        }
        return -1;
    }
    int PieceWithFlag(int flag)
    {
        for (int id = 0; id < gen->SourceCount; id++)
            if (gen->Sources[id].Model && (gen->Sources[id].Flags & flag) && !EditorPieces_IsFillerPiece(id))
                return id;
        return -1;
    }
    // One removal pass as a generation runs it.
    void RemovalPass()
    {
        gen->PurgeRemovedModels();
        gen->FindNeighbours();
        FaceRemoval_AllocPoints();
        for (EditorOutModel* m = gen->Placed; m; m = m->Next)
            GenObjs_RemoveHiddenFaces(m);
        FaceRemoval_FreePoints();
        for (EditorOutModel* m = gen->Placed; m; m = m->Next)
            m->State = 0;
    }
    // Visibility of the face records in order: faces at low x, high x, low z, high z.
    static std::vector<int> Visible(const EditorOutModel* m)
    {
        std::vector<int> v;
        for (const SFaceRecord* r = m->FaceRecords; r; r = r->Next)
            v.push_back(r->Visible);
        return v;
    }
    static std::vector<int> Areas(const EditorOutModel* m)
    {
        std::vector<int> v;
        for (const SFaceRecord* r = m->FaceRecords; r; r = r->Next)
            v.push_back(r->Area);
        return v;
    }
    EditorOutModel* At(int x, int z, int level = 0) { return gen->OutModelMap[z][x].Level[level]; }
    std::vector<uint8_t> WriteOf(EditorOutModel* m, bool forPlay)
    {
        std::vector<uint8_t> out(size_t(GenObjs_MeasureModel(m, forPlay)));
        EXPECT_EQ(GenObjs_WriteModel(m, out.data(), forPlay), int(out.size()));
        return out;
    }
};

} // namespace

TEST_F(ParkGeometryTest, TouchingWallsAreHiddenByTheirOverlap)
{
    struct Case {
        const char* name;
        int left, right;       // pieces at (4, 4) and (5, 4); -1 the plain cube
        int dx, dz;            // where the second stands relative to the first
        std::vector<int> a, b; // visibility after the pass
    };
    Start(0, 0);
    const int cube = Cube();
    ASSERT_GE(cube, 0);
    const std::vector<Case> cases = {
        {"cubes side by side in x", cube, cube, 1, 0, {1, 0, 1, 1}, {0, 1, 1, 1}},
        {"cubes side by side in z", cube, cube, 0, 1, {1, 1, 0, 1}, {1, 1, 1, 0}},
        {"diagonal cubes", cube, cube, 1, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"a low wall beside a tall one", kLow, kTall, 1, 0, {1, 0, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen->FreeModels();
        gen->InitMap(true);
        ASSERT_TRUE(gen->PlacePiece(4, 4, 0, 0, c.left));
        ASSERT_TRUE(gen->PlacePiece(4 + c.dx, 4 + c.dz, 0, 0, c.right));
        RemovalPass();
        EXPECT_EQ(Visible(At(4, 4)), c.a);
        EXPECT_EQ(Visible(At(4 + c.dx, 4 + c.dz)), c.b);
    }
    // The tall wall keeps what the low one does not cover (the last case).
    EXPECT_EQ(Areas(At(5, 4))[0], 340 * 340 - 340 * 170);
}

TEST_F(ParkGeometryTest, PlacingComparesNewPairsAndRemovingComparesAllAgain)
{
    Start(0, 0);
    ASSERT_TRUE(gen->PlacePiece(4, 4, 0, 0, kLow));
    ASSERT_TRUE(gen->PlacePiece(5, 4, 0, 0, kTall));
    RemovalPass();
    const std::vector<int> tallAreas = Areas(At(5, 4));
    // A third piece beside the tall one: the low/tall pair is not compared
    // again, so the tall wall's low-x face keeps its area.
    ASSERT_TRUE(gen->PlacePiece(6, 4, 0, 0, kLow));
    RemovalPass();
    EXPECT_EQ(Areas(At(5, 4))[0], tallAreas[0]);
    EXPECT_EQ(Visible(At(5, 4)), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Visible(At(6, 4))[0], 0);
    // Removing the first and placing it again: the tall one compares every
    // face again from its full areas, so it loses the overlap once, not twice.
    int minLevel = 0;
    ASSERT_TRUE(gen->RemovePiece(4, 4, &minLevel, true));
    RemovalPass();
    EXPECT_EQ(Areas(At(5, 4))[0], kFaceAreaUnknown);
    ASSERT_TRUE(gen->PlacePiece(4, 4, 0, 0, kLow));
    RemovalPass();
    EXPECT_EQ(Areas(At(5, 4))[0], tallAreas[0]);
    EXPECT_EQ(Visible(At(5, 4)), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Visible(At(4, 4))[1], 0);
}

TEST_F(ParkGeometryTest, SmallFacesAreHiddenByTheirFirstFacingComparison)
{
    Start(0, 0);
    const int cube = Cube();
    ASSERT_TRUE(gen->PlacePiece(4, 4, 0, 0, cube));
    ASSERT_TRUE(gen->PlacePiece(5, 4, 0, 0, cube));
    EditorOutModel* a = At(4, 4);
    EditorOutModel* b = At(5, 4);
    // The facing faces with areas already small, and no overlap: planes apart.
    SFaceRecord* fa = a->FaceRecords->Next; // high x
    SFaceRecord* fb = b->FaceRecords;       // low x
    FaceRemoval_AllocPoints();
    fa->Area = 300;
    fb->Area = 301;
    b->Pos[0] += 2; // planes two units apart never cover
    GenObjs_CompareFaces(a, b, fa, fb, 0);
    EXPECT_EQ(fa->Visible, 0);
    EXPECT_EQ(fb->Visible, 1);
    EXPECT_EQ(fb->Area, 301);
    FaceRemoval_FreePoints();
}

TEST_F(ParkGeometryTest, ShadeTablesFollowContrastAndFalloff)
{
    Start(0, 0);
    const SGenObjsState& g = gGenObjs;
    ASSERT_NE(g.FalloffTable, nullptr);
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(g.FalloffTable[i], i / 4) << i;
    EXPECT_EQ(g.ContrastTable[0], 76);
    EXPECT_EQ(g.ContrastTable[255], 178);
    for (int i = 1; i < 256; i++)
        ASSERT_GE(g.ContrastTable[i], g.ContrastTable[i - 1]);
    EXPECT_EQ(g.LightCount, 1);
    EXPECT_EQ(g.LightX[0], 0);
    EXPECT_EQ(g.LightZ[0], 0);
}

TEST_F(ParkGeometryTest, WrittenModelsAreTurnedShadedAndFlagged)
{
    Start(0, 0);
    const int cube = Cube();
    // A cube at cell (8, 8) has a corner on the light at the park's centre.
    ASSERT_TRUE(gen->PlacePiece(8, 8, 0, 2, kLow));
    ASSERT_TRUE(gen->PlacePiece(9, 8, 0, 0, kTall));
    RemovalPass();
    EditorOutModel* m = At(8, 8);
    std::vector<uint8_t> editor = WriteOf(m, false);
    auto* w = reinterpret_cast<SModel*>(editor.data());
    // Rotation 2 mirrors the box in x and z; y is kept.
    int16_t mn[3], mx[3], smn[3], smx[3];
    Model_GetBox(w, mn, mx);
    Model_GetBox(m->Source->Model, smn, smx);
    EXPECT_EQ(mn[0], -smx[0]);
    EXPECT_EQ(mx[0], -smn[0]);
    EXPECT_EQ(mn[2], -smx[2]);
    EXPECT_EQ(mx[2], -smn[2]);
    EXPECT_EQ(mn[1], smn[1]);
    EXPECT_EQ(mx[1], smx[1]);
    const SVertex* sv = Model_Verts(m->Source->Model);
    for (int i = 0; i < w->NumVerts; i++) {
        EXPECT_EQ(Model_Verts(w)[i].x, -sv[i].x);
        EXPECT_EQ(Model_Verts(w)[i].y, sv[i].y);
    }
    // Every face shaded; the corner at the light reads the brightest entry.
    EXPECT_EQ(w->NumFaces, m->Source->Model->NumFaces);
    bool lit = false;
    SFace* f = Model_FirstFace(w);
    for (int k = 0; k < w->NumFaces; k++, f = Face_Next(f)) {
        EXPECT_TRUE(Face_Flags(f) & 0x800);
        for (int c = 0; c < 4; c++) {
            const SVertex& v = Model_Verts(w)[f->Vert[c]];
            if (m->Pos[0] + v.x == 0 && m->Pos[2] + v.z == 0) {
                EXPECT_EQ(reinterpret_cast<uint8_t*>(f)[8 + c], 178);
                lit = true;
            }
        }
    }
    EXPECT_TRUE(lit);
    // Its hidden face: opaque in the editor, absent for play.
    const std::vector<uint8_t> play = WriteOf(m, true);
    EXPECT_EQ(reinterpret_cast<const SModel*>(play.data())->NumFaces, w->NumFaces - 1);
    EXPECT_LT(play.size(), editor.size());
    // Far from every light: the darkest entry.
    ASSERT_GE(cube, 0);
    ASSERT_TRUE(gen->PlacePiece(0, 0, 0, 0, cube));
    EditorOutModel* far = At(0, 0);
    far->Pos[0] = 20000;
    std::vector<uint8_t> dark = WriteOf(far, false);
    SFace* df = Model_FirstFace(reinterpret_cast<SModel*>(dark.data()));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(df)[8], 76);
}

TEST_F(ParkGeometryTest, MarkersAndPoolsGetTheirModelFlags)
{
    Start(0, 0);
    struct Case {
        int piece;
        uint16_t flag;
    };
    const Case cases[] = {{gEditorPieces.StartPiece[0], 0x20}, {PieceWithFlag(PIECE_POOL), 0x200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        ASSERT_GE(c.piece, 0);
        gen->FreeModels();
        ASSERT_TRUE(gen->PlacePiece(2, 2, 0, 0, c.piece));
        std::vector<uint8_t> out = WriteOf(gen->Placed, true);
        EXPECT_TRUE(reinterpret_cast<SModel*>(out.data())->Flags & c.flag);
    }
}

TEST_F(ParkGeometryTest, EditorSwitchesMarkHiddenFacesCoveredFloorsAndPools)
{
    Start(0, 0);
    const int cube = Cube();
    const int covers = [&] {
        for (int id = 0; id < gen->SourceCount; id++) {
            const SSourceModel& s = gen->Sources[id];
            if (s.Model && (s.Flags & PIECE_COVERSFLOOR) && !(s.Flags & PIECE_RISER) && s.Width == 1 && s.Depth == 1)
                return id;
        }
        return -1;
    }();
    ASSERT_GE(covers, 0);
    ASSERT_TRUE(Place(cube, 4, 4));
    ASSERT_TRUE(Place(cube, 5, 4));
    ASSERT_TRUE(Place(kLow, 9, 9));
    ASSERT_TRUE(Place(covers, 9, 9));
    RemovalPass();
    std::vector<std::vector<uint8_t>> written;
    for (EditorOutModel* m = gen->Placed; m; m = m->Next)
        written.push_back(WriteOf(m, false));
    // The left cube marks the face it hides on the right one, and unmarks it.
    EditorOutModel* right = At(5, 4);
    auto hiddenFlags = [&] { return Face_Flags(Model_FirstFace(right->Written)) & 0x80; };
    gen->MarkFacingFaces(At(4, 4), true);
    EXPECT_EQ(hiddenFlags(), 0x80u);
    gen->MarkFacingFaces(At(4, 4), false);
    EXPECT_EQ(hiddenFlags(), 0u);
    // The covered floor block on level 1 is not drawn in the editor.
    gen->BuildFloorTab();
    gen->CreateFloorModels();
    EditorOutModel* floor = gen->FloorModelMap[9][9].Level[1];
    ASSERT_NE(floor, nullptr);
    const std::vector<uint8_t> block = WriteOf(floor, false);
    gen->MarkCoveredFloors();
    EXPECT_EQ(floor->Written->Flags & 0x22, 0x22);
    gen->SetCoveredFloorFlags(At(9, 9, 1), true);
    EXPECT_EQ(floor->Written->Flags & 0x22, 0);
    // Pool transparency moves the faces' transparency between the two bits.
    SSourceModel& s = gen->Sources[cube];
    SFace* f = Model_FirstFace(s.Model);
    f->FlagsLength |= 0x80;
    GenObjs_SetPoolTransparency(&s, true);
    EXPECT_EQ(Face_Flags(f) & 0xC0, 0x40u);
    GenObjs_SetPoolTransparency(&s, false);
    EXPECT_EQ(Face_Flags(f) & 0xC0, 0x80u);
}
