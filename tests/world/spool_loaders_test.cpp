/*
 * Builds small model, animation and part-name files in memory, writes them to the test's data
 * directory and loads them by bare name, then checks the region table, the bytes left in memory
 * and the log. The animation and model loads meet in the join, where a model region borrows the
 * animations and hierarchy of an animation region and lends its model table in return. That makes
 * order matter: the animation file is loaded first, and its region number is passed to the model
 * load. Loads started with Spool_PSX are only queued, so those tests call SpoolSync before they
 * look at the region.
 */
#include "world/spool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "world/objects/ob.h"
#include "render/pal.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "world/decomp.h"

using namespace fixture;

namespace {

class Loaders : public SpoolTest {
protected:
    // A player's skater model reads the trick file: skater 0 has no tricks.
    Loaders() { Write("tricks.bin", TrickFile().bytes()); }
    void Write(const std::string& name, const Bytes& bytes) { dir.write("data/" + name, bytes); }
};

// A pose told apart by its x translation alone, so a test can see from one number which animation
// and part it was given.
Pose At(int16_t x)
{
    Pose p;
    p.t[0] = x;
    return p;
}

// An animation file for two-part models: animation k moves part 1 to 10 k.
PsxFile AnimFile(int count)
{
    // Each animation has a single frame and so just two poses, one per part; part 0 stays at x 0.
    // The two-entry hierarchy has to match that part count.
    PsxFile f;
    std::vector<RawAnim> anims;
    for (int k = 0; k < count; k++) {
        RawAnim a;
        a.frames = 1;
        a.poses = {At(0), At(int16_t(10 * k))};
        anims.push_back(a);
    }
    f.chunks.push_back(RawAnimChunk(anims));
    f.chunks.push_back(HierChunk({0, 0}));
    return f;
}

// A two-part model in which part i draws model i, and model i has one added face using texture i.
// A texture found through a part therefore shows which part was searched. The three colours make a
// table of 12 bytes, and the hierarchy matches the two parts of AnimFile.
PsxFile SkaterPsx()
{
    PsxFile f;
    for (int i = 0; i < 2; i++) {
        PsxModel m = FlatModel();
        PsxFace t = Quad(0, 1, 2, 3);
        t.flags |= 1;
        t.texture = uint32_t(i);
        m.faces.push_back(t);
        f.models.push_back(m);
        f.items.push_back({0, 0, 0, 0, uint16_t(i)});
    }
    AddTwoSmallTextures(f);
    f.chunks.push_back(RgbsChunk({0x111111, 0x222222, 0x333333}));
    f.chunks.push_back(HierChunk({0, 0}));
    return f;
}

} // namespace

TEST_F(Loaders, DefaultAnimationsKeepsTheListedOnes)
{
    Write("anims.psx", BuildPsx(AnimFile(4)).bytes);
    int region = Spool_LoadSkaterPSX("anims", 0); // not the player's: animations 0 and 1
    ASSERT_GE(region, 0);
    const SPSXRegion& r = PSXRegions[region];
    EXPECT_EQ(r.State, 2);
    ASSERT_NE(r.pAnims, nullptr);
    // The chunk's 8-byte header stays in front of the table, so its type lies 8 bytes before
    // pAnims. The table is a count followed by 8-byte entries: entry k starts at 4 + 8k and its
    // second word is at 8 + 8k.
    EXPECT_EQ(Psx_Read32(r.pAnims - 8), uint32_t(CHUNK_ANIMS));
    // The count stays 4 although two animations are dropped: entries are zeroed, not removed, so
    // animation numbers keep their meaning.
    EXPECT_EQ(Psx_Read32(r.pAnims), 4u);
    EXPECT_NE(Psx_Read32(r.pAnims + 8), 0u);
    EXPECT_NE(Psx_Read32(r.pAnims + 16), 0u);
    EXPECT_EQ(Psx_Read32(r.pAnims + 20), 0u);
    EXPECT_EQ(Psx_Read32(r.pAnims + 24), 0u);
    EXPECT_EQ(Psx_Read32(r.pAnims + 28), 0u);
    // Two bodies of two poses and the hierarchy remain.
    EXPECT_EQ(r.FileSize, 12u + 8 + 4 + 32 + 2 * 48 + 4);
    ASSERT_NE(r.pHierarchy, nullptr);
    EXPECT_EQ(Psx_Read16(r.pHierarchy + 2), 0);
    // The name in capitals finds the region loaded in small letters, and no second copy is made.
    EXPECT_EQ(Spool_LoadSkaterPSX("ANIMS", 0), region) << "already loaded";
}

TEST_F(Loaders, BadAnimationNumbersAreReportedNotStored)
{
    Write("anims.psx", BuildPsx(AnimFile(3)).bytes);
    Spool_PSX("anims", 0, 0, 1);
    SpoolSync();
    int region = Spool_FindRegion("anims");
    // Two lists back to back, each ended by -1: the default animations 2, 600 and -5, then the
    // extra ones 700 and 0. The file holds animations 0 to 2, so only 2 and 0 can be kept, and
    // animation 1, named in neither list, is dropped. A bad number must not end its list early, or
    // the 0 after 700 would be lost.
    const int16_t lists[] = {2, 600, -5, -1, 700, 0, -1};
    DefaultAnimations(region, lists);
    EXPECT_NE(TestLog().find("Bad Anim number in DefaultAnimations"), std::string::npos);
    EXPECT_NE(TestLog().find("Bad Anim number 700 in Extra Animations"), std::string::npos);
    const SPSXRegion& r = PSXRegions[region];
    EXPECT_NE(Psx_Read32(r.pAnims + 8), 0u);
    EXPECT_EQ(Psx_Read32(r.pAnims + 16), 0u);
    EXPECT_NE(Psx_Read32(r.pAnims + 24), 0u);
}

TEST_F(Loaders, PlayerSkaterKeepsTheSelectedLists)
{
    Write("player.psx", BuildPsx(AnimFile(20)).bytes);
    int region = Spool_LoadSkaterPSX("player", 1);
    ASSERT_GE(region, 0);
    int kept = 0;
    for (int k = 0; k < 20; k++)
        kept += Psx_Read32(PSXRegions[region].pAnims + 8 + 8 * k) != 0;
    EXPECT_EQ(kept, 17) << "0 to 14, 16 and 17";
    // The walk stops at the first -1, at index 71. The extra list starts right after it, so a -1
    // at index 72 means that list has no entries.
    int n = 0;
    while (SkaterAnimList[n] != -1)
        n++;
    EXPECT_EQ(n, 71);
    EXPECT_EQ(SkaterAnimList[72], -1) << "an empty extra list";
}

TEST_F(Loaders, ModelJoinsItsAnimations)
{
    Write("anims.psx", BuildPsx(AnimFile(2)).bytes);
    Write("skater.psx", BuildPsx(SkaterPsx()).bytes);
    int anims = Spool_LoadSkaterPSX("anims", 0);
    // The file is built again just for its size, to show that the region shrinks once it is
    // joined.
    const uint32_t before = uint32_t(BuildPsx(SkaterPsx()).bytes.size());
    int model = Spool_LoadModelWithAnims("skater", anims);
    ASSERT_GE(model, 0);
    // A reference into the region table, not a copy, so the checks after ClearRegion below see the
    // fields change.
    SPSXRegion& m = PSXRegions[model];
    EXPECT_EQ(m.State, 1);
    EXPECT_LT(m.FileSize, before);
    // The join goes both ways: the model takes the animation table and hierarchy, and the
    // animation region takes the model table. Neither owns what it borrowed.
    EXPECT_EQ(m.pAnims, PSXRegions[anims].pAnims);
    EXPECT_EQ(m.pHierarchy, PSXRegions[anims].pHierarchy);
    EXPECT_EQ(PSXRegions[anims].pModelTable, m.pModelTable);
    // The shrunk block keeps its colour table, checksums and textures.
    EXPECT_EQ(Spool_RGBCount(model), 3);
    EXPECT_EQ(Psx_Read32(m.pRGBs + 8), 0x333333u);
    EXPECT_EQ(m.pModelChecksums[1], 0x1001u);
    EXPECT_EQ(Spool_TextureCount(model), 2);
    EXPECT_EQ(Spool_RegionTexture(model, 1), Spool_FindTexture(0xC0FFEE));
    // The checked layout names what the shrunk block holds: its colour table
    // alone, where it now lies.
    for (uint32_t off = 0; off < m.FileSize; off += 4)
        EXPECT_EQ(Spool_ChunkBytes(model, m.pFile + off), m.pFile + off == m.pRGBs ? 12u : 0u) << "offset " << off;
    // Decoding through the model's region proves the borrowed pointers usable: animation 1 puts
    // part 1 at 10 x 1 = 10.
    CSuper* s = new CSuper;
    s->mRegion = uint8_t(model);
    s->mAnim = 1;
    SMatrix* pose = Decomp_GetAnimTransform(s);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose[1].t[0], 10);
    delete s;
    EXPECT_EQ(Spool_LoadModelWithAnims("skater", anims), model);
    // Clearing the animations first leaves the model without them, not
    // pointing into a freed block.
    ClearRegion(anims, 1, 0);
    EXPECT_EQ(m.pAnims, nullptr);
    EXPECT_EQ(m.pHierarchy, nullptr);
    CSuper* after = new CSuper;
    after->mRegion = uint8_t(model);
    EXPECT_EQ(Decomp_GetAnimTransform(after), nullptr);
    delete after;
    // Clearing the model also takes its textures out of the checksum lookup.
    ClearRegion(model, 1, 0);
    EXPECT_EQ(Spool_FindTexture(0xC0FFEE), nullptr);
    EXPECT_EQ(Spool_LoadModelWithAnims("missing", anims), -1);
    EXPECT_EQ(Spool_FindRegion("missing"), -1);
}

// The animation region reads the models of the table its joined model lends
// it through that model's file, where the table's offsets and checksums point.
TEST_F(Loaders, TheAnimationsReadTheLentModelTableThroughItsOwnFile)
{
    Write("anims.psx", BuildPsx(AnimFile(2)).bytes);
    Write("skater.psx", BuildPsx(SkaterPsx()).bytes);
    const int anims = Spool_LoadSkaterPSX("anims", 0);
    ASSERT_GE(anims, 0);
    const int model = Spool_LoadModelWithAnims("skater", anims);
    ASSERT_GE(model, 0);
    const SPSXRegion& m = PSXRegions[model];
    // The animation file has no models of its own, so both of these come from the lent table.
    ASSERT_EQ(Spool_ModelCount(anims), 2);
    for (int i = 0; i < 2; i++) {
        SModel* lent = Spool_Model(anims, i);
        EXPECT_EQ(lent, Spool_Model(model, i)) << "model " << i;
        // Equal pointers alone could both be wrong, so the address is also checked to lie within
        // the model's own file block.
        const auto* at = reinterpret_cast<const uint8_t*>(lent);
        EXPECT_TRUE(at >= m.pFile && at < m.pFile + m.FileSize) << "model " << i;
    }
    // An object placed from the animation file gets the lender's model and
    // its checksum.
    CItem item;
    // The item names the animation region, yet its model 1 and checksum 0x1001 are those of the
    // lender.
    item.mRegion = uint8_t(anims);
    item.mModel = 1;
    EXPECT_EQ(Spool_GetItemModel(&item), Spool_Model(model, 1));
    EXPECT_EQ(Spool_ItemModelChecksum(&item), 0x1001u);
    EXPECT_EQ(Spool_GetModel(0x1001, anims), 1);
}

TEST_F(Loaders, BoardTextureIsTheOneWithMostColours)
{
    PsxFile f = SkaterPsx();
    // Sixteen different pixel values give the second texture 16 colours against 8 in the first,
    // which keeps the fixture's pixels.
    f.textures[1].pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Write("board.psx", BuildPsx(f).bytes);
    int region = Spool_PSX("board", 0, 0, 1);
    SpoolSync();
    uint32_t sums[32];
    int count = 0;
    EXPECT_EQ(Spool_CollectModelTextures(region, 1, sums, &count, 32), 1);
    EXPECT_EQ(sums[0], 0xC0FFEEu);
    EXPECT_EQ(Spool_CountTextureColours(0xB0A4D), 8);
    EXPECT_EQ(Spool_CountTextureColours(0xC0FFEE), 16);
    // With room for 0 checksums, part 0's texture is reported and not stored, and the count stays
    // at 0.
    count = 0;
    Spool_CollectModelTextures(region, 0, sums, &count, 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(TestLog().find("Too many checksums!"), std::string::npos);
}

TEST_F(Loaders, PartNamesFile)
{
    Write("skat.psh", PshFile("skat", {{"head", "HEAD01"}, {"board", "brd"}, {"arm", "ARM_L"}}));
    char* names[8] = {};
    char* parts[8] = {};
    // Starts at -1 so that the count checked below must have been written by the call.
    int count = -1;
    char* text = Spool_LoadPSH("skat", names, parts, &count, 8);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(parts[0], "head");
    EXPECT_STREQ(names[0], "head01");
    EXPECT_STREQ(parts[1], "board");
    EXPECT_STREQ(names[1], "brd");
    EXPECT_STREQ(names[2], "arm_l") << "the part name ends at its first underscore, the name at a blank";
    EXPECT_STREQ(parts[2], "arm");
    Mem_Delete(text);

    // With room for one piece the first is kept and the other two are dropped with a report; the
    // text is still returned and must be freed.
    text = Spool_LoadPSH("skat", names, parts, &count, 1);
    EXPECT_EQ(count, 1);
    EXPECT_NE(TestLog().find("Too many pieces in skat.psh"), std::string::npos);
    Mem_Delete(text);

    Write("none.psh", "nothing here\n");
    // The array of part names may be null. A file with no matching parts still returns its text,
    // with a count of 0, unlike a missing file, which gives null.
    text = Spool_LoadPSH("none", names, nullptr, &count, 8);
    EXPECT_EQ(count, 0);
    EXPECT_NE(TestLog().find("No nonepart_ parts found in none.PSH file!"), std::string::npos);
    Mem_Delete(text);

    EXPECT_EQ(Spool_LoadPSH("ninechars", names, parts, &count, 8), nullptr);
    EXPECT_NE(TestLog().find("Filename is too long"), std::string::npos);
    EXPECT_EQ(Spool_LoadPSH("absent", names, parts, &count, 8), nullptr);
}

TEST_F(Loaders, RefusedOrMissingFilesGiveMinusOne)
{
    PsxBuilt bad = BuildPsx(AnimFile(2));
    // Overwrites the second word of the first chunk's header with a value far beyond the file's
    // size, so the file is refused and its region given up.
    bad.Set32(bad.chunkAt[0] + 4, 0x7FFFFFF0);
    Write("bad.psx", bad.bytes);
    EXPECT_EQ(Spool_LoadSkaterPSX("bad", 0), -1);
    EXPECT_EQ(Spool_FindRegion("bad"), -1);
    EXPECT_NE(TestLog().find("PSX bad refused"), std::string::npos);
    EXPECT_EQ(Spool_LoadSkaterPSX("nofile", 0), -1);
    EXPECT_EQ(Spool_FindRegion("nofile"), -1);
    EXPECT_EQ(Spool_LoadSkaterPSX("toolongname", 0), -1);
    Write("skater.psx", BuildPsx(SkaterPsx()).bytes);
    // The model file exists, so the missing animation region alone makes this load fail.
    EXPECT_EQ(Spool_LoadModelWithAnims("skater", -1), -1);
    EXPECT_NE(TestLog().find("No anim region"), std::string::npos);
    // None of the failed loads may leave a file block behind in any region.
    for (const SPSXRegion& r : PSXRegions)
        EXPECT_EQ(r.pFile, nullptr);
}

TEST_F(Loaders, BoardTextureOfTheSkatersPartSixteen)
{
    PsxFile f = SkaterPsx();
    f.chunks.pop_back(); // the two-part hierarchy would not fit 17 parts
    // Fills up to 17 parts so that index 16 exists. The model is added before its item, which
    // makes size() - 1 the new model's own index.
    while (f.models.size() < 17) {
        f.models.push_back(FlatModel());
        f.items.push_back({0, 0, 0, 0, uint16_t(f.models.size() - 1)});
    }
    // Part 16 uses both textures, so the search has to choose: 16 colours in the second beat 8 in
    // the first.
    for (uint32_t t = 0; t < 2; t++) {
        PsxFace face = Quad(0, 1, 2, 3);
        face.flags |= 1;
        face.texture = t;
        f.models[16].faces.push_back(face);
    }
    f.textures[1].pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Write("skater.psx", BuildPsx(f).bytes);
    int region = Spool_PSX("skater", 0, 0, 1);
    SpoolSync();
    ASSERT_EQ(PSXRegions[region].State, 1);
    CPelko* skater = new CPelko;
    skater->mRegion = uint8_t(region);
    // Render slot i draws part i.
    skater->mUseAnimOrder = 1;
    // An identity order, so that part 16 is looked up under its own number.
    for (int i = 0; i < MAX_RENDER_ITEMS; i++)
        skater->mAnimOrder[i] = uint8_t(i);
    EXPECT_EQ(Spool_FindBoardTexture(skater), 0xC0FFEEu);
    skater->mSkater = 13;
    EXPECT_EQ(Spool_FindBoardTexture(skater), 0u) << "the custom skater has no board search";
    delete skater;
}

TEST_F(Loaders, ClearAllWaitsForPendingLoads)
{
    Write("pending.psx", BuildPsx(AnimFile(1)).bytes);
    // No SpoolSync follows, so the load is still queued when everything is cleared. The clear has
    // to deal with it first, or it could finish later into a region already given up.
    int region = Spool_PSX("pending", 0, 0, 1);
    ASSERT_GE(region, 0);
    EXPECT_TRUE(Spool_IsBusy());
    Spool_ClearAll();
    EXPECT_FALSE(Spool_IsBusy());
    EXPECT_EQ(PSXRegions[region].Name[0], 0);
    EXPECT_EQ(PSXRegions[region].pFile, nullptr);
}
