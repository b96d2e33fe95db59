#include "game/front/playerspool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "pc/d3dtex.h"
#include "pc/pchost.h"
#include "render/pal.h"
#include "support/bmpfile.h"
#include "support/datafolder.h"
#include "support/drawpalettes.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/decomp.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "world/spooler.h"

using namespace fixture;

namespace {

// A skater model: two parts, an 'RGBs' chunk, an animation chunk and two textures.
PsxFile SkaterPsx(int models = 2)
{
    PsxFile f = MinimalPsx();
    while (int(f.models.size()) < models)
        f.models.push_back(FlatModel());
    f.chunks.push_back(RgbsChunk({0x00202080, 0x00208020, 0x00802020}));
    RawAnim anim;
    anim.frames = 2;
    anim.poses.resize(size_t(2 * models));
    f.chunks.push_back(RawAnimChunk({anim}));
    AddTwoSmallTextures(f);
    return f;
}

Bytes Face()
{
    BmpLayout l;
    l.width = 8;
    l.height = 8;
    l.palette = {0x000000, 0xFFFFFF};
    l.pixels.assign(64, 1);
    return Bmp(l);
}

struct CountingOwner : PlayerSpoolOwner {
    void refresh() override { refreshes++; }
    int refreshes = 0;
};

class PlayerSpoolTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Pal_Init();
        Spool_Init();
        SpoolManager_Create();
        for (int s = 0; s < kNumSkaters - 1; s++) {
            const std::string name = Player_SkaterModelName(s, 0);
            dir.write("data/" + name + ".psx", BuildPsx(SkaterPsx()).bytes);
            dir.write("data/" + name + ".psh", PshFile(name, {{"a", "hips"}, {"b", "head"}}));
        }
        for (int s = 0; s < kNumSkaters; s++)
            dir.write(std::string("data/") + Player_SkaterInfo(s).FaceBitmap, Face());
    }
    void TearDown() override
    {
        SpoolManager_Delete();
        Spool_ClearAll();
        Pal_Cleanup();
    }
    // Pumps until nothing more is queued around `current`.
    void Settle(PlayerSpool& spool, int current)
    {
        for (int pass = 0; pass < 500; pass++)
            if (!spool.Update(current) && !spool.IsBusy())
                return;
        FAIL() << "the preloader never settled";
    }
    std::set<int> Cached(const PlayerSpool& spool)
    {
        std::set<int> out;
        for (int s = 0; s < kNumSkaters; s++)
            if (spool.CachedModel(s) != nullptr)
                out.insert(s);
        return out;
    }
    int NewRegion(const char* name)
    {
        int r = Spool_NewRegion();
        std::strcpy(PSXRegions[r].Name, name);
        PSXRegions[r].State = 1;
        return r;
    }
    // A region of the first `size` bytes of `bytes`, processed as the level's
    // load processes a file.
    int LoadRegion(const char* name, const Bytes& bytes, size_t size)
    {
        const int r = NewRegion(name);
        auto* block = static_cast<uint8_t*>(Mem_New(unsigned(bytes.size()), SMALLHEAP, 1, nullptr));
        std::memcpy(block, bytes.data(), bytes.size());
        PSXRegions[r].pFile = block;
        PSXRegions[r].FileSize = uint32_t(size);
        Spool_ProcessPSX(r);
        return r;
    }
};

TEST_F(PlayerSpoolTest, LoadsOneSkaterAtATimeSpirallingOutFromTheCurrent)
{
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    std::vector<int> order;
    for (int pass = 0; pass < 500 && order.size() < 10; pass++) {
        spool.Update(0);
        if (spool.IsBusy() && (order.empty() || order.back() != spool.LoadingSkater()))
            order.push_back(spool.LoadingSkater());
        // One skater's files at most: its model, its part list and its face.
        ASSERT_LE(pSpoolManager->count, 3);
        if (spool.IsBusy() && spool.LoadingSkater() == kCustomSkaterId) {
            EXPECT_EQ(pSpoolManager->count, 1) << "the custom skater only has its face loaded";
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 13, 2, 12, 3, 11, 4, 10, 5}));
    Settle(spool, 0);
    EXPECT_EQ(Cached(spool), (std::set<int>{0, 1, 2, 3, 4, 5, 10, 11, 12}));
    for (int s : {0, 1, 13, 5})
        EXPECT_TRUE(spool.FaceReady(s)) << s;
    EXPECT_NE(owner.faces[13], nullptr);
    // Only the current skater's arrival refreshes the chooser, with no input.
    EXPECT_EQ(owner.refreshes, 1);
    EXPECT_TRUE(spool.IsModelReady(13)) << "the custom skater is built elsewhere";
}

TEST_F(PlayerSpoolTest, SteppingPastTenCachedModelsDropsTheFarthestSpiralPositions)
{
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    // Around 3 the spiral is 3 4 2 5 1 6 0 7 13 8 | 12 9 11 10: loading 6, 7
    // and 8 passes ten models, which drops positions 11 to 13 (9, 11, 10).
    Settle(spool, 3);
    EXPECT_EQ(Cached(spool), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 12}));
    EXPECT_FALSE(spool.IsModelReady(11));
    // They come back when they are near again.
    Settle(spool, 11);
    EXPECT_TRUE(spool.IsModelReady(11));
    EXPECT_TRUE(spool.IsModelReady(10));
}

TEST_F(PlayerSpoolTest, StyleBChangeReloadsTheCurrentSkatersOtherModel)
{
    const std::string style = Player_SkaterModelName(0, 1);
    dir.write("data/" + style + ".psx", BuildPsx(SkaterPsx(3)).bytes);
    dir.write("data/" + style + ".psh", PshFile(style, {{"a", "hips"}}));
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    const int region = NewRegion("GENERIC");
    spool.InstallModel(region, 0);
    EXPECT_EQ(Spool_ModelCount(region), 2);

    PlayerSelectRecords[0][2] = 1;
    spool.Update(0);
    EXPECT_EQ(spool.CachedModel(0), nullptr) << "the other variant's model is dropped at once";
    Settle(spool, 0);
    EXPECT_TRUE(spool.StyleB(0));
    spool.InstallModel(region, 0);
    EXPECT_EQ(Spool_ModelCount(region), 3);
    EXPECT_EQ(owner.refreshes, 2);
}

TEST_F(PlayerSpoolTest, CompactedFileKeepsOnlyItsColoursAndProcessesAsTheOriginal)
{
    const PsxBuilt built = BuildPsx(SkaterPsx());
    Bytes copy = built.bytes;
    const int compacted = PlaySel_CompactSkaterPSX(copy.data(), copy.size());
    ASSERT_GT(compacted, 0);
    EXPECT_LT(size_t(compacted), built.bytes.size());
    // The chunk list: the 'RGBs' chunk with its three colours, then the terminator.
    const size_t list = built.Get32(4);
    EXPECT_EQ(int32_t(Psx_Read32(copy.data() + list)), CHUNK_RGBS);
    EXPECT_EQ(Psx_Read32(copy.data() + list + 4), 12u);
    EXPECT_EQ(int32_t(Psx_Read32(copy.data() + list + 20)), CHUNK_END);

    const int a = LoadRegion("orig", built.bytes, built.bytes.size());
    const int b = LoadRegion("copy", copy, size_t(compacted));
    ASSERT_NE(PSXRegions[b].pFile, nullptr) << TestLog();
    EXPECT_EQ(Spool_ModelCount(a), Spool_ModelCount(b));
    EXPECT_EQ(Spool_TextureCount(a), Spool_TextureCount(b));
    EXPECT_EQ(Spool_RGBCount(a), Spool_RGBCount(b));
    for (int m = 0; m < Spool_ModelCount(a); m++) {
        const SModel* ma = Spool_Model(a, m);
        const SModel* mb = Spool_Model(b, m);
        ASSERT_NE(mb, nullptr);
        EXPECT_EQ(ma->NumVerts, mb->NumVerts);
        EXPECT_EQ(ma->NumFaces, mb->NumFaces);
    }
    for (int t = 0; t < Spool_TextureCount(a); t++)
        EXPECT_EQ(Spool_RegionTexture(a, t), Spool_RegionTexture(b, t)) << "the same shared texture";
    EXPECT_EQ(PSXRegions[b].pAnims, nullptr);
}

// Of a file's two colour tables the level's load keeps the last, and it
// refuses the file when either holds more than 256 colours: the compaction
// keeps the same table and refuses the same files.
TEST_F(PlayerSpoolTest, OfTwoColourTablesTheCompactionKeepsTheOneTheLevelKeeps)
{
    const std::vector<uint32_t> two = {0x00202080, 0x00208020}, three = {0x00802020, 0x00101010, 0x00F0F0F0}, none,
                                tooMany(257, 0x00101010);
    struct Case {
        const std::vector<uint32_t>& first;
        const std::vector<uint32_t>& last;
        bool accepted;
    };
    const Case cases[] = {
        {two, three, true}, {three, two, true}, {none, two, true}, {two, tooMany, false}, {tooMany, two, false},
    };
    auto colours = [](int region) {
        std::vector<uint32_t> out;
        for (int i = 0; i < Spool_RGBCount(region); i++)
            out.push_back(Psx_Read32(PSXRegions[region].pRGBs + 4 * i));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.size() << " colours, then " << c.last.size());
        PsxFile f = SkaterPsx();
        f.chunks[0] = RgbsChunk(c.first);
        f.chunks.push_back(RgbsChunk(c.last));
        const PsxBuilt built = BuildPsx(f);
        const int level = LoadRegion("level", built.bytes, built.bytes.size());
        EXPECT_EQ(PSXRegions[level].pFile != nullptr, c.accepted) << TestLog();
        Bytes copy = built.bytes;
        const int compacted = PlaySel_CompactSkaterPSX(copy.data(), copy.size());
        EXPECT_EQ(compacted > 0, c.accepted);
        if (c.accepted && compacted > 0) {
            const int select = LoadRegion("select", copy, size_t(compacted));
            EXPECT_EQ(colours(level), c.last);
            EXPECT_EQ(colours(select), c.last);
            ClearRegion(select, 1, 0);
        }
        ClearRegion(level, 1, 0);
    }
}

TEST_F(PlayerSpoolTest, CachedModelInstallsAnyNumberOfTimes)
{
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    const int region = NewRegion("GENERIC");
    const int used = Used[SMALLHEAP];
    for (int i = 0; i < 3; i++) {
        spool.InstallModel(region, i % 2);
        ASSERT_NE(PSXRegions[region].pFile, nullptr) << TestLog();
        EXPECT_EQ(Spool_ModelCount(region), 2);
        EXPECT_EQ(Spool_RGBCount(region), 3);
    }
    spool.InstallModel(region, 1);
    EXPECT_EQ(Spool_ModelCount(region), 2);
    EXPECT_LE(Used[SMALLHEAP] - used, Mem_GetBlockSize(const_cast<void*>(spool.CachedModel(1))) + 64)
        << "one installed copy at a time";
}

// A skater whose every part has one textured face on palette 0x16 of one
// colour: skaters of different colours share the palette's checksum.
PsxFile ColouredSkaterPsx(uint16_t colour, int models = 2)
{
    PsxFile f = SkaterPsx(models);
    f.palettes16 = {PaletteRecord(0x16, std::vector<std::uint16_t>(16, colour))};
    for (PsxModel& m : f.models) {
        m.faces[0].flags = FACEFLAGS_TEXTURED;
        m.faces[0].texture = 0;
    }
    return f;
}

// The preloader with the display up, so that installed textures are built as
// the drawing reads them.
class PlayerSpoolDrawTest : public PlayerSpoolTest {
protected:
    void SetUp() override
    {
        PlayerSpoolTest::SetUp();
        PCinit();
        StartHeadlessDisplay(320, 240, true);
        D3DTEX_Init();
    }
    void TearDown() override
    {
        PlayerSpoolTest::TearDown();
        D3DTEX_ClearTextureList();
        StopHeadlessDisplay();
    }
    // The texel a textured face draws at palette index 1, as the software
    // renderer reads its texture's memory copy; 0 when a face has no texture.
    static uint16_t DrawnTexel(int region)
    {
        uint16_t texel = 0;
        for (int m = 0; m < Spool_ModelCount(region); m++) {
            SModel* model = Spool_Model(region, m);
            SFace* f = Model_FirstFace(model);
            for (int k = 0; k < model->NumFaces; k++, f = Face_Next(f)) {
                if (!(Face_Flags(f) & FACEFLAGS_TEXTURED))
                    continue;
                const Texture* t = Face_Texture(f);
                if (t == nullptr || t->d3dTexture == nullptr || t->d3dTexture->texData == nullptr)
                    return 0;
                uint16_t v;
                std::memcpy(&v, static_cast<const uint8_t*>(t->d3dTexture->texData) + 2, 2);
                if (texel != 0 && v != texel)
                    return 0;
                texel = v;
            }
        }
        return texel;
    }
    // Every palette the texture manager lists lies in a loaded file or is its own.
    static bool PalettesLive()
    {
        for (D3DPaletteListEntry* p = palFront; p != nullptr; p = p->next)
            if (!DrawingPaletteLive(*p))
                return false;
        return true;
    }
    // Skaters 0 and 1, of one palette checksum in colours of their own,
    // installed in turn into one region, then the region cleared.
    void InstallInTurn(int skater1Parts)
    {
        dir.write(std::string("data/") + Player_SkaterModelName(0, 0) + ".psx",
                  BuildPsx(ColouredSkaterPsx(0x801F)).bytes);
        dir.write(std::string("data/") + Player_SkaterModelName(1, 0) + ".psx",
                  BuildPsx(ColouredSkaterPsx(0x83E0, skater1Parts)).bytes);
        CountingOwner owner;
        PlayerSpool spool;
        spool.SetOwner(&owner);
        Settle(spool, 0);
        ASSERT_TRUE(spool.IsModelReady(0) && spool.IsModelReady(1));
        const int used0 = Used[0], used1 = Used[1];
        const int region = NewRegion("GENERIC");
        uint16_t drawn[2] = {};
        for (int skater : {0, 1, 0, 1}) {
            SCOPED_TRACE(skater);
            spool.InstallModel(region, skater);
            ASSERT_NE(PSXRegions[region].pFile, nullptr) << TestLog();
            EXPECT_STREQ(PSXRegions[region].Name, "GENERIC");
            EXPECT_EQ(Spool_ModelCount(region), skater == 0 ? 2 : skater1Parts);
            EXPECT_EQ(palCount, 1) << "one palette of the one live file";
            EXPECT_TRUE(PalettesLive());
            const uint16_t texel = DrawnTexel(region);
            ASSERT_NE(texel, 0);
            if (drawn[skater] == 0)
                drawn[skater] = texel;
            EXPECT_EQ(texel, drawn[skater]) << "each install draws in its own colours";
        }
        EXPECT_NE(drawn[0], drawn[1]);
        ClearRegion(region, 1, 0);
        EXPECT_EQ(Used[0], used0);
        EXPECT_EQ(Used[1], used1);
        EXPECT_TRUE(PalettesLive());
    }
};

// Installing into a region that holds a file leaves nothing of the old one:
// its items, textures and palettes go, and a palette checksum shared with the
// file before is drawn with the new file's colours. Every copy is a block of
// the cached model's size, so in the game's heap each lands where the one
// before was freed: skater 1's file is laid out as skater 0's, then has a
// part more, which moves its palette records.
TEST_F(PlayerSpoolDrawTest, InstallingOverAFileLeavesNothingOfItAndDrawsTheNewColours)
{
    for (int parts : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "skater 1 of " << parts << " parts");
        InstallInTurn(parts);
    }
}

// A cached file the loader refuses frees the region whole: the region stays
// the preview's, so the next install and the clear still free what it holds.
TEST_F(PlayerSpoolTest, ARefusedInstallLeavesTheRegionToTheNext)
{
    PsxBuilt lying = BuildPsx(SkaterPsx());
    lying.Set32(lying.modelOffsetWord[0], 0x7FFFFFF0);
    dir.write(std::string("data/") + Player_SkaterModelName(2, 0) + ".psx", lying.bytes);
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    ASSERT_NE(spool.CachedModel(2), nullptr) << "the compaction does not read model offsets";
    const int used0 = Used[0], used1 = Used[1];
    const int region = NewRegion("GENERIC");
    for (int skater : {0, 2, 1, 2, 0}) {
        SCOPED_TRACE(skater);
        spool.InstallModel(region, skater);
        EXPECT_EQ(PSXRegions[region].pFile == nullptr, skater == 2) << TestLog();
        EXPECT_STREQ(PSXRegions[region].Name, "GENERIC");
    }
    ClearRegion(region, 1, 0);
    EXPECT_EQ(Used[0], used0);
    EXPECT_EQ(Used[1], used1);
}

// The preview's region borrows the animation region's animations: every
// install keeps them, a refused one too, so the skater installed after a
// refused file is posed by them.
TEST_F(PlayerSpoolTest, InstallsKeepTheAnimationsTheRegionBorrows)
{
    PsxBuilt lying = BuildPsx(SkaterPsx());
    lying.Set32(lying.modelOffsetWord[0], 0x7FFFFFF0);
    dir.write(std::string("data/") + Player_SkaterModelName(2, 0) + ".psx", lying.bytes);
    // One stored animation of two frames of two parts (a model file has one
    // item, so one part is posed), and the parts' hierarchy.
    RawAnim anim;
    anim.frames = 2;
    anim.poses.resize(4);
    anim.poses[1].t[0] = 11;
    anim.poses[1].t[1] = -22;
    anim.poses[1].t[2] = 33;
    PsxFile anims;
    anims.chunks = {RawAnimChunk({anim}), HierChunk({0, 0})};
    dir.write(std::string("data/") + kPlayerSpoolAnimFile + ".psx", BuildPsx(anims).bytes);
    const int animRegion = Spool_LoadSkaterPSX(kPlayerSpoolAnimFile, 0);
    ASSERT_GE(animRegion, 0) << TestLog();
    const SPSXRegion& a = PSXRegions[animRegion];
    ASSERT_NE(a.pAnims, nullptr);
    ASSERT_NE(a.pHierarchy, nullptr);

    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    const int region = NewRegion("GENERIC");
    SPSXRegion& r = PSXRegions[region];
    r.pAnims = a.pAnims;
    r.AnimBytes = a.AnimBytes;
    r.HasAnims = 1;
    r.pHierarchy = a.pHierarchy;
    r.HierarchyBytes = a.HierarchyBytes;
    for (int skater : {0, 2, 1}) {
        SCOPED_TRACE(skater);
        spool.InstallModel(region, skater);
        EXPECT_EQ(r.pFile == nullptr, skater == 2) << TestLog();
        EXPECT_STREQ(r.Name, "GENERIC");
        EXPECT_EQ(r.pAnims, a.pAnims);
        EXPECT_EQ(r.AnimBytes, a.AnimBytes);
        EXPECT_EQ(r.HasAnims, 1);
        EXPECT_EQ(r.pHierarchy, a.pHierarchy);
        EXPECT_EQ(r.HierarchyBytes, a.HierarchyBytes);
    }
    auto skater = std::make_unique<CSuper>();
    skater->mRegion = uint8_t(region);
    skater->mAnim = 0;
    skater->mFrame = 1;
    const SMatrix* pose = Decomp_GetAnimTransform(skater.get());
    ASSERT_NE(pose, nullptr) << "the skater after the refused one has no animation";
    EXPECT_EQ(pose->t[0], 11);
    EXPECT_EQ(pose->t[1], -22);
    EXPECT_EQ(pose->t[2], 33);
}

TEST_F(PlayerSpoolTest, FilesWhoseCountsOrOffsetsLieAreRefused)
{
    const PsxBuilt good = BuildPsx(SkaterPsx());
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* logged;
    };
    const Case cases[] = {
        {"item count", good.itemCountWord, 0x0FFFFFFF, nullptr},
        {"chunk list offset", good.chunkListWord, 0x7FFFFFF0, "Can't find Packet terminator"},
        {"chunk length", good.chunkAt[1] + 4, 0x00FFFFF0, "Can't find Packet terminator"},
        {"unaligned chunk length", good.chunkAt[1] + 4, 6, "Can't find Packet terminator"},
        {"texture checksum count", good.textureCountWord, 0x01000000, nullptr},
        {"palette count", good.pal16CountWord, 0x00100000, nullptr},
        {"texture count", good.textureRecordCountWord, 0x00400000, nullptr},
        {"texture offset", good.textureRecordAt.empty() ? 0 : good.textureRecordCountWord + 4, 0x7FFFFF00, nullptr},
        {"colour depth", good.textureRecordAt[0] + 4, 8, "Invalid color depth 8"},
        {"texture size", good.textureRecordAt[0] + 16, 0x7FFF7FFF, nullptr},
    };
    for (const Case& c : cases) {
        StartTestLog();
        PsxBuilt bad = good;
        bad.Set32(c.at, c.value);
        EXPECT_EQ(PlaySel_CompactSkaterPSX(bad.bytes.data(), bad.bytes.size()), -1) << c.what;
        if (c.logged != nullptr) {
            EXPECT_NE(TestLog().find(c.logged), std::string::npos) << c.what;
        }
    }
    // No colours, and more than 256.
    for (int colours : {0, 257}) {
        PsxFile f = SkaterPsx();
        f.chunks[0] = RgbsChunk(std::vector<uint32_t>(size_t(colours), 0x00101010));
        PsxBuilt built = BuildPsx(f);
        EXPECT_EQ(PlaySel_CompactSkaterPSX(built.bytes.data(), built.bytes.size()), -1) << colours;
        EXPECT_NE(TestLog().find("Bad Numcolors " + std::to_string(colours)), std::string::npos);
    }
}

TEST_F(PlayerSpoolTest, RefusedModelFilesAreNotCached)
{
    // Too big for the model block (an animation left in), and a lying file.
    Bytes big = BuildPsx(SkaterPsx()).bytes;
    big.resize(size_t(kPlayerSpoolModelBytes) + 4, '\0');
    dir.write(std::string("data/") + Player_SkaterModelName(0, 0) + ".psx", big);
    PsxBuilt lying = BuildPsx(SkaterPsx());
    lying.Set32(lying.textureRecordAt[0] + 4, 8);
    dir.write(std::string("data/") + Player_SkaterModelName(1, 0) + ".psx", lying.bytes);
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    EXPECT_NE(TestLog().find("skat00.PSX file was too big (contains animation?))"), std::string::npos);
    EXPECT_EQ(spool.CachedModel(0), nullptr);
    EXPECT_EQ(spool.CachedModel(1), nullptr);
    EXPECT_FALSE(spool.IsModelReady(0));
    EXPECT_EQ(owner.refreshes, 0);
    EXPECT_NE(spool.CachedModel(2), nullptr) << "the others still load";
    // A model of exactly the block's size is kept.
    Bytes exact = BuildPsx(SkaterPsx()).bytes;
    exact.resize(size_t(kPlayerSpoolModelBytes), '\0');
    dir.write(std::string("data/") + Player_SkaterModelName(0, 0) + ".psx", exact);
    PlayerSpool again;
    again.SetOwner(&owner);
    Settle(again, 0);
    EXPECT_NE(again.CachedModel(0), nullptr);
}

TEST_F(PlayerSpoolTest, SkaterWhoseFilesAreMissingDoesNotHoldUpTheOthers)
{
    const std::string name = Player_SkaterModelName(1, 0);
    std::filesystem::remove(dir.path() / "data" / (name + ".psx"));
    std::filesystem::remove(dir.path() / "data" / (name + ".psh"));
    std::filesystem::remove(dir.path() / "data" / Player_SkaterInfo(1).FaceBitmap);
    CountingOwner owner;
    PlayerSpool spool;
    spool.SetOwner(&owner);
    Settle(spool, 0);
    EXPECT_EQ(Cached(spool), (std::set<int>{0, 2, 3, 4, 5, 10, 11, 12}));
    EXPECT_EQ(owner.faces[1], nullptr);
}

TEST_F(PlayerSpoolTest, PartMappingMatchesNamesExactlyWithinTheRenderRows)
{
    PlayerSpool spool;
    char hips[] = "hips", head[] = "head", arm[] = "arm", Head[] = "Head", board[] = "board";
    char* anims[] = {board, hips, head, arm};
    std::vector<char*> model(24, board);
    model[0] = hips;
    model[1] = Head; // no exact match: keeps its value
    model[2] = arm;
    model[3] = head;
    StartTestLog();
    spool.BuildAnimOrder(5, anims, 4, model.data(), int(model.size()));
    EXPECT_EQ(spool.AnimOrder(0, 5), 1);
    EXPECT_EQ(spool.AnimOrder(1, 5), 0);
    EXPECT_EQ(spool.AnimOrder(2, 5), 3);
    EXPECT_EQ(spool.AnimOrder(3, 5), 2);
    EXPECT_EQ(spool.AnimOrder(18, 5), 0);
    EXPECT_EQ(spool.AnimOrder(0, 4), 0) << "other skaters untouched";
    EXPECT_NE(TestLog().find("24 model parts"), std::string::npos) << "parts past the table are reported";
    spool.BuildAnimOrder(5, nullptr, 0, model.data(), 0);
    for (const char* message : {"No list of animation part names", "No anim parts", "No model parts"})
        EXPECT_NE(TestLog().find(message), std::string::npos) << message;
}

TEST_F(PlayerSpoolTest, SkaterNumbersOutsideTheTableAreRefused)
{
    PlayerSpool spool;
    StartTestLog();
    for (int s : {-1, 14}) {
        spool.SetModel(s, PlayerSpool_Alloc(16));
        EXPECT_FALSE(spool.IsModelReady(s));
    }
    EXPECT_EQ(spool.CountCached(), 0);
    EXPECT_NE(TestLog().find("Invalid skater num"), std::string::npos);
}

} // namespace
