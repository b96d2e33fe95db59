/*
 * Checks the custom skater from assembly through textures and colours to the saved records. The
 * build copies the chosen variant of each body group from a source model into a composite region,
 * which can then be attached to skaters; texture sets put pictures on it, and colour changes work
 * on their palettes. The tests share the global gCustomSkater, which holds the slot's appearance,
 * the open texture sets and the pending rescale, together with the career's records and the region
 * table. A change to the slot or to the data files therefore has to come before the skater is
 * built from them.
 */
#include "game/custom/customskater.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/custom/createparts.h"
#include "game/player.h"
#include "render/pal.h"
#include "render/texture.h"
#include "support/createfiles.h"
#include "support/datafolder.h"
#include "support/logfile.h"
#include "support/packedfigure.h"
#include "support/psxfile.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "world/spooler.h"

using namespace fixture;

namespace {

class CustomSkaterTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // The order matters: the palette and spool systems come before any load, and the data
        // files before the animation file is read. The defaults come last because they take their
        // texture sets from the list just written.
        DataFolderTest::SetUp();
        Pal_Init();
        Spool_Init();
        SpoolManager_Create();
        skater = TexturedCreateSkater();
        WriteCreateData(dir.path() / "data", skater, TexturedCretex());
        WriteTexturedPictures(dir.path() / "data");
        anims = Spool_LoadSkaterPSX("anims_fe", 0);
        ASSERT_GE(anims, 0);
        CustomSkater_SetDefaults();
    }
    void TearDown() override
    {
        // The skater is deleted while the regions and palettes it uses still exist; the systems
        // behind them are shut down after it.
        delete custom;
        custom = nullptr;
        SpoolManager_Delete();
        Spool_ClearAll();
        Pal_Cleanup();
    }
    // A skater being edited: built, with its sets open, not locked.
    CustomSkater* Editable()
    {
        // Does by hand the first steps of making a skater and stops where it can still be edited.
        // LoadFromSlot comes before CreateRegion because the build follows the group choices
        // copied from the slot. The sets stay open for ApplyTextureSet until CloseSets.
        gCustomSkater.textureSets = new CreateTextureSetDatabase;
        custom = new CustomSkater;
        custom->LoadFromSlot(0);
        custom->CreateRegion(anims, 0, "rq7def", "anims_fe");
        return custom;
    }
    void CloseSets()
    {
        delete gCustomSkater.textureSets;
        gCustomSkater.textureSets = nullptr;
    }
    // The model at a build index of the composite, or null where no part was built.
    SModel* Build(int i) { return PSXRegions[custom->compositeRegion].pBuiltModels[i]; }
    std::vector<uint16_t> Colours(S_Pal* pal)
    {
        if (!pal)
            return {};
        // The buffer has room for 256 colours whatever the palette holds, and is cut to 16
        // afterwards for a small one. A null palette gives an empty list.
        std::vector<uint16_t> c(256);
        Pal_CopyToMemory(pal, c.data());
        c.resize((pal->flags & PALETTE_16_ENTRY) ? 16 : 256);
        return c;
    }
    S_Pal* PaletteOf(int texture)
    {
        // Textures are looked up by checksum, which in the test model is kCreateTexture plus the
        // texture's index.
        Texture* t = Spool_FindTexture(kCreateTexture + uint32_t(texture));
        EXPECT_NE(t, nullptr) << texture;
        return t ? t->pPalette : nullptr;
    }

    // Kept as a member so a test can change the model and write the data again before it calls
    // Editable.
    CreateSkater skater;
    int anims = -1;
    // Owned by the fixture. A test that deletes it has to set it back to null, or TearDown would
    // delete it a second time.
    CustomSkater* custom = nullptr;
};

// ---- assembly -------------------------------------------------------------

TEST_F(CustomSkaterTest, OneVariantPerGroupBuildsNineteenModelsWithTheSeamPartsFirst)
{
    Editable();
    ASSERT_GE(custom->compositeRegion, 0);
    const SPSXRegion& r = PSXRegions[custom->compositeRegion];
    EXPECT_STREQ(r.Name, "CUSTOM0");
    EXPECT_STREQ(custom->name, "My skater 0");
    EXPECT_EQ(Spool_ModelCount(custom->compositeRegion), 19);
    int built = 0;
    for (int i = 0; i < 19; i++)
        built += Build(i) != nullptr;
    EXPECT_EQ(built, 19);
    // Build indices 0..3 hold pelvis, stomach, chest, head: each the copy of
    // its source model (same vertex count and first face).
    const int source = custom->partDatabase->sourceRegion;
    // The default choice takes the pelvis from the "long" variant and the other three from "std".
    const char* first[4] = {"pelvis", "stomach", "chest", "head"};
    const char* variant[4] = {"long", "std", "std", "std"};
    for (int b = 0; b < 4; b++) {
        SModel* s = Spool_Model(source, CreateSkaterModel(skater, variant[b], first[b]));
        ASSERT_NE(Build(b), nullptr);
        EXPECT_EQ(Build(b)->NumVerts, s->NumVerts) << first[b];
        EXPECT_EQ(Build(b)->NumFaces, s->NumFaces) << first[b];
    }
    // Every other part follows from 4 in source order; groups: 1 head,
    // 8 upper body, 7 lower body, 3 board.
    std::vector<int> groups(4);
    // A chosen part is one whose source model is not hidden. The four groups add up to the 19
    // slots: 1 + 8 + 7 + 3.
    for (int i = 0; i < custom->partDatabase->partCount; i++) {
        SModel* m = Spool_Model(source, i);
        if (!(m->Flags & MODELFLAGS_INVISIBLE))
            groups[size_t(custom->partDatabase->parts[i].bodyGroup)]++;
    }
    EXPECT_EQ(groups, (std::vector<int>{1, 8, 7, 3}));
    // The animation order follows the part's animation part.
    EXPECT_EQ(custom->animOrder[3], 18) << "head is the animation's last part";
    // animOrder leads from a build index to a part of the animation. The two orders differ: the
    // pelvis is built first but is animation part 9.
    EXPECT_EQ(custom->animOrder[0], 9) << "pelvis";
    EXPECT_EQ(TestLog().find("Inappropriate part count"), std::string::npos) << TestLog();
}

TEST_F(CustomSkaterTest, AGroupWithoutAChoiceLeavesTooFewParts)
{
    // Changed in the slot before Editable copies it. A choice of -1 picks nothing, so the board's
    // three parts are missing and 19 - 3 = 16 models are built.
    gCustomSkater.info[0].groupChoice[3] = -1;
    Editable();
    EXPECT_NE(TestLog().find("Inappropriate part count"), std::string::npos);
    int built = 0;
    for (int i = 0; i < 19; i++)
        built += Build(i) != nullptr;
    EXPECT_EQ(built, 16) << "no board";
    delete custom;
    custom = nullptr;
    // The composite is called "CUSTOM0", so a name starting with C in either of the first two
    // regions would mean its slot was still taken.
    EXPECT_EQ(PSXRegions[0].Name[0] == 'C' || PSXRegions[1].Name[0] == 'C', false) << "the composite slot is free";
}

// Three more hands in the upper body: 22 chosen parts for 19 slots. The
// build reports it and fills the 19 slots, no more.
TEST_F(CustomSkaterTest, TooManyChosenPartsStopAtTheNineteenSlots)
{
    CreateSkater crowded = TexturedCreateSkater();
    PsxFile& f = crowded.model;
    const int hand = CreateSkaterModel(crowded, "std", "left_hand");
    // The extra hands carry the same variant name as the chosen upper body, so they are chosen
    // with it. Model, part name, pose and item are added together because all four lists run by
    // part index.
    for (int i = 0; i < 3; i++) {
        f.models.push_back(f.models[size_t(hand)]);
        crowded.parts.push_back({"std", "left_hand"});
        crowded.poses.push_back(crowded.poses[size_t(hand)]);
        f.items.push_back({0, 0, 0, 0, std::uint16_t(f.models.size() - 1)});
    }
    // The hierarchy and the animation hold an entry per part as well, so their chunks are made
    // again for the larger number of parts.
    RawAnim a;
    a.poses = crowded.poses;
    f.chunks = {HierChunk(std::vector<std::uint16_t>(f.models.size(), 0)), RawAnimChunk({a})};
    WriteCreateData(dir.path() / "data", crowded, TexturedCretex());
    Editable();
    EXPECT_NE(TestLog().find("Too many parts"), std::string::npos);
    int built = 0;
    for (int i = 0; i < 19; i++)
        built += Build(i) != nullptr;
    EXPECT_EQ(built, 19);
    // The parts left out are hidden, so no texture search sees them.
    int shown = 0;
    const int source = custom->partDatabase->sourceRegion;
    for (int i = 0; i < Spool_ModelCount(source); i++)
        shown += !(Spool_Model(source, i)->Flags & MODELFLAGS_INVISIBLE);
    // Three of the 22 chosen parts found no slot, and those three are hidden in the source region
    // too.
    EXPECT_EQ(shown, 19);
}

TEST_F(CustomSkaterTest, WeightWidensOncePerRebuild)
{
    Editable();
    custom->LockTextures();
    struct Case {
        // Width in thousandths for a part whose table entry is 100. A weight of 200 gives no more
        // than 125 does, and a weight of 50 takes off just a tenth.
        int weight;
        int permille; // for a part of table entry 100
    } cases[] = {{100, 1000}, {125, 1250}, {200, 1250}, {50, 900}};
    for (const Case& c : cases) {
        Career_GetCustomRecord(0)->Weight = uint8_t(c.weight);
        // The head (build 3, animation part 18, entry 0) never changes; the
        // chest (build 2, animation part 16, entry 0) neither; a bicep (entry 100) does.
        int bicep = -1;
        // Goes from build index to animation part to table entry, and looks for 100. The search
        // starts at 4, after the seam parts, and asks for four vertices because four are compared
        // below.
        for (int b = 4; b < 19; b++)
            if (kCustomWeightTable[custom->animOrder[b]] == 100 && Build(b)->NumVerts == 4)
                bicep = b;
        ASSERT_GE(bicep, 0);
        // Copied anew in each case, because nothing is rebuilt in between and the vertices keep
        // the scaling of the cases before. The expected width is relative to this copy.
        std::vector<SVertex> before(Model_Verts(Build(bicep)), Model_Verts(Build(bicep)) + 4);
        std::vector<SVertex> head(Model_Verts(Build(3)), Model_Verts(Build(3)) + 4);
        gCustomSkater.rescalePending = true; // as a rebuild leaves it
        // Two skaters share one composite. The first attach scales it and clears rescalePending,
        // so the second must leave it alone; scaling twice at 1250 would give about 1562
        // thousandths.
        auto* one = new CPelko;
        auto* two = new CPelko;
        CustomSkater_Attach(custom, one);
        CustomSkater_Attach(custom, two);
        EXPECT_EQ(one->mRegion, custom->compositeRegion);
        EXPECT_EQ(two->mAnimOrder[3], 18);
        delete one;
        delete two;
        EXPECT_FALSE(gCustomSkater.rescalePending);
        for (int v = 0; v < 4; v++) {
            const SVertex& now = Model_Verts(Build(bicep))[v];
            EXPECT_EQ(now.x, int16_t(before[size_t(v)].x * c.permille / 1000)) << c.weight;
            // Weight changes the width alone: x is scaled, with the fraction dropped, and y stays.
            EXPECT_EQ(now.y, before[size_t(v)].y);
            EXPECT_EQ(Model_Verts(Build(3))[v].x, head[size_t(v)].x);
        }
    }
}

// A skater posed from the file it had is bound to the composite afresh: the
// decoded animation, part order, pose buffer and joints it built for that file's
// parts go with the attach. Its file is the skater's own animation file (raw
// poses, which decode nothing) or a packed one of two parts.
TEST_F(CustomSkaterTest, AttachingDropsWhatTheSkaterBuiltForItsFile)
{
    Editable();
    dir.write("data/figure.psx", BuildPsx(PackedFigure(2, {{3}})).bytes);
    // The region is used after SpoolSync has completed the load.
    const int packed = Spool_PSX("figure", 0, 0, 1);
    SpoolSync();
    ASSERT_GE(packed, 0);
    for (const int region : {anims, packed}) {
        SCOPED_TRACE(region == packed ? "packed" : "raw");
        // Owned here, so that a failed assertion frees it before the fixture's
        // teardown clears the regions.
        const auto owner = std::make_unique<CSuper>();
        CSuper* s = owner.get();
        s->BindFile(uint8_t(region), 0);
        s->mFlags |= ITEMFLAGS_POSED;
        s->ApplyPose(reinterpret_cast<short*>(PSXRegions[region].pHierarchy), PSXRegions[region].HierarchyBytes);
        // Shown to exist before the attach, so that the null pointers below mean something was
        // dropped and not that it was never built.
        ASSERT_NE(s->mpPoseBuffer, nullptr);
        // Raw poses need no decoded frame, so the packed file alone has one here.
        ASSERT_EQ(s->mpDecompressedFrame != nullptr, region == packed);
        EXPECT_EQ(s->mPoseCount, Spool_ItemCount(region));
        CustomSkater_Attach(custom, s);
        EXPECT_EQ(s->mRegion, custom->compositeRegion);
        EXPECT_EQ(s->mpDecompressedFrame, nullptr);
        EXPECT_EQ(s->mpCalculationOrder, nullptr);
        EXPECT_EQ(s->mpPoseBuffer, nullptr);
        EXPECT_EQ(s->mpJoints, nullptr);
        EXPECT_EQ(s->mPoseCount, 0);
    }
}

TEST_F(CustomSkaterTest, UpdateLoadingIsTrueInOneFrameOnly)
{
    // Loads in steps: CustomSkater_CreateMany starts the work and CustomSkater_UpdateLoading,
    // called once a frame, carries it on and answers true in the frame that ends it.
    CustomSkater* many[1] = {};
    CustomSkater_CreateMany(anims, 1, many);
    ASSERT_NE(many[0], nullptr);
    EXPECT_EQ(many[0]->spoolMode, 1);
    // The texture sets are closed again by the time CreateMany returns, although the pictures are
    // still to come.
    EXPECT_EQ(gCustomSkater.textureSets, nullptr);
    std::vector<int> trueFrames;
    // All 300 frames are run without stopping at the first true, so a second one would be caught.
    for (int frame = 0; frame < 300; frame++)
        if (CustomSkater_UpdateLoading(1, many))
            trueFrames.push_back(frame);
    ASSERT_EQ(trueFrames.size(), 1u);
    EXPECT_GT(trueFrames[0], 0);
    EXPECT_EQ(many[0]->paletteHSV[0], nullptr) << "the buffers go when loading ends";
    EXPECT_STREQ(many[0]->textureName[2], "shirtaa0.bmp");
    EXPECT_STREQ(many[0]->textureName[0], "headskn1.bmp");
    // This skater is held by the test and not by the fixture's pointer, so it is deleted here.
    delete many[0];
}

TEST_F(CustomSkaterTest, DeleteFreesThePlayersSkaterAndReportsOnlyABadPlayer)
{
    StartTestLog();
    // Player 1 has no custom skater yet, which is accepted in silence. Player 2 is outside the two
    // players and is reported.
    CustomSkater_Delete(1);
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
    CustomSkater_Delete(2);
    EXPECT_NE(TestLog().find("No player 2"), std::string::npos);
    // The use counters of both heaps are taken before the skater is made and have to be the same
    // once it is deleted.
    const int used[2] = {Used[0], Used[1]};
    PlayerCustomSkater[1] = CustomSkater_Create(anims, 0);
    ASSERT_NE(PlayerCustomSkater[1], nullptr);
    EXPECT_GE(PlayerCustomSkater[1]->GetRegion(), 0);
    CustomSkater_Delete(1);
    EXPECT_EQ(PlayerCustomSkater[1], nullptr);
    EXPECT_EQ(Used[0], used[0]);
    EXPECT_EQ(Used[1], used[1]);
}

// ---- textures and colours -------------------------------------------------

TEST_F(CustomSkaterTest, CreateAppliesEverySetAndRecoloursOnlyPalettesWithoutSkin)
{
    // The slot is filled before CustomSkater_Create, which does everything in one call: it builds
    // the parts, loads the sets and applies the colours.
    gCustomSkater.info[0].textureSetId[0] = 0;         // the head with a cap
    gCustomSkater.info[0].colour[2] = {120, 128, 128}; // the shirt turned by a third
    custom = CustomSkater_Create(anims, 0);
    EXPECT_STREQ(custom->textureName[0], "headskn1.bmp");
    EXPECT_STREQ(custom->textureName[1], "capblue0.bmp");
    EXPECT_STREQ(custom->textureName[2], "shirtaa0.bmp");
    EXPECT_STREQ(custom->textureName[3], "sleeveb0.bmp");
    EXPECT_STREQ(custom->textureName[5], "handopn1.bmp");
    EXPECT_STREQ(custom->textureName[6], "pantsaa0.bmp");
    EXPECT_STREQ(custom->textureName[8], "shoelaa0.bmp") << "long pants: the 'l' shoes";
    // What editing alone needs, the part database and the HSV buffers, is gone when Create
    // returns, while the texture names stay.
    EXPECT_EQ(custom->partDatabase, nullptr);
    EXPECT_EQ(custom->paletteHSV[0], nullptr);
    // The shirt's picture is green: turned by 120 degrees it is blue.
    const std::vector<uint16_t> shirt = Colours(PaletteOf(kTexShirt));
    // Red sits in the low five bits, then green, then blue, with the top bit set: 0xFC01 is blue
    // 31, green 0 and red 1. The green it came from is 0x83E1, with green 31 and blue 0.
    EXPECT_EQ(shirt[1], 0xFC01);
    // The face keeps the skin picture's colour.
    EXPECT_EQ(Colours(PaletteOf(kTexFace))[1], 0x8000 | (0x90 >> 3) << 10 | (0xB0 >> 3) << 5 | (0xE0 >> 3));
}

TEST_F(CustomSkaterTest, ApplyingTheCurrentSetLoadsNothingAndARebuildLoadsItAgain)
{
    Editable();
    const CRETEX_ID* ids = gCustomSkater.info[0].textureSetId;
    // The first call loads the shirt. The calls after it use the same id, to show when a set
    // counts as already applied.
    custom->ApplyTextureSet(CRETEX_TORSO, ids[2], 0);
    EXPECT_STREQ(custom->textureName[2], "shirtaa0.bmp");
    // The shirt is recoloured by hand, then the same set applied again.
    custom->AdjustColor(2, 120, 0, 0, 0);
    const std::vector<uint16_t> turned = Colours(custom->palette[2]);
    // With the log started afresh, any mention of the shirt's file below would come from the
    // repeated call.
    StartTestLog();
    custom->ApplyTextureSet(CRETEX_TORSO, ids[2], 0);
    EXPECT_EQ(Colours(custom->palette[2]), turned) << "nothing loaded, nothing recoloured";
    EXPECT_EQ(TestLog().find("shirtaa0"), std::string::npos);
    // A rebuild sets all texture names back to "NONE". That is why the same id, which did nothing
    // a moment ago, loads its picture again.
    custom->Rebuild();
    for (int i = 0; i < kTexparts; i++)
        EXPECT_STREQ(custom->textureName[i], "NONE");
    custom->ApplyTextureSet(CRETEX_TORSO, ids[2], 0);
    EXPECT_STREQ(custom->textureName[2], "shirtaa0.bmp");
    CloseSets();
}

TEST_F(CustomSkaterTest, HeadWithoutCapClearsTheCapAndShortsChooseTheShortShoes)
{
    Editable();
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    // Set 0 has a cap and set 1 has none. Applying them in this order shows that the palette left
    // by the first cap is dropped and not kept.
    custom->ApplyTextureSet(CRETEX_HEAD, 0, 0);
    EXPECT_NE(custom->palette[1], nullptr);
    custom->ApplyTextureSet(CRETEX_HEAD, 1, 1);
    EXPECT_EQ(custom->palette[1], nullptr) << "no cap: the cap is not recoloured";
    EXPECT_STREQ(custom->textureName[0], "headskn2.bmp") << "skin tone 1 gives digit 2";
    // The cap variant of the model is another group item: a rebuild.
    custom->ApplyTextureSet(CRETEX_HEAD, 2, 0);
    // Set 2 has a cap again, so the head group moves to its other item.
    EXPECT_EQ(custom->groupChoice[0], 1);

    const CRETEX_ID longLegs = db->FindFirstOfType(CRETEX_LEGS);
    // The first legs are the long ones; one step on among the leg sets gives the shorts.
    const CRETEX_ID shorts = db->CycleSet(-1, longLegs, 1);
    const CRETEX_ID shoes = db->FindFirstOfType(CRETEX_SHOES);
    const CRETEX_ID torso = db->FindFirstOfType(CRETEX_TORSO);
    const CRETEX_ID shins = db->FindFirstOfType(CRETEX_SHINS);
    // The letter after "shoe" in the file name follows the legs: 's' with shorts, 'l' with long
    // ones. The shins get a palette with shorts and none under long legs.
    struct Case {
        CRETEX_ID legs;
        const char* shoe;
        bool shinsShown;
    } cases[] = {{shorts, "shoesaa0.bmp", true}, {longLegs, "shoelaa0.bmp", false}};
    for (const Case& c : cases) {
        // Torso and legs go first because the choice of shoe file depends on the legs in force
        // when the shoes are applied.
        custom->ApplyTorsoAndLegs(torso, c.legs, shins, 0);
        custom->ApplyTextureSet(CRETEX_SHOES, shoes, 0);
        EXPECT_STREQ(custom->textureName[8], c.shoe);
        EXPECT_EQ(custom->palette[7] != nullptr, c.shinsShown);
    }
    CloseSets();
}

// The face is the head's largest texture and the cap its smallest; between
// textures of one size the first of the head's faces wins either way.
TEST_F(CustomSkaterTest, TheFaceAndTheCapAreTheHeadsLargestAndSmallestTexturesTheFirstOnATie)
{
    // A cap of size 2 is smaller than the face. At size 4 the two tie, and the face, which comes
    // first, is then the answer to both questions.
    struct Case {
        int capSize;
        uint32_t face, cap;
    } const cases[] = {
        {2, kCreateTexture + kTexFace, kCreateTexture + kTexCap},
        {4, kCreateTexture + kTexFace, kCreateTexture + kTexFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capSize);
        // Width, height and the number of pixels are changed together, and the files are written
        // again before Editable reads them.
        TextureRecordLayout& cap = skater.model.textures[kTexCap];
        cap.width = cap.height = c.capSize;
        cap.pixels.assign(size_t(c.capSize * c.capSize), 1);
        WriteCreateData(dir.path() / "data", skater, TexturedCretex());
        Editable();
        ASSERT_NE(custom->partDatabase, nullptr);
        EXPECT_EQ(custom->GetTexpartChecksum(0, 0), c.face);
        EXPECT_EQ(custom->GetTexpartChecksum(1, 0), c.cap);
        CloseSets();
        // Deleted in each round, so that the next one builds from the files written for it.
        delete custom;
        custom = nullptr;
    }
}

TEST_F(CustomSkaterTest, SplitShirtChangesTheFirstHalfOnly)
{
    Editable();
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    const CRETEX_ID root = db->FindFirstOfType(CRETEX_TORSO);
    // Starting from the root inside its own family gives the family's first member, the kind of
    // shirt whose palette is split.
    const CRETEX_ID member = db->CycleSet(root, root, 1);
    ASSERT_NE(member, root);
    custom->ApplyTextureSet(CRETEX_TORSO, member, 0);
    EXPECT_STREQ(custom->textureName[2], "shirtbb0.bmp");
    // The picture is green throughout; turn its first half to blue.
    custom->AdjustColor(2, 120, 0, 0, 1);
    const std::vector<uint16_t> c = Colours(custom->palette[2]);
    // The split falls in the middle of the 256 colours: entry 127 is the last one turned and 128
    // the first one kept.
    EXPECT_EQ(c[0], 0xFC01);
    EXPECT_EQ(c[127], 0xFC01);
    EXPECT_EQ(c[128], 0x83E1) << "the second half keeps the picture's green";
    EXPECT_EQ(c[255], 0x83E1);
    EXPECT_EQ(Colours(custom->pelvisPalette)[1], 0xFC01) << "the pelvis follows the shirt";
    CloseSets();
}

TEST_F(CustomSkaterTest, AdjustingClampsAndSkinKeepsItsColours)
{
    Editable();
    custom->ApplyTextureSet(CRETEX_HEAD, 0, 0);
    // The cases build on each other, as each starts from the colour the one before left. Value is
    // held between 64 and 172 and saturation between 16 and 512, while hue wraps: 0 - 10 gives
    // 350, and 350 + 20 gives 10.
    struct Case {
        int dh, ds, dv;
        SCustomColour expected;
    } cases[] = {
        {0, 0, -200, {0, 128, 64}},  {0, 0, 1000, {0, 128, 172}},  {0, -500, 0, {0, 16, 172}},
        {0, 1000, 0, {0, 512, 172}}, {-10, 0, 0, {350, 512, 172}}, {20, 0, 0, {10, 512, 172}},
    };
    for (const Case& c : cases) {
        custom->AdjustColor(1, c.dh, c.ds, c.dv, 0);
        EXPECT_EQ(custom->colour[1].hue, c.expected.hue);
        EXPECT_EQ(custom->colour[1].saturation, c.expected.saturation);
        EXPECT_EQ(custom->colour[1].value, c.expected.value);
    }
    // The face has the skin digit: whatever hue is set, its colours stay.
    const std::vector<uint16_t> face = Colours(custom->palette[0]);
    custom->AdjustColor(0, 180, 200, 40, 0);
    EXPECT_EQ(Colours(custom->palette[0]), face);
    StartTestLog();
    // A texpart out of range is reported in the log.
    custom->AdjustColor(9, 0, 0, 0, 0);
    EXPECT_NE(TestLog().find("Invalid texpart"), std::string::npos);
    CloseSets();
}

TEST_F(CustomSkaterTest, RedsOnBothSidesOfZeroAverageNearZero)
{
    Editable();
    // The buffer is filled by hand so the average has a known answer. Hues are degrees shifted up
    // by 20 bits.
    HSV_256& b = *custom->paletteHSV[6];
    // Half the colours lie at 10 degrees and half at 350. A plain mean would give 180, the
    // opposite side of the circle, so the average has to take the wrap into account.
    for (int i = 0; i < 256; i++)
        b.entry[i] = {int32_t((i % 2 ? 10 : 350) << 20), kHsvOne / 2, kHsvOne / 2, 0x8000};
    int h = -1, s = -1, v = -1;
    custom->GetAverageHSV(6, &h, &s, &v, 0);
    EXPECT_TRUE(h <= 5 || h >= 355) << h;
    EXPECT_EQ(s, 127);
    EXPECT_EQ(v, 127);
    for (int i = 0; i < 256; i++)
        b.entry[i].h = (i % 2 ? 100 : 140) << 20;
    // Saturation and value may be null when just the hue is wanted. Here 100 and 140 average to
    // 120 without a wrap.
    custom->GetAverageHSV(6, &h, nullptr, nullptr, 0);
    EXPECT_EQ(h, 120);
    // The hue passed is the one wanted on screen, and what is stored is the turn from the average:
    // 200 - 120 = 80. Saturation is stored as passed.
    custom->SetTexpartColor(6, 200, 90, 100, 0);
    EXPECT_EQ(custom->colour[6].hue, 80);
    EXPECT_EQ(custom->colour[6].saturation, 90);
    // A hue of -1 puts the colour back to neutral, turn 0 and saturation 128, and the 90 passed
    // with it is ignored.
    custom->SetTexpartColor(6, -1, 90, 100, 0);
    EXPECT_EQ(custom->colour[6].hue, 0);
    EXPECT_EQ(custom->colour[6].saturation, 128);
    CloseSets();
}

// ---- records --------------------------------------------------------------

TEST_F(CustomSkaterTest, DefaultsFillBothRecordsAndTheFirstSets)
{
    for (int slot = 0; slot < 2; slot++) {
        const SCustomSkaterRecord* r = Career_GetCustomRecord(slot);
        EXPECT_STREQ(r->Name, "Skater X");
        EXPECT_STREQ(r->Hometown, "Brackenford");
        EXPECT_EQ(r->Age, 20);
        EXPECT_EQ(r->Weight, 100);
        EXPECT_EQ(r->Style, 1);
        EXPECT_EQ(r->Stance, 0);
        EXPECT_EQ(r->NewSkater, 1);
        const int8_t* stats = Career_GetProgress(kCustomSkaterId, slot)->Stats;
        EXPECT_EQ(std::vector<int>(stats, stats + 10), (std::vector<int>{4, 3, 6, 6, 4, 6, 6, 6, 3, 6}));
    }
    // The ids are indexed by set type. They come from the textured list, which is not the sample
    // list used in the texture set tests.
    const SCustomInfo& info = gCustomSkater.info[0];
    EXPECT_EQ(info.textureSetId[0], 2) << "the last head family's root";
    EXPECT_EQ(info.textureSetId[1], 3) << "the first torso";
    // Types 1 and 2 get the same set, since a torso answers for both. Type 3 has no sets and stays
    // at -1.
    EXPECT_EQ(info.textureSetId[2], 3);
    EXPECT_EQ(info.textureSetId[6], 8) << "the first shoes";
    EXPECT_EQ(info.textureSetId[3], -1);
    EXPECT_EQ(gCustomSkater.textureSets, nullptr);
    EXPECT_EQ(TestLog().find("modifiers for style"), std::string::npos);
}

TEST_F(CustomSkaterTest, RandomSkatersStayInRangeAndRepeatFromTheSameSeed)
{
    // Gathers the distinct values of 600 records, two from each of 300 runs, so both the limits
    // and the steps can be checked.
    std::set<int> ages, weights, styles, stances;
    for (int run = 0; run < 300; run++) {
        CustomSkater_Randomize();
        for (int slot = 0; slot < 2; slot++) {
            const SCustomSkaterRecord* r = Career_GetCustomRecord(slot);
            ages.insert(r->Age);
            weights.insert(r->Weight);
            styles.insert(r->Style);
            stances.insert(r->Stance);
        }
    }
    EXPECT_EQ(*ages.begin(), 5);
    // Both ends, 5 and 54, have to turn up among the ages, and nothing may lie outside them.
    EXPECT_EQ(*ages.rbegin(), 54);
    EXPECT_EQ(weights, (std::set<int>{85, 90, 95, 100, 105, 110, 115, 120}));
    EXPECT_EQ(styles, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(stances, (std::set<int>{0, 1}));

    // The raw bytes of the career's custom records followed by those of the slot's appearance, so
    // the comparison takes in all that is kept of a random skater.
    const auto snapshot = [] {
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&CareerSave.Customs),
                                   reinterpret_cast<const uint8_t*>(&CareerSave.Customs) + sizeof CareerSave.Customs);
        const SCustomInfo& info = gCustomSkater.info[0];
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&info),
                     reinterpret_cast<const uint8_t*>(&info) + sizeof info);
        return bytes;
    };
    Utils_SeedRandom(4242);
    CustomSkater_Randomize();
    const std::vector<uint8_t> first = snapshot();
    // A further random skater in between changes the state. The last run then has to reach the
    // first result from the seed alone, not from values left in place.
    CustomSkater_Randomize();
    Utils_SeedRandom(4242);
    CustomSkater_Randomize();
    EXPECT_EQ(snapshot(), first);
}

TEST_F(CustomSkaterTest, SlotsCopyTheAppearanceAndOnlySlotZeroExists)
{
    Editable();
    custom->groupChoice[2] = 1;
    custom->colour[4] = {30, 40, 50};
    custom->colourIndex[3] = 7;
    custom->SaveToSlot(0);
    // A reference into the global slot, so the later checks see its present contents without
    // fetching it again.
    const SCustomInfo& info = gCustomSkater.info[0];
    EXPECT_EQ(info.groupChoice[2], 1);
    EXPECT_EQ(info.colour[4].saturation, 40);
    EXPECT_EQ(info.colourIndex[3], 7);
    StartTestLog();
    // The skater now has 9 where slot 0 has 7. Saving to slot 1 is refused and leaves slot 0 as it
    // was, and loading slot 0 then brings the 7 back.
    custom->colourIndex[3] = 9;
    custom->SaveToSlot(1);
    EXPECT_NE(TestLog().find("Invalid slot index"), std::string::npos);
    EXPECT_EQ(info.colourIndex[3], 7);
    custom->LoadFromSlot(0);
    EXPECT_EQ(custom->colourIndex[3], 7);
    CloseSets();
}

} // namespace
