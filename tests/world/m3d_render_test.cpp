// The model renderer: a fixture level with its objects drawn headless from
// fixed cameras (golden frames), and the renderer's choices as tables: levels
// of detail, water, debug outlines, colour pulsing, texture wibble, set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "world/objects/backgrnd.h"
#include "world/objects/trig.h"
#include "world/d3dmodel.h"
#include "world/m3dutils.h"
#include "pc/pcinput.h"
#include "platform/input_events.h"
#include "support/logfile.h"
#include "support/model_env.h"
#include "support/skaterpair.h"

using namespace fixture;

namespace {

class Renderer : public ModelTest {
protected:
    CSuper* NewSkater(int region, int x, int y, int z) { return NewFixtureSkater(region, x, y, z); }
    static int PolyCount() { return int(Polys().size()); }
};

// Three fixed cameras over the fixture scene; the hashes guard against change.
// The frames were written as PNGs (CORVEL_FRAME_DUMP) and looked at before the
// hashes were fixed.
TEST_F(Renderer, GoldenFramesOfTheFixtureLevel)
{
    const int level = Load("level", RenderFixtureLevel(), 1);
    const int skater = Load("skater", RenderFixtureSkater());
    const int sky = Load("sky", RenderFixtureSky());
    ASSERT_GE(level, 0);
    ASSERT_GE(skater, 0);
    ASSERT_GE(sky, 0);
    ASSERT_NE(EnviroItemList, nullptr);
    // The textured gouraud panel takes the item's tint; the lit panel is lit.
    CItem* items = PSXRegions[level].pItems;
    items[2].mFlags |= ITEMFLAGS_GOURAUD;
    items[2].mRGB = 0x00C0A060;
    items[6].mFlags |= ITEMFLAGS_LIT;
    items[6].mpLight = &M3d_DefaultLight;
    CSuper* s = NewSkater(skater, 60, -10, 250);
    std::snprintf(Trig_ObjectPSXName, sizeof Trig_ObjectPSXName, "sky");
    auto* bg = new CBackground(0x5C10001, CSVector());
    ASSERT_EQ(bg->mRegion, sky);
    ASSERT_EQ(bg->mModel, 0);

    struct Shot {
        const char* name;
        int x, y, z, yaw, pitch;
        uint32_t hash;
    } shots[] = {
        {"front", 0, -20, -150, 0, 0, 0x01725556},
        {"left", -350, -60, 150, 600, 100, 0x56F5DC1F},
        {"high", 100, -400, 0, -200, -500, 0x10960962},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        GameVblanks.store(37);
        M3d_RenderTime = M3d_PrevRenderTime = 0;
        LookFrom(shot.x, shot.y, shot.z, shot.yaw, shot.pitch);
        DrawFrame(EnviroItemList, s, BackgroundList);
        Dump(std::string("m3d_") + shot.name);
        EXPECT_EQ(FrameHash(), shot.hash);
    }
    delete bg;
    // The poses are ours, not the heap's.
    s->mpPoseBuffer = nullptr;
    delete s;
}

TEST_F(Renderer, LevelOfDetailAndTheFarSwitch)
{
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    PsxModel nearLod = RenderQuadModel(c, 0, 0x0000FF00, {0, 0, -4096, 0});
    nearLod.lodDistance = 100; // 100 x 384 / 191 = 201
    nearLod.nextLOD = 1;
    PsxModel farLod = RenderQuadModel(c, 0, 0x00FF0000, {0, 0, -4096, 0});
    farLod.lodDistance = 200; // 402
    PsxModel fog = RenderQuadModel(c, 0, 0x000000FF, {0, 0, -4096, 0});
    fog.lodDistance = -1024; // the far distance scaled by H / 191
    f.models = {nearLod, farLod, fog};
    f.items = {ItemAt(0, 0, 0, 0), ItemAt(0, 0, 0, 2)};
    const int region = Load("lod", f);
    ASSERT_GE(region, 0);
    // -(Sint16(-1024 x 384 / 191) x DpqMax >> 10) with DpqMax 8048: 16175,
    // against 8048 x 384 / 191 = 16180 before rounding.
    ASSERT_EQ(DpqMax, 8048);
    struct Case {
        int item, z;
        uint32_t colour; // 0: not drawn
    } cases[] = {
        {0, 201, 0xFF00FF00u}, {0, 202, 0xFF0000FFu},   {0, 402, 0xFF0000FFu},
        {0, 403, 0},           {1, 16175, 0xFFFF0000u}, {1, 16176, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        CItem& it = PSXRegions[region].pItems[c.item];
        it.mPos = CVector(0, 0, c.z * 4096);
        // The far switch lies beyond the view's far plane: only an item the
        // far cull ignores gets that far.
        if (c.item == 1)
            it.mFlags |= ITEMFLAGS_IGNOREDPQ;
        CItem* next = it.mNextItem;
        it.mNextItem = nullptr;
        BeginView();
        M3d_Render(&it);
        it.mNextItem = next;
        auto polys = Polys();
        if (!c.colour) {
            EXPECT_TRUE(polys.empty());
            continue;
        }
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].second->v.plain[0].rgba, c.colour);
    }
}

TEST_F(Renderer, PlacedItemFlaggedHierarchicalIsDrawnPlain)
{
    // The flag comes from the file; the item is a plain CItem and is drawn as one.
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080, {0, 0, -4096, 0}));
    PsxItem item = ItemAt(0, 0, 100, 0);
    item.flags = ITEMFLAGS_ISSUPER | ITEMFLAGS_INWATER;
    f.items = {item};
    const int region = Load("flagged", f);
    ASSERT_GE(region, 0);
    BeginView();
    M3d_Render(&PSXRegions[region].pItems[0]);
    EXPECT_EQ(PolyCount(), 1);
    BeginView();
    M3d_RenderQuick(&PSXRegions[region].pItems[0]);
    EXPECT_EQ(PolyCount(), 0);
}

TEST_F(Renderer, HierarchicalItemInWaterIsDrawnTwiceAndKeepsTheTint)
{
    const int region = Load("skater", RenderFixtureSkater());
    ASSERT_GE(region, 0);
    CSuper* s = NewSkater(region, 0, 0, 200);
    BeginView();
    M3d_Render(s);
    EXPECT_EQ(PolyCount(), 2);
    struct Case {
        int level;
        uint32_t tint;
    } cases[] = {{0, 10u << 16 | 13u << 8 | 8u}, {3, 34u << 16 | 32u << 8 | 32u}};
    for (const Case& c : cases) {
        GLevel = c.level;
        s->mFlags |= ITEMFLAGS_INWATER;
        s->mRGB = 0;
        BeginView();
        M3d_Render(s);
        EXPECT_EQ(PolyCount(), 4);
        EXPECT_EQ(s->mRGB, c.tint);
        EXPECT_EQ(s->mFlags & ITEMFLAGS_GOURAUD, 0) << "the flags come back";
        // The water pass is tinted: part colours times the tint.
        int tinted = 0;
        for (auto& [bucket, p] : Polys())
            if ((p->v.plain[0].rgba & 0xFFFFFF) < 0x303030)
                tinted++;
        EXPECT_EQ(tinted, 2);
    }
    // The poses are ours, not the heap's.
    s->mpPoseBuffer = nullptr;
    delete s;
}

// Mirroring flips the object's matrix for the draw only: the object keeps its
// own matrix, and every draw of it lands in the same place.
TEST_F(Renderer, AMirroredHierarchicalObjectKeepsItsMatrix)
{
    const int region = Load("skater", RenderFixtureSkater());
    ASSERT_GE(region, 0);
    CSuper* s = NewSkater(region, 0, 0, 200);
    s->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
    const MATRIX before = s->mTransform;
    std::vector<float> firstX;
    for (int draw = 0; draw < 2; draw++) {
        SCOPED_TRACE(draw);
        BeginView();
        M3d_Render(s);
        EXPECT_EQ(std::memcmp(&s->mTransform, &before, sizeof before), 0);
        std::vector<float> xs;
        for (auto& [bucket, p] : Polys())
            xs.push_back(p->v.plain[0].x);
        ASSERT_EQ(xs.size(), 2u);
        if (draw == 0)
            firstX = xs;
        else
            EXPECT_EQ(xs, firstX);
    }
    s->mpPoseBuffer = nullptr;
    delete s;
}

// A region whose models were made in memory (a custom skater's composite)
// is read through its table of model pointers: an empty slot draws nothing,
// and clearing the region forgets the table without freeing what it names.
TEST_F(Renderer, BuiltModelTableIsDrawnAndAnEmptySlotSkipped)
{
    const int source = Load("skater", RenderFixtureSkater());
    ASSERT_GE(source, 0);
    const int built = Spool_NewRegion();
    ASSERT_GE(built, 0);
    SModel* slots[2] = {Spool_Model(source, 0), nullptr};
    SPSXRegion& r = PSXRegions[built];
    std::snprintf(r.Name, sizeof r.Name, "built");
    r.State = 1;
    r.NumParts = 2;
    r.pBuiltModels = slots;
    r.BuiltModelCount = 2;
    EXPECT_EQ(Spool_ModelCount(built), 2);
    EXPECT_EQ(Spool_Model(built, 0), Spool_Model(source, 0));
    EXPECT_EQ(Spool_Model(built, 1), nullptr);
    EXPECT_EQ(Spool_Model(built, 2), nullptr);

    CSuper* s = NewSkater(built, 0, 0, 200);
    BeginView();
    M3d_Render(s);
    EXPECT_EQ(PolyCount(), 1);
    EndView();
    s->mpPoseBuffer = nullptr;
    delete s;

    ClearRegion(built, 0, 0);
    EXPECT_EQ(PSXRegions[built].pBuiltModels, nullptr);
    EXPECT_EQ(Spool_ModelCount(built), 0);
    EXPECT_EQ(slots[0], Spool_Model(source, 0));
    EXPECT_EQ(Spool_Model(source, 0)->NumVerts, 4);
}

// An item's frame and animation words push its faces back in the ordering
// table for that item alone; the next item in the list sorts by its depth.
TEST_F(Renderer, AnItemsPushbackEndsWithThatItem)
{
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0x2000, 0x00808080, {0, 0, -4096, 0})); // first pushback
    f.models.push_back(RenderQuadModel(c, 0x4000, 0x00808080, {0, 0, -4096, 0})); // second pushback
    f.items = {ItemAt(-30, 0, 100, 0), ItemAt(30, 0, 100, 0)};
    const int region = Load("push", f);
    ASSERT_GE(region, 0);
    CItem* items = PSXRegions[region].pItems;
    struct Case {
        const char* what;
        std::uint16_t model;
        int frame, anim;
    } cases[] = {
        {"frame 4 pushes 128", 0, 4, 0},
        {"animation 4 pushes 128", 1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 2; i++)
            items[i].mModel = c.model;
        items[0].mFrame = decltype(items[0].mFrame)(c.frame);
        items[0].mAnim = decltype(items[0].mAnim)(c.anim);
        items[1].mFrame = 0;
        items[1].mAnim = 0;
        items[0].mNextItem = &items[1];
        items[1].mNextItem = nullptr;
        BeginView();
        M3d_Render(&items[0]);
        auto polys = Polys();
        ASSERT_EQ(polys.size(), 2u);
        for (auto& [bucket, p] : polys) {
            // Depth 100: bucket 26, or (100 + 128) / 4 + 1 pushed.
            const bool first = p->v.plain[0].x < 320.0f;
            EXPECT_EQ(bucket, first ? 58 : 26) << (first ? "the pushed item" : "the item after it");
        }
    }
}

// The level's two pushbacks, which the trigger commands' sort offsets set,
// move only the faces flagged for them, each by its own.
TEST_F(Renderer, TheLevelsPushbacksMoveTheirFlaggedFacesDeeper)
{
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0x2000, 0x00808080, {0, 0, -4096, 0}));
    f.models.push_back(RenderQuadModel(c, 0x4000, 0x00808080, {0, 0, -4096, 0}));
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080, {0, 0, -4096, 0}));
    f.items = {ItemAt(-30, 0, 100, 0)};
    const int region = Load("push", f);
    ASSERT_GE(region, 0);
    CItem& item = PSXRegions[region].pItems[0];
    item.mNextItem = nullptr;
    M3d_OTPushback = 40;
    M3d_OTPushback2 = 80;
    // Depth 100: bucket 26 unpushed, (100 + push) / 4 + 1 pushed.
    const int expected[3] = {36, 46, 26};
    for (int model = 0; model < 3; model++) {
        SCOPED_TRACE(model);
        item.mModel = std::uint16_t(model);
        BeginView();
        M3d_Render(&item);
        auto polys = Polys();
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].first, expected[model]);
    }
    M3d_OTPushback = M3d_OTPushback2 = 0;
}

TEST_F(Renderer, BackslashShowsModelsAsDarkRedOutlines)
{
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080, {0, 0, -4096, 0}));
    f.items = {ItemAt(0, 0, 100, 0)};
    const int region = Load("outline", f);
    ASSERT_GE(region, 0);
    InitDirectInput(nullptr, nullptr);
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = plat::KEY_Backslash;
    e.down = true;
    plat::DeliverInputEvent(e);
    PCINPUT_Poll();
    ASSERT_TRUE(PCINPUT_KeyDown(DIK_BACKSLASH));
    BeginView();
    EXPECT_EQ(M3d_DebugDrawMode, 1);
    M3d_Render(&PSXRegions[region].pItems[0]);
    EXPECT_TRUE(Polys().empty()) << "transformed only";
    auto lines = Records<LINE_F2>(0x40);
    ASSERT_EQ(lines.size(), 4u);
    for (auto& [bucket, l] : lines) {
        EXPECT_EQ(bucket, 25) << "(100 >> 2) & 0xFFF";
        EXPECT_EQ(l->tag.r0, 0x80);
        EXPECT_EQ(l->tag.g0, 0);
        EXPECT_EQ(l->tag.b0, 0);
    }
    EndView();
    const uint16_t edge = Shown(320, 201);
    EXPECT_NE(edge, 0);
    EXPECT_EQ(edge & 0x7FF, 0) << "red only";
    EXPECT_EQ(Shown(320, 240), 0) << "no fill";

    e.down = false;
    plat::DeliverInputEvent(e);
    PCINPUT_Poll();
    BeginView();
    EXPECT_EQ(M3d_DebugDrawMode, 0);
    M3d_Render(&PSXRegions[region].pItems[0]);
    EXPECT_EQ(PolyCount(), 1);
    EXPECT_TRUE((Records<LINE_F2>(0x40).empty()));
}

TEST_F(Renderer, TheTableBaseMovesFacesAndOutlinesDeeperAndTheOutlineColourReplacesItsOwn)
{
    PsxFile f;
    const PsxVertex c[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080, {0, 0, -4096, 0}));
    f.models.push_back(RenderQuadModel(c, 0, 0x00808080, {0, 0, -4096, 0}));
    f.items = {ItemAt(0, 0, 100, 0)};
    const int region = Load("otbase", f);
    ASSERT_GE(region, 0);
    CItem& item = PSXRegions[region].pItems[0];
    item.mNextItem = nullptr;
    // Model 1 is drawn as outlines only.
    Spool_Model(region, 1)->Flags |= MODELFLAGS_OUTLINE;
    struct Case {
        int base;
        uint32_t outline;
        int faceBucket, lineBucket; // depth 100: 26 and 25 unmoved
        uint8_t r, g, b;
    };
    for (const Case k : {Case{0, 0, 26, 25, 0x80, 0, 0},
                         {200, 0x8000, 226, 225, 0, 0x80, 0},
                         {100, 0xff8080, 126, 125, 0x80, 0x80, 0xff},
                         {4090, 0, 4095, 4095, 0x80, 0, 0}}) {
        SCOPED_TRACE(k.base);
        M3d_OTBase = k.base;
        M3d_OutlineColour = k.outline;
        item.mModel = 0;
        BeginView();
        M3d_Render(&item);
        auto polys = Polys();
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].first, k.faceBucket);
        EndView();
        item.mModel = 1;
        BeginView();
        M3d_Render(&item);
        auto lines = Records<LINE_F2>(0x40);
        ASSERT_EQ(lines.size(), 4u);
        for (auto& [bucket, l] : lines) {
            EXPECT_EQ(bucket, k.lineBucket);
            EXPECT_EQ(l->tag.r0, k.r);
            EXPECT_EQ(l->tag.g0, k.g);
            EXPECT_EQ(l->tag.b0, k.b);
        }
        EndView();
    }
    M3d_OTBase = 0;
    M3d_OutlineColour = 0;
}

TEST_F(Renderer, PulsingStepsOverAsManyKeysAsTimePassed)
{
    PsxFile f;
    f.models.push_back(FlatModel());
    f.items.push_back({});
    f.chunks.push_back(RgbsChunk({0, 0}));
    PulseEntry pulse;
    pulse.colour = 1;
    // Keys: red 0 for 4, red 160 for 4, red 80 for 8 (a cycle of 16).
    pulse.keys = {0, 0, 0, 4, 160, 0, 0, 4, 80, 0, 0, 8};
    f.chunks.push_back(PulseChunk({pulse}));
    const int region = Load("pulse", f);
    ASSERT_GE(region, 0);
    uint8_t* entry = PSXRegions[region].pPulse;
    auto* table = reinterpret_cast<uint32_t*>(PSXRegions[region].pRGBs);
    struct Step {
        uint32_t time;
        int key, inKey;
        uint32_t red;
    } steps[] = {
        {2, 0, 2, 80},       // half way from 0 to 160
        {3, 0, 3, 120},      // one more blank
        {13, 2, 5, 30},      // over two keys: 5 of 8 from 80 back to 0
        {13 + 48, 2, 5, 30}, // three whole cycles come back to the same place
        {13 + 50, 2, 7, 10},
    };
    M3d_RenderTime = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        M3d_PrevRenderTime = M3d_RenderTime;
        M3d_RenderTime = s.time;
        M3d_PreprocessPulsingColours(region);
        EXPECT_EQ(entry[2], s.key);
        EXPECT_EQ(entry[3], s.inKey);
        EXPECT_EQ(table[1], s.red);
        EXPECT_EQ(table[0], 0u);
    }
    // Time going backwards counts as one blank.
    M3d_PrevRenderTime = 100;
    M3d_RenderTime = 50;
    M3d_PreprocessPulsingColours(region);
    EXPECT_EQ(entry[2], 0);
    EXPECT_EQ(entry[3], 0);
    // Region -1 and a region without a packet do nothing.
    M3d_PreprocessPulsingColours(-1);
    M3d_PreprocessWibblyTextures(-1);
    M3d_PreprocessWibblyTextures(region);
    EXPECT_EQ(entry[3], 0);

    // A key of no length is refused, never looped on.
    StartTestLog();
    entry[4 + 3] = 0;
    M3d_RenderTime += 5;
    M3d_PreprocessPulsingColours(region);
    EXPECT_NE(TestLog().find("colour pulse of colour 1 refused: zero interval"), std::string::npos) << TestLog();
}

TEST_F(Renderer, WibbleScrollsAndWrapsByTheTile)
{
    const int level = Load("level", RenderFixtureLevel());
    ASSERT_GE(level, 0);
    SFace* wall = Model_FirstFace(Spool_Model(level, 1));
    // uVel 16: du = time x 16 >> 4 = time (in 1/256 texels); the phases' amplitude 0x30 >> 4 = table 3.
    M3d_RenderTime = 0;
    M3d_PreprocessWibblyTextures(level);
    const uint8_t base[8] = {0, 0, 15, 0, 0, 15, 15, 15};
    for (int k = 0; k < 8; k += 2)
        EXPECT_EQ(wall->UV[k], uint8_t((base[k] * 256 + WibbleTables[3][(4 * 0x30) & 63]) >> 8)) << k;
    // Far enough that corners land either side of 256 texels (62463 and 66303,
    // the wibble adding 767): the whole face moves on by the 16-texel tile of
    // its window word (step 16 << 8) until all four lie in one page.
    M3d_RenderTime = 241 * 256;
    M3d_PreprocessWibblyTextures(level);
    ASSERT_EQ(wall->TexWin & 0x1F, 0x1Eu) << "a 16-texel tile";
    const uint8_t moved[8] = {3, 0, 18, 0, 3, 15, 18, 15};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(wall->UV[k], moved[k]) << k;
    // A culled item is left alone.
    const uint8_t before = wall->UV[0];
    PSXRegions[level].pItems[1].mFlags |= ITEMFLAGS_CULL;
    M3d_RenderTime = 7;
    M3d_PreprocessWibblyTextures(level);
    EXPECT_EQ(wall->UV[0], before);
}

TEST(RendererSetup, CameraOnlySetUpRoundsDifferentlyOffFourByThree)
{
    ResetScope reset;
    TempDir dir;
    SCamera cam{};
    cam.CameraMatrix.m[0][0] = cam.CameraMatrix.m[1][1] = cam.CameraMatrix.m[2][2] = 4096;
    struct Case {
        int aspectX;
        int full, cameraOnly;
    } cases[] = {
        // (256 << 12) / ((3413 << 12) / ax) against (256 << 12) / 3413 x 4096 / ax.
        {4096, 307, 307},
        {5461, 409, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspectX);
        PixelAspectX = c.aspectX;
        SViewport vp{512, 240, 0, 0, 10, 30000, 3413, 0, 0, 0};
        M3d_RenderSetup(&cam, &vp, nullptr);
        EXPECT_EQ(vp.ProjDistance, c.full);
        EXPECT_EQ(vp.CentreX, 256);
        EXPECT_EQ(vp.CentreY, 120);
        EXPECT_EQ(vp.Far, uint16_t(DpqMax));
        M3d_RenderSetupCameraOnly(&cam);
        EXPECT_EQ(vp.ProjDistance, c.cameraOnly);
        // The projection view matrix scales the first row by the aspect.
        EXPECT_EQ(cam.ProjViewMatrix.m[0][0], int16_t((4096 * c.aspectX) >> 12));
        EXPECT_EQ(cam.ProjViewMatrix.m[1][1], 4096);
    }
}

} // namespace

namespace {

// The fixture's front view through the 3D device and through the software
// renderer (-S). The software renderer keeps no depth buffer (the ordering
// table alone sorts), samples textures without filtering and shades in its own
// steps, so the frames differ where faces cross and along gradients; inside
// each object they agree.
std::vector<uint16_t> FrontFrame(bool software)
{
    ModelEnv env;
    env.Start(640, 480, software);
    std::vector<uint16_t> pixels;
    {
        FixtureScene scene(env);
        if (scene.Loaded()) {
            GameVblanks.store(37);
            env.LookFrom(0, -20, -150, 0, 0);
            env.DrawFrame(EnviroItemList, scene.skater, BackgroundList);
            env.Dump(software ? "m3d_front_software" : "m3d_front_device");
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 640; x++)
                    pixels.push_back(env.Shown(x, y));
        }
    }
    env.Stop();
    return pixels;
}

} // namespace

TEST(RendererSoftware, SoftwareRendererDrawsTheSameFrameAsTheDevice)
{
    const std::vector<uint16_t> device = FrontFrame(false);
    const std::vector<uint16_t> soft = FrontFrame(true);
    ASSERT_EQ(device.size(), 640u * 480u);
    ASSERT_EQ(soft.size(), device.size());
    struct Probe {
        const char* what;
        int x, y;
    } probes[] = {
        {"sky", 320, 50},
        {"lit panel", 216, 198},
        {"near level of detail", 421, 213},
        {"skater top", 378, 228},
        {"skater bottom", 378, 270},
        {"wall texel", 257, 127},
        {"clear below the sky", 600, 258},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const uint16_t d = device[size_t(p.y * 640 + p.x)], w = soft[size_t(p.y * 640 + p.x)];
        EXPECT_LE(std::abs((d >> 11) - (w >> 11)), 1) << std::hex << d << " " << w;
        EXPECT_LE(std::abs(((d >> 5) & 63) - ((w >> 5) & 63)), 2) << std::hex << d << " " << w;
        EXPECT_LE(std::abs((d & 31) - (w & 31)), 1) << std::hex << d << " " << w;
    }
}

namespace {

// The fixture level arranged to show what the two paths must agree on, drawn
// through the 3D device or the software renderer. Where the software path is
// different by design the scene steps aside: the device samples textures by
// point (the software path never filters); the wall stands on the floor
// instead of passing through it (the software path has no depth buffer, only
// the ordering table); the floor's corner colours change with depth alone (a
// quad of four unrelated colours has no one linear shading: the device splits
// it into a fan of triangles, the software path walks its edges).
struct AgreedFrame {
    std::vector<uint16_t> pixels;
    uint32_t hash = 0;
};

AgreedFrame AgreedScene(bool software)
{
    ModelEnv env;
    env.Start(640, 480, software);
    AgreedFrame out;
    {
        FixtureScene scene(env);
        if (scene.Loaded()) {
            SPSXRegion& r = PSXRegions[scene.level];
            r.pItems[1].mPos = CVector(0, -250 * 4096, 1000 * 4096);
            // Far corners green (colour 0 pulses between two equal keys), near corners grey.
            for (int key = 0; key < 2; key++) {
                r.pPulse[4 + 4 * key] = 0x20;
                r.pPulse[5 + 4 * key] = 0x80;
                r.pPulse[6 + 4 * key] = 0x20;
            }
            auto* colours = reinterpret_cast<uint32_t*>(r.pRGBs);
            colours[0] = colours[1] = 0x00208020;
            colours[2] = colours[3] = 0x00808080;
            CSuper* s = scene.skater;
            GameVblanks.store(37);
            env.LookFrom(0, -20, -150, 0, 0);
            env.BeginView();
            M3d_Render(EnviroItemList);
            M3d_Render(s);
            M3d_RenderBackground(BackgroundList);
            M3d_RenderCleanup();
            D3D_BeginScene();
            if (!software) {
                lpDirect3DDevice7->SetTextureStageState(0, plat::TextureStageState::MagFilter, plat::TFILTER_POINT);
                lpDirect3DDevice7->SetTextureStageState(0, plat::TextureStageState::MinFilter, plat::TFILTER_POINT);
            }
            Db_EndFrame();
            D3D_EndSceneAndFlip();
            PollHost();
            env.Dump(software ? "m3d_agreed_software" : "m3d_agreed_device");
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 640; x++)
                    out.pixels.push_back(env.Shown(x, y));
            out.hash = env.FrameHash();
        }
    }
    env.Stop();
    return out;
}

} // namespace

// With -S the fixture level agrees with the device's frame on at least 97% of
// the pixels within one step per channel; each frame's hash guards it.
TEST(RendererSoftware, SoftwareFrameAgreesWithTheDeviceOnNearlyEveryPixel)
{
    const AgreedFrame device = AgreedScene(false);
    const AgreedFrame soft = AgreedScene(true);
    ASSERT_EQ(device.pixels.size(), 640u * 480u);
    ASSERT_EQ(soft.pixels.size(), device.pixels.size());
    size_t agree = 0;
    for (size_t i = 0; i < device.pixels.size(); i++) {
        const int d = device.pixels[i], w = soft.pixels[i];
        agree += std::abs((d >> 11) - (w >> 11)) <= 1 && std::abs(((d >> 5) & 63) - ((w >> 5) & 63)) <= 1 &&
                 std::abs((d & 31) - (w & 31)) <= 1;
    }
    // 99.4% when the frames were fixed: the rest are edge pixels (the software
    // path fills from the truncated edge, the device by pixel centres) and
    // texel boundaries a pixel apart.
    EXPECT_GE(double(agree) / double(device.pixels.size()), 0.97) << agree << " of " << device.pixels.size();
    // The frames were written as PNGs (CORVEL_FRAME_DUMP) and looked at before
    // the hashes were fixed.
    EXPECT_EQ(device.hash, 0x2067DCD4u);
    EXPECT_EQ(soft.hash, 0x5327D9D8u);
}

namespace {

// A link table hanging every part from part 0, joints left straight.
std::vector<uint8_t> StarLinks(int parts)
{
    std::vector<uint8_t> b(4 + 12 * size_t(parts), 0);
    b[2] = uint8_t(parts);
    for (int i = 0; i < parts; i++) {
        const SLink l{uint16_t(i), 0, {0, 0, 0}, 0};
        std::memcpy(&b[4 + 12 * size_t(i)], &l, 12);
    }
    return b;
}

} // namespace

// A skater whose model has more parts than its animation makes poses for
// draws only the parts that have one, with every kind of animation and as a
// posed object; the pose last handed to the part emitter is the last drawn
// part's own, not one read past the poses. A part skipped for want of a pose
// is logged once, not every frame.
TEST_F(Renderer, HierarchicalDrawTakesOnlyThePartsItHasPosesFor)
{
    struct Case {
        const char* name;
        SkaterAnim kind;
        int parts, models;
        bool posed;
    } cases[] = {
        {"plain, fewer models", SkaterAnim::Plain, 3, 2, false},
        {"plain, as many", SkaterAnim::Plain, 3, 3, false},
        {"plain, more models", SkaterAnim::Plain, 3, 5, false},
        {"plain, past the tween buffer", SkaterAnim::Plain, 2, 40, false},
        {"packed, fewer models", SkaterAnim::Packed, 3, 2, false},
        {"packed, as many", SkaterAnim::Packed, 3, 3, false},
        {"packed, more models", SkaterAnim::Packed, 3, 5, false},
        {"packed, past the tween buffer", SkaterAnim::Packed, 2, 40, false},
        {"tween, fewer models", SkaterAnim::Tween, 3, 2, false},
        {"tween, as many", SkaterAnim::Tween, 3, 3, false},
        {"tween, more models", SkaterAnim::Tween, 3, 5, false},
        {"tween, past the tween buffer", SkaterAnim::Tween, 2, 40, false},
        {"posed, as many", SkaterAnim::Plain, 3, 3, true},
        {"posed, more models", SkaterAnim::Plain, 3, 5, true},
        {"posed tween, past the tween buffer", SkaterAnim::Tween, 2, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkaterPair pair = MakeSkaterPair(c.kind, c.parts, c.models);
        dir.write("data/anims.psx", BuildPsx(pair.anims).bytes);
        dir.write("data/skater.psx", BuildPsx(pair.model).bytes);
        const int anims = Spool_LoadSkaterPSX("anims", 0);
        ASSERT_GE(anims, 0);
        const int region = Spool_LoadModelWithAnims("skater", anims);
        ASSERT_GE(region, 0);
        CSuper* s = NewPairSkater(region);
        std::vector<uint8_t> links = StarLinks(c.parts);
        if (c.posed) {
            s->mFlags |= ITEMFLAGS_POSED;
            s->ApplyPose(reinterpret_cast<short*>(links.data()), uint32_t(links.size()));
        }
        const int drawn = std::min(c.parts, c.models);
        const Pose last = SkaterPairPose(drawn - 1, 0);
        const size_t logBefore = TestLog().size();
        for (bool quick : {false, true}) {
            SCOPED_TRACE(quick ? "quick" : "full");
            BeginView();
            M3d_PartPose = SMatrix{};
            if (quick)
                M3d_RenderSuperItemQuick(s);
            else
                M3d_RenderSuperItem(s);
            std::vector<uint32_t> colours;
            for (auto& [bucket, p] : Polys())
                colours.push_back(p->v.plain[0].rgba & 0xFFFFFFu);
            std::sort(colours.begin(), colours.end());
            std::vector<uint32_t> want;
            for (int k = 0; k < drawn; k++) {
                const uint32_t bgr = SkaterPairColour(k);
                want.push_back((bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF));
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(colours, want);
            EXPECT_EQ(std::memcmp(M3d_PartPose.t, last.t, sizeof last.t), 0)
                << M3d_PartPose.t[0] << " " << M3d_PartPose.t[1] << " " << M3d_PartPose.t[2];
            for (int r = 0; r < 3; r++)
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(M3d_PartPose.m[r][k], r == k ? 4096 : 0);
            EndView();
        }
        const std::string log = TestLog().substr(logBefore);
        EXPECT_EQ(Occurrences(log, "asks for pose"), c.models > c.parts ? 1 : 0) << log;
        delete s;
        Spool_ClearAll();
    }
}
