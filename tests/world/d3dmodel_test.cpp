// The model path on loaded fixture models: one face worked out by hand, the
// near-plane clip, ordering-table buckets, face selection, shadow and mirror
// modes, seams of hierarchical models, and models beyond the tables.
#include "world/d3dmodel.h"
#include "pc/d3dpoly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/logfile.h"
#include "support/model_env.h"

using namespace fixture;

namespace {

// A quad model with the four corners at the given depths (whole units), 20 units
// across, facing the camera.
PsxModel DepthQuad(std::int16_t z0, std::int16_t z1, std::int16_t z2, std::int16_t z3, std::uint16_t flags = 0x0800,
                   std::uint32_t colour = 0x03020100)
{
    const PsxVertex c[4] = {{-10, -10, z0, 0}, {10, -10, z1, 0}, {-10, 10, z2, 0}, {10, 10, z3, 0}};
    return RenderQuadModel(c, flags, colour, {0, 0, -4096, 0});
}

class ModelPath : public ModelTest {
protected:
    // Draws model `index` of the region as a plain item at `pos` through the model path.
    void Draw(int region, int index, const int pos[3], int flags = 0)
    {
        M3d_ObjectMatrix = camera.ProjViewMatrix;
        for (int a = 0; a < 3; a++)
            M3d_ObjectOffset[a] = pos[a];
        pColourTable = reinterpret_cast<uint32_t*>(PSXRegions[region].pRGBs);
        pColourTableCount = Spool_RGBCount(region);
        D3DMODEL_Render(Spool_Model(region, index), flags);
    }
    static uint32_t Colour(const DXPOLY* p, int k) { return p->texture ? p->v.textured[k].rgba : p->v.plain[k].rgba; }
    static float Depth(const DXPOLY* p, int k) { return p->texture ? p->v.textured[k].z : p->v.plain[k].z; }
};

TEST_F(ModelPath, OneFaceWorkedOutByHand)
{
    // Camera at the origin looking along +z; a 20-unit grey square 100 units ahead.
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080));
    f.items.push_back(ItemAt(0, 0, 100, 0));
    const int region = Load("anchor", f);
    ASSERT_GE(region, 0);
    BeginView();
    // H = (320 << 12) / ((3413 << 12) / 4096) = 384; centre (320, 240).
    EXPECT_EQ(viewport.ProjDistance, 384);
    EXPECT_EQ(viewport.CentreX, 320);
    EXPECT_EQ(viewport.CentreY, 240);
    CItem& item = PSXRegions[region].pItems[0];
    M3d_Render(&item);
    auto polys = Polys();
    ASSERT_EQ(polys.size(), 1u);
    // Depth 100: bucket (100 >> 2) + 1.
    EXPECT_EQ(polys[0].first, 26);
    const DXPOLY* p = polys[0].second;
    EXPECT_EQ(p->tag.code, 0xB0);
    EXPECT_EQ(p->texture, 0u);
    ASSERT_EQ(p->count, 4);
    // Model corners 0, 1, 3, 2: x = 320 + 384 x X / 100, y = 240 + 384 x Y / 100.
    const float expect[4][2] = {{281.6f, 201.6f}, {358.4f, 201.6f}, {358.4f, 278.4f}, {281.6f, 278.4f}};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(p->v.plain[k].x, expect[k][0], 1e-3) << k;
        EXPECT_NEAR(p->v.plain[k].y, expect[k][1], 1e-3) << k;
        EXPECT_NEAR(p->v.plain[k].z, 10.0f / 100.0f, 1e-6) << "near / Z";
        EXPECT_NEAR(p->v.plain[k].rhw, 3.84f, 1e-5) << "H / Z";
        EXPECT_EQ(p->v.plain[k].rgba, 0xFF808080u);
    }
    EndView();
    // Colour 128 shows at 161 on every channel: 20 of 31 and 40 of 63.
    const uint16_t inside = Shown(320, 240);
    EXPECT_EQ(inside >> 11, 161 >> 3);
    EXPECT_EQ((inside >> 5) & 63, 161 >> 2);
    EXPECT_EQ(inside & 31, 161 >> 3);
    EXPECT_EQ(Shown(283, 203), inside);
    EXPECT_EQ(Shown(357, 277), inside);
    EXPECT_EQ(Shown(279, 240), 0);
    EXPECT_EQ(Shown(360, 240), 0);
    EXPECT_EQ(Shown(320, 199), 0);
    EXPECT_EQ(Shown(320, 280), 0);
}

TEST_F(ModelPath, TextureCoordinatesRunFromZeroToOneOverWidthLessOne)
{
    PsxFile f = RenderFixtureLevel();
    const int region = Load("level", f);
    ASSERT_GE(region, 0);
    BeginView();
    const int pos[3] = {0, 0, 200};
    Draw(region, 2, pos);
    auto polys = Polys();
    ASSERT_EQ(polys.size(), 1u);
    const DXPOLY* p = polys[0].second;
    ASSERT_NE(p->texture, 0u);
    // uv bytes of corners 0, 1, 3, 2 are (0, 0), (15, 0), (15, 15), (0, 15) on a 16-texel texture.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(p->v.textured[k].u, uv[k][0]) << k;
        EXPECT_FLOAT_EQ(p->v.textured[k].v, uv[k][1]) << k;
    }
}

TEST_F(ModelPath, NearPlaneClip)
{
    // Corner colours from the colour table: corners 0 and 1 black, 2 and 3 grey 200.
    PsxFile f;
    f.chunks.push_back(RgbsChunk({0x000000, 0x000000, 0xC8C8C8, 0xC8C8C8}));
    struct Case {
        const char* what;
        std::int16_t z[4];
        int count; // 0: nothing drawn
    } cases[] = {
        {"wholly in front", {50, 50, 50, 50}, 4},
        {"wholly behind the near plane", {5, 5, 5, 5}, 0},
        {"wholly behind the eye", {-40, -40, -40, -40}, 0},
        {"top edge behind", {-10, -10, 50, 50}, 4},
        // Planes tilted along the diagonal.
        {"one corner behind", {0, 30, 30, 60}, 5},
        {"three corners behind", {-20, 5, 5, 30}, 3},
    };
    for (const Case& c : cases)
        f.models.push_back(DepthQuad(c.z[0], c.z[1], c.z[2], c.z[3]));
    const int region = Load("clip", f);
    ASSERT_GE(region, 0);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        BeginView();
        const int pos[3] = {0, 0, 0};
        char* before = PolyBufferNext;
        Draw(region, int(i), pos);
        auto polys = Polys();
        if (cases[i].count == 0) {
            EXPECT_TRUE(polys.empty());
            EXPECT_EQ(PolyBufferNext, before) << "the record is given back";
            continue;
        }
        ASSERT_EQ(polys.size(), 1u);
        const DXPOLY* p = polys[0].second;
        ASSERT_EQ(p->count, cases[i].count);
        for (int k = 0; k < p->count; k++) {
            EXPECT_LE(Depth(p, k), 1.0f + 1e-6f) << "nothing nearer than the near plane";
            const uint32_t col = Colour(p, k);
            EXPECT_EQ(col >> 24, 0xFFu);
            EXPECT_EQ(col >> 16 & 0xFF, col & 0xFF) << "grey stays grey";
        }
    }
    // The top edge behind: the crossings lie a third of the way from -10 to 50,
    // at the near plane, with a third of the colour.
    BeginView();
    const int pos[3] = {0, 0, 0};
    Draw(region, 3, pos);
    auto polys = Polys();
    ASSERT_EQ(polys.size(), 1u);
    const DXPOLY* p = polys[0].second;
    int crossings = 0;
    for (int k = 0; k < p->count; k++)
        if (std::abs(Depth(p, k) - 1.0f) < 1e-6f) {
            crossings++;
            EXPECT_EQ(Colour(p, k), 0xFF424242u) << "200 / 3, truncated";
            // Y = -10 + 20 / 3 at Z = 10: sy = 240 + 384 x Y / 10.
            EXPECT_NEAR(p->v.plain[k].y, 240.0f + 38.4f * (-10.0f + 20.0f / 3.0f), 1e-2);
        }
    EXPECT_EQ(crossings, 2);
}

// The screen runs from 0 to 639 and 0 to 479: a face whose nearest corner
// lies on x = 640 or y = 480 is off the screen, one on x = 0 or y = 0 is on it.
TEST_F(ModelPath, TheScreensRightAndBottomEdgesAreOffIt)
{
    struct Case {
        const char* what;
        std::int16_t x, y; // the face's top-left corner; it is 20 units square
        bool drawn;
    } cases[] = {
        {"left side on x = 640", 320, -10, false}, {"left side on x = 639", 319, -10, true},
        {"right side on x = 0", -340, -10, true},  {"top on y = 480", -10, 240, false},
        {"top on y = 479", -10, 239, true},        {"bottom on y = 0", -10, -260, true},
    };
    PsxFile f;
    for (const Case& c : cases) {
        const std::int16_t x1 = std::int16_t(c.x + 20), y1 = std::int16_t(c.y + 20);
        const PsxVertex corners[4] = {{c.x, c.y, 0, 0}, {x1, c.y, 0, 0}, {c.x, y1, 0, 0}, {x1, y1, 0, 0}};
        f.models.push_back(RenderQuadModel(corners, 0, 0x808080, {0, 0, -4096, 0}));
    }
    const int region = Load("edges", f);
    ASSERT_GE(region, 0);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        BeginView();
        ASSERT_EQ(viewport.ProjDistance, 384);
        const int pos[3] = {0, 0, 384}; // a unit is a pixel: x = 320 + X, y = 240 + Y
        Draw(region, int(i), pos);
        EXPECT_EQ(Polys().size(), cases[i].drawn ? 1u : 0u);
    }
}

TEST_F(ModelPath, FaceSelectionBucketsShadowAndMirror)
{
    PsxFile f;
    f.textureChecksums = {0x7E570001};
    PsxFile level = RenderFixtureLevel();
    f.palettes256 = level.palettes256;
    f.textures = level.textures;
    f.models.push_back(DepthQuad(40, 40, 40, 40, 0, 0x808080));             // 0 plain
    f.models.push_back(DepthQuad(40, 40, 40, 40, 0x0080, 0x808080));        // 1 hidden opaque face
    f.models.push_back(DepthQuad(40, 40, 40, 40, 0x2000, 0x808080));        // 2 priority push
    f.models.push_back(DepthQuad(40, 40, 40, 40, 0x4000, 0x808080));        // 3 priority push 2
    f.models.push_back(DepthQuad(40, 40, 40, 40, 0x0001 | 0x0008, 0x80));   // 4 textured gouraud
    f.models.push_back(DepthQuad(40, 40, 40, 40, 0x0040 | 0x0100, 0x8080)); // 5 semi-transparent
    const int region = Load("faces", f);
    ASSERT_GE(region, 0);
    const int pos[3] = {0, 0, 0};
    struct Case {
        const char* what;
        int model;
        int16_t push, push2;
        int flags;
        bool reflected, mirrorMatrix;
        int polys, bucket;
    } cases[] = {
        {"plain at depth 40", 0, 0, 0, 0, false, false, 1, 11},
        {"neither 0x40 nor 0x80", 1, 0, 0, 0, false, false, 0, 0},
        {"pushback 100", 2, 100, 0, 0, false, false, 1, 36},
        {"pushback 40 is 10 entries deeper", 2, 40, 0, 0, false, false, 1, 21},
        {"negative pushback", 2, -8, 0, 0, false, false, 1, 4095},
        {"second pushback", 3, 0, -1, 0, false, false, 1, 4095},
        {"first pushback leaves the second's faces", 3, 100, 0, 0, false, false, 1, 11},
        {"semi-transparent", 5, 0, 0, 0, false, false, 1, 11},
        {"mirrored matrix alone is culled", 0, 0, 0, 0, false, true, 0, 0},
        {"mirrored object keeps its faces", 0, 0, 0, 0, true, true, 1, 11},
        {"reflected flag alone culls the front", 0, 0, 0, 0, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeginView();
        SCRATCH_OTPUSHBACK = c.push;
        SCRATCH_OTPUSHBACK2 = c.push2;
        SCRATCH_REFLECTED = c.reflected ? 1 : 0;
        SCRATCH_GLOBALFACEFLAGS = 0xFFFF0000u;
        M3d_ObjectMatrix = camera.ProjViewMatrix;
        if (c.mirrorMatrix)
            for (int r = 0; r < 3; r++)
                M3d_ObjectMatrix.m[r][0] = int16_t(-M3d_ObjectMatrix.m[r][0]);
        for (int a = 0; a < 3; a++)
            M3d_ObjectOffset[a] = pos[a];
        char* before = PolyBufferNext;
        D3DMODEL_Render(Spool_Model(region, c.model), c.flags);
        auto polys = Polys();
        ASSERT_EQ(int(polys.size()), c.polys);
        if (c.polys == 0) {
            EXPECT_EQ(PolyBufferNext, before) << "no primitive space kept";
            continue;
        }
        EXPECT_EQ(polys[0].first, c.bucket);
    }
    SCRATCH_REFLECTED = 0;
    SCRATCH_OTPUSHBACK = SCRATCH_OTPUSHBACK2 = 0;

    // Shadow mode: untextured, (1, 1, 1), whatever the face.
    for (int model : {0, 4, 5}) {
        SCOPED_TRACE(model);
        BeginView();
        M3d_ObjectMatrix = camera.ProjViewMatrix;
        D3DMODEL_Render(Spool_Model(region, model), D3DMODEL_SHADOW);
        auto polys = Polys();
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].second->texture, 0u);
        EXPECT_EQ(polys[0].second->flags & FACEFLAGS_TEXTURED, 0u);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(polys[0].second->v.plain[k].rgba, 0xFF010101u);
    }
    // Without shadow the textured face keeps its texture; transform only emits nothing.
    BeginView();
    M3d_ObjectMatrix = camera.ProjViewMatrix;
    D3DMODEL_Render(Spool_Model(region, 4), 0);
    auto polys = Polys();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_NE(polys[0].second->texture, 0u);
    BeginView();
    D3DMODEL_Render(Spool_Model(region, 4), D3DMODEL_TRANSFORMONLY);
    EXPECT_TRUE(Polys().empty());
}

TEST_F(ModelPath, SeamVertexLandsOnTheSameScreenPositionInBothParts)
{
    const int region = Load("skater", RenderFixtureSkater());
    ASSERT_GE(region, 0);
    BeginView();
    MATRIX pv = camera.ProjViewMatrix;
    M3d_SuperMatrix = pv;
    M3d_SuperMatrix.t[0] = 0, M3d_SuperMatrix.t[1] = 0, M3d_SuperMatrix.t[2] = 200;
    // The upper part as it stands; the lower one turned and moved, so only the seam can match.
    M3d_PartPose = SMatrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    D3DMODEL_Render(Spool_Model(region, 0), D3DMODEL_HIERARCHICAL | D3DMODEL_FIRSTPART);
    ASSERT_EQ(D3DMODEL_StitchedCount(), 2);
    const D3DTransformedVert seam0 = D3DMODEL_TransformedVerts()[2], seam1 = D3DMODEL_TransformedVerts()[3];
    M3d_PartPose = SMatrix{{{3547, 0, 2048}, {0, 4096, 0}, {-2048, 0, 3547}}, {160, 320, 0}};
    D3DMODEL_Render(Spool_Model(region, 1), D3DMODEL_HIERARCHICAL);
    auto polys = Polys();
    ASSERT_EQ(polys.size(), 2u);
    const DXPOLY* bottom = polys[0].second->v.plain[0].rgba == 0xFF4080C0u ? polys[1].second : polys[0].second;
    // The lower part's corners 0 and 1 are the ghosts: poly vertices 0 and 1.
    EXPECT_EQ(bottom->v.plain[0].x, seam0.sx);
    EXPECT_EQ(bottom->v.plain[0].y, seam0.sy);
    EXPECT_EQ(bottom->v.plain[1].x, seam1.sx);
    EXPECT_EQ(bottom->v.plain[1].y, seam1.sy);
}

TEST_F(ModelPath, ModelsBeyondTheTablesAreRefused)
{
    StartTestLog();
    const int region = Load("skater", RenderFixtureSkater());
    ASSERT_GE(region, 0);
    BeginView();
    M3d_SuperMatrix = camera.ProjViewMatrix;
    M3d_SuperMatrix.t[2] = 200;
    M3d_PartPose = SMatrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

    // A ghost whose seam was never stitched (no first part drawn since the reset).
    D3DMODEL_ResetForTest();
    char* before = PolyBufferNext;
    D3DMODEL_Render(Spool_Model(region, 1), D3DMODEL_HIERARCHICAL);
    EXPECT_EQ(PolyBufferNext, before);
    EXPECT_TRUE(Polys().empty());
    EXPECT_NE(TestLog().find("D3DMODEL: vertex ghost offset 0 outside the 0 stitched records"), std::string::npos)
        << TestLog();

    // Ghost offsets that are negative or not a multiple of 8.
    SModel* part1 = Spool_Model(region, 1);
    SVertex* v = Model_Verts(part1);
    const SVertex saved = v[1];
    for (uint32_t offset : {0xFFFFFFF8u, 4u}) {
        D3DMODEL_Render(Spool_Model(region, 0), D3DMODEL_HIERARCHICAL | D3DMODEL_FIRSTPART);
        v[1].x = int16_t(offset & 0xFFFF);
        v[1].y = int16_t(offset >> 16);
        StartTestLog();
        BeginView();
        D3DMODEL_Render(part1, D3DMODEL_HIERARCHICAL);
        EXPECT_TRUE(Polys().empty());
        EXPECT_NE(TestLog().find("ghost offset " + std::to_string(int32_t(offset))), std::string::npos) << TestLog();
    }
    v[1] = saved;

    // A normal ghost past the stitched colours reads no colour.
    StartTestLog();
    D3DMODEL_LightVertices(Model_Normals(part1), 1, nullptr, true);
    SVertex ghostNormal{80, 0, 0, VERTFLAGS_GHOST};
    D3DMODEL_LightVertices(&ghostNormal, 1, nullptr, false);
    EXPECT_EQ(D3DMODEL_NormalColour(0), 0u);
    EXPECT_NE(TestLog().find("normal ghost offset 80 outside the 0 stitched records"), std::string::npos) << TestLog();

    // A full stitched colour list takes no more.
    std::vector<SVertex> sources(MAX_MODELVERTS, SVertex{0, -4096, 0, VERTFLAGS_STITCHSOURCE});
    const MATRIX light{};
    D3DMODEL_LightVertices(sources.data(), MAX_MODELVERTS, &light, true);
    StartTestLog();
    D3DMODEL_LightVertices(sources.data(), 1, &light, false);
    EXPECT_NE(TestLog().find("stitched colour list full at 2048 colours"), std::string::npos) << TestLog();

    // Too many vertices or normals for the tables: refused before any is written.
    alignas(8) static uint8_t big[28 + 8 * 3073 + 8];
    std::memset(big, 0, sizeof big);
    auto* m = reinterpret_cast<SModel*>(big);
    m->NumVerts = 3073;
    m->NumNormals = 1;
    StartTestLog();
    D3DMODEL_Render(m, 0);
    EXPECT_NE(TestLog().find("model of 3073 vertices and 1 normals refused"), std::string::npos) << TestLog();
    m->NumVerts = 4;
    m->NumNormals = 2049;
    D3DMODEL_Render(m, 0);
    EXPECT_NE(TestLog().find("model of 4 vertices and 2049 normals refused"), std::string::npos);
    D3DMODEL_LightVertices(Model_Normals(m), 2049, nullptr, true);
    EXPECT_NE(TestLog().find("2049 normals refused"), std::string::npos);

    // A stitched heap that would pass 2048 records refuses the part.
    std::vector<uint8_t> many(28 + 8 * 3000);
    auto* s = reinterpret_cast<SModel*>(many.data());
    s->NumVerts = 3000;
    for (int i = 0; i < 3000; i++)
        Model_Verts(s)[i] = SVertex{int16_t(i % 50), 0, 100, VERTFLAGS_STITCHSOURCE};
    StartTestLog();
    D3DMODEL_Render(s, D3DMODEL_HIERARCHICAL | D3DMODEL_FIRSTPART);
    EXPECT_EQ(D3DMODEL_StitchedCount(), MAX_MODELVERTS);
    EXPECT_NE(TestLog().find("stitched heap full at 2048 records"), std::string::npos) << TestLog();
}

TEST_F(ModelPath, LightingPerNormal)
{
    // The default light: light 1 points along -y with colour column (2304, 3328, 4096).
    MATRIX lm{}, cm{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            lm.m[r][c] = M3d_DefaultLight.LightMatrix[r][c];
            cm.m[r][c] = M3d_DefaultLight.ColourMatrix[r][c];
        }
    gte_SetColorMatrix(&cm);
    gte_SetBackColor(512, 512, 512);
    SVertex normals[3] = {{0, -4096, 0, 0}, {0, 4096, 0, 0}, {0, 0, 0, 0}};
    D3DMODEL_LightVertices(normals, 3, &lm, true);
    // Up: back 0.125 + light 1's column (2304, 3328, 4096) / 4096 = (0.6875, 0.9375, 1.125 -> 1).
    EXPECT_EQ(D3DMODEL_NormalColour(0), uint32_t(175) << 16 | uint32_t(239) << 8 | 255u);
    // Down: light 0 column (4096, 2048, 512): (1.125 -> 1, 0.625, 0.25).
    EXPECT_EQ(D3DMODEL_NormalColour(1), uint32_t(255) << 16 | uint32_t(159) << 8 | 63u);
    // No direction: the back colour alone.
    EXPECT_EQ(D3DMODEL_NormalColour(2), uint32_t(31) << 16 | uint32_t(31) << 8 | 31u);
}

TEST(ModelPathViewer, ControlsStepWithinTheirRanges)
{
    ResetScope reset;
    TempDir dir;
    StartTestLog();
    d3dpoly_debug = 1;
    // No polygon count is ever set: the index stays 0 either way.
    D3DPOLY_DbgPoly(D3DPOLY_DBGPOLY_NEXT);
    D3DPOLY_DbgPoly(D3DPOLY_DBGPOLY_PRIOR);
    EXPECT_EQ(D3DPOLY_DbgShownPoly(), 0);
    EXPECT_NE(TestLog().find("D3DPOLY_DBG: Showing 0\n"), std::string::npos);
    for (int i = 0; i < 50; i++)
        D3DPOLY_DbgZoom(D3DPOLY_DBGZOOM_IN);
    EXPECT_NEAR(D3DPOLY_DbgZoomValue(), 1.0f, 0.03f);
    EXPECT_GE(D3DPOLY_DbgZoomValue(), 1.0f);
    D3DPOLY_DbgZoom(D3DPOLY_DBGZOOM_OUT);
    EXPECT_LT(D3DPOLY_DbgZoomValue(), 1.0f);
    D3DPOLY_DbgRot(D3DPOLY_DBGROT_AXIS_Y, D3DPOLY_DBGROT_OUT);
    EXPECT_EQ(D3DPOLY_DbgRotValue(D3DPOLY_DBGROT_AXIS_Y), 0.0f) << "not below 0";
    D3DPOLY_DbgRot(D3DPOLY_DBGROT_AXIS_Y, D3DPOLY_DBGROT_IN);
    EXPECT_FLOAT_EQ(D3DPOLY_DbgRotValue(D3DPOLY_DBGROT_AXIS_Y), 0.025f);
    EXPECT_EQ(D3DPOLY_DbgRotValue(D3DPOLY_DBGROT_AXIS_X), 0.0f);
    D3DPOLY_DbgOff();
    EXPECT_EQ(d3dpoly_debug, 0);
}

class Viewer : public ModelPath {
protected:
    // A frame with an empty scene and the viewer's model drawn over it.
    void ShowViewer(SModel* model)
    {
        BeginView();
        M3d_RenderCleanup();
        D3D_BeginScene();
        Db_EndFrame();
        SCamera* const cam = pCurrentCamera;
        SViewport* const vp = pCurrentViewport;
        P_TAG* const ot = M3d_CurrentOT;
        D3DPOLY_DbgDrawModel(model);
        EXPECT_EQ(pCurrentCamera, cam);
        EXPECT_EQ(pCurrentViewport, vp);
        EXPECT_EQ(M3d_CurrentOT, ot);
        D3D_EndSceneAndFlip();
        PollHost();
    }
    int LitPixels() const
    {
        int n = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                n += Shown(x, y) != 0;
        return n;
    }
    static void Step(int times, void (*control)(int), int mode)
    {
        for (int i = 0; i < times; i++)
            control(mode);
    }
};

TEST_F(Viewer, ZoomBringsTheModelFrom30000UnitsToH)
{
    // A 200-unit grey square facing the eye.
    PsxFile f;
    const PsxVertex c[4] = {{-100, -100, 0, 0}, {100, -100, 0, 0}, {-100, 100, 0, 0}, {100, 100, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080));
    const int region = Load("viewer", f);
    ASSERT_GE(region, 0);
    SModel* model = Spool_Model(region, 0);

    // Zoom 0: 30000 ahead; H = 320 / tan(25 degrees) = 686.24, kept whole.
    ShowViewer(model);
    const D3DTransformedVert* v = D3DMODEL_TransformedVerts();
    EXPECT_FLOAT_EQ(v[1].z, 30000.0f);
    EXPECT_NEAR(v[1].sx, 320.0f + 686.0f * 100.0f / 30000.0f, 1e-3);
    EXPECT_NEAR(v[1].sy, 240.0f - 686.0f * 100.0f / 30000.0f, 1e-3);
    const int far = LitPixels();
    EXPECT_NE(Shown(320, 240), 0);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, 40);

    // Zoom 1: H ahead, one unit a pixel: the square spans 220..420 by 140..340.
    Step(40, D3DPOLY_DbgZoom, D3DPOLY_DBGZOOM_IN);
    ShowViewer(model);
    EXPECT_FLOAT_EQ(v[1].z, 686.0f);
    EXPECT_NEAR(v[1].sx, 420.0f, 1e-3);
    const int near = LitPixels();
    EXPECT_NEAR(near, 200 * 200, 2 * 200 + 1);
    EXPECT_NE(Shown(221, 141), 0);
    EXPECT_NE(Shown(418, 338), 0);
    EXPECT_EQ(Shown(218, 240), 0);
    EXPECT_EQ(Shown(422, 240), 0);
    const uint32_t atOne = FrameHash();

    // The control's last step passes 1.0; the model stays at H rather than
    // going behind the eye.
    Step(1, D3DPOLY_DbgZoom, D3DPOLY_DBGZOOM_IN);
    ASSERT_GT(D3DPOLY_DbgZoomValue(), 1.0f);
    ShowViewer(model);
    EXPECT_EQ(FrameHash(), atOne);
}

TEST_F(Viewer, RotationValuesTurnTheModelByThatShareOfATurn)
{
    PsxFile f;
    const PsxVertex c[4] = {{-100, -100, 0, 0}, {100, -100, 0, 0}, {-100, 100, 0, 0}, {100, 100, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080));
    const int region = Load("viewer", f);
    ASSERT_GE(region, 0);
    Step(40, D3DPOLY_DbgZoom, D3DPOLY_DBGZOOM_IN);
    // 0.125 about z = 512 of 4096, an eighth of a turn: the square stands on a corner.
    Step(
        5, [](int d) { D3DPOLY_DbgRot(D3DPOLY_DBGROT_AXIS_Z, d); }, D3DPOLY_DBGROT_IN);
    ShowViewer(Spool_Model(region, 0));
    const D3DTransformedVert* v = D3DMODEL_TransformedVerts();
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(std::abs(v[k].sx - 320.0f) + std::abs(v[k].sy - 240.0f), 141.4f, 0.5f) << k;
    EXPECT_NE(Shown(320 + 130, 240), 0);
    EXPECT_NE(Shown(320, 240 - 130), 0);
    EXPECT_EQ(Shown(320 + 90, 240 + 90), 0);
    EXPECT_EQ(Shown(320 - 90, 240 - 90), 0);
    // Half a turn about y shows the back, which is not drawn.
    Step(
        20, [](int d) { D3DPOLY_DbgRot(D3DPOLY_DBGROT_AXIS_Y, d); }, D3DPOLY_DBGROT_IN);
    ShowViewer(Spool_Model(region, 0));
    EXPECT_EQ(LitPixels(), 0);
}

} // namespace
