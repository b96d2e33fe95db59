// The generated park level: its image, items and region, gaps and their
// curtains, and the zone grid the collision queries read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/mem.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "runtime/globals.h"
#include "runtime/sysexit.h"
#include "support/exit_trap.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "world/m3d.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/spool.h"

using namespace fixture;

namespace {

constexpr int kDouble = 116; // 2x1

// Holds the region number that GeneratePark fills in, so a later generation in the same test is
// handed the region of the one before.
class ParkLevelTest : public ParkTest {
protected:
    // The level is released here even if a test has done so already, since a second release finds
    // nothing to free.
    void TearDown() override
    {
        LevelGen_ReleaseLevel(true);
        ParkTest::TearDown();
    }
    // Generates the park into ParkLevelRegion; the image.
    uint8_t* Generate(bool rebuild = true) { return static_cast<uint8_t*>(gen->GeneratePark(&region, rebuild)); }
    CItem* Items() const { return PSXRegions[region].pItems; }
    int region = -1;
};

TEST_F(ParkLevelTest, AnEmptyParkIsStillALevelOfFloorWallsAndZones)
{
    Start(0, 1);
    // The wall item keeps what the wall file's item holds.
    CItem& wallItem = PSXRegions[gen->WallRegion].pItems[0];
    // Values unlike the defaults, so that a wall item built afresh instead of copied would show up
    // below.
    wallItem.mFrame = 3;
    wallItem.mAnim = 4;
    wallItem.mAngles.vy = 1024;
    wallItem.mPos.vx = 77 << 12;
    uint8_t* image = Generate();
    ASSERT_NE(image, nullptr);
    ASSERT_GE(region, 0);
    EXPECT_EQ(region, ParkLevelRegion);
    EXPECT_STREQ(PSXRegions[region].Name, "edit");
    EXPECT_EQ(PSXRegions[region].State, 1);
    // 24 by 24 in the editor: 144 ground blocks, then the wall file's item.
    const int floors = 144, N = floors + 1;
    // 24 by 24 cells are 576, so 144 blocks cover four cells each.
    EXPECT_EQ(gen->ModelCount, floors);
    EXPECT_EQ(ParkModelCount, floors);
    EXPECT_EQ(ParkItemCount, N);
    EXPECT_EQ(Psx_Read32(image), PSXVERSION);
    EXPECT_EQ(int(Psx_Read32(image + 8)), N);
    EXPECT_EQ(Spool_ItemCount(region), N);
    EXPECT_EQ(Spool_ModelCount(region), N);
    EXPECT_EQ(gen->FirstGapItem, nullptr);
    // Items and models run in step: item i uses model i, and the model's checksum is i + 1, so the
    // checksums start at 1 rather than 0.
    for (int i = 0; i < N; i++) {
        EXPECT_EQ(Items()[i].mModel, i);
        EXPECT_EQ(Items()[i].mRegion, region);
        EXPECT_EQ(PSXRegions[region].pModelChecksums[i], uint32_t(i + 1));
        ASSERT_NE(Spool_Model(region, i), nullptr);
    }
    const CItem& wall = Items()[floors];
    EXPECT_EQ(wall.mFrame, 3);
    EXPECT_EQ(wall.mAnim, 4);
    EXPECT_EQ(wall.mAngles.vy, 1024);
    EXPECT_EQ(wall.mPos.vx, 77 << 12);
    EXPECT_EQ(wall.mNextItem, nullptr);
    EXPECT_EQ(EnviroRegion[0], region);
    EXPECT_EQ(EnviroItemList, Items());
    // The zone chunk leads the chunk list and the -1 follows it.
    const uint32_t chunks = Psx_Read32(image + 4);
    EXPECT_EQ(Psx_Read32(image + chunks), uint32_t(kZoneChunkId));
    // The length word leaves out the eight bytes of id and length, while kZoneChunkEmpty counts
    // the whole chunk. The closing -1 therefore stands kZoneChunkEmpty bytes after the id.
    EXPECT_EQ(Psx_Read32(image + chunks + 4), uint32_t(kZoneChunkEmpty - 8));
    EXPECT_EQ(int32_t(Psx_Read32(image + chunks + kZoneChunkEmpty)), -1);
    EXPECT_EQ(ZoneGrid.Loaded, 1);
    // Item positions are the instances' world positions.
    const EditorOutModel* first = gen->FloorModels;
    // Instances hold whole units and items hold 12 fraction bits, hence the shift.
    EXPECT_EQ(Items()[0].mPos.vx, first->Pos[0] << 12);
    // The instance points straight into the generated items and image, so these pointers go stale
    // once a new generation replaces them.
    EXPECT_EQ(first->Item, &Items()[0]);
    EXPECT_EQ(first->Written, Spool_Model(region, 0));
}

TEST_F(ParkLevelTest, TheImageSizeIsTheSumOfItsParts)
{
    PsxFile theme = ParkThemeFile();
    theme.textureChecksums = {0xABCD01, 0xABCD02};
    WriteParkTheme(dir, 1, 1, theme);
    Start(0, 1, false, true);
    ASSERT_TRUE(gen->ThemeLoaded());
    ASSERT_TRUE(Place(kBench, 3, 3));
    ASSERT_TRUE(Place(kDouble, 5, 3));
    ASSERT_EQ(gen->AddGapEnd(3, 0, 3, -1), 0);
    ASSERT_EQ(gen->AddGapEnd(5, 0, 3, 0), 0);
    // Checksums from a file are entered with SpoolChecksumOffset added, so a lookup has to add it
    // as well.
    Texture* t = Spool_FindTexture(0xABCD01 + uint32_t(SpoolChecksumOffset));
    ASSERT_NE(t, nullptr);
    const int before = t->Usage;
    uint8_t* image = Generate();
    ASSERT_NE(image, nullptr);
    int models = 0;
    for (EditorOutModel* list : {gen->Placed, gen->FloorModels})
        for (EditorOutModel* m = list; m; m = m->Next)
            models += m->Size;
    SModel* wallModel = Spool_Model(region, gen->ModelCount);
    ASSERT_NE(wallModel, nullptr);
    // A model is its head, then 8 bytes for each vertex and each normal, then its faces. Faces
    // differ in length, so they have to be walked one by one.
    int wallBytes = int(sizeof(SModel)) + 8 * (wallModel->NumVerts + wallModel->NumNormals);
    SFace* f = Model_FirstFace(wallModel);
    for (int k = 0; k < wallModel->NumFaces; k++, f = Face_Next(f))
        wallBytes += int(Face_Bytes(f));
    const int N = gen->ItemCount, T = 2;
    // One wall item and two curtains, one for each end of the gap, come on top of the park's own
    // models.
    EXPECT_EQ(N, gen->ModelCount + 1 + 2);
    // With no destination and the second argument true, BuildZoneGrid writes nothing and returns
    // the size in bytes.
    const int zone = gen->BuildZoneGrid(nullptr, true, false);
    // In order: 12 bytes of version, chunk offset and item count, 36 for each item, the model
    // count, an offset for each model, the models themselves, the zone chunk and the -1. The
    // remaining words are a checksum for each model, the texture count and an entry for each
    // texture.
    const int expected =
        12 + 36 * N + 4 + 4 * N + models + wallBytes + 2 * kGapModelBytes + zone + 4 + 4 * N + 4 + 4 * T;
    EXPECT_EQ(int(PSXRegions[region].FileSize), expected);
    EXPECT_EQ(Spool_TextureCount(region), T);
    EXPECT_EQ(Spool_RegionTexture(region, 0), t);
    // The theme file went after the build; the park's listing keeps the
    // texture.
    EXPECT_LT(Spool_FindRegion("SkEd1"), 0);
    // The theme's listing gave up one usage and the park's listing took one, so the count ends
    // where it began.
    EXPECT_EQ(t->Usage, before);
    EXPECT_EQ(Spool_FindTexture(0xABCD01 + uint32_t(SpoolChecksumOffset)), t);
}

TEST_F(ParkLevelTest, TextureUsagesRiseOncePerListingFile)
{
    PsxFile theme = ParkThemeFile();
    theme.textureChecksums = {0xABCD01};
    WriteParkTheme(dir, 1, 1, theme);
    Start(0, 1, false);
    Texture* t = Spool_FindTexture(0xABCD01 + uint32_t(SpoolChecksumOffset));
    ASSERT_NE(t, nullptr);
    // This count already includes the theme file's own listing, which stays loaded here.
    const int before = t->Usage;
    ASSERT_NE(Generate(), nullptr);
    EXPECT_EQ(t->Usage, before + 1);
    // Generating again releases the old listing first.
    ASSERT_NE(Generate(false), nullptr);
    // Without the release in between, the count would climb to before + 2 and the texture would
    // outlive the level.
    EXPECT_EQ(t->Usage, before + 1);
    LevelGen_ReleaseLevel(true);
    EXPECT_EQ(t->Usage, before);
}

TEST_F(ParkLevelTest, RegeneratingReusesTheRegionWithANewGreyTable)
{
    Start(0, 1);
    ASSERT_NE(Generate(), nullptr);
    const int first = region;
    // Measured after the first generation, so each pass below must free as much as it allocates.
    const int used0 = Used[0], used1 = Used[BIGHEAP];
    for (int pass = 0; pass < 3; pass++) {
        // The first pass rebuilds and the other two do not, so both ways of generating are held to
        // the same heap figures.
        ASSERT_NE(Generate(pass == 0), nullptr);
        EXPECT_EQ(region, first);
        EXPECT_EQ(Spool_RGBCount(region), 256);
        const auto* grey = reinterpret_cast<const uint32_t*>(PSXRegions[region].pRGBs);
        EXPECT_EQ(pColourTable, grey);
        // Entry i is i * 0x10101, which puts i in each of the three low bytes: entry 1 is 0x010101
        // and entry 255 is 0xFFFFFF.
        EXPECT_EQ(grey[1], 0x10101u);
        EXPECT_EQ(grey[255], 255u * 0x10101u);
        // The old image, items and table went: nothing grows.
        EXPECT_EQ(Used[0], used0);
        EXPECT_EQ(Used[BIGHEAP], used1);
    }
    LevelGen_ReleaseLevel(true);
    EXPECT_EQ(ParkLevelRegion, -1);
    EXPECT_EQ(pColourTable, nullptr);
    // An empty name marks the slot as free.
    EXPECT_EQ(PSXRegions[first].Name[0], 0);
    // A second release finds nothing to free.
    LevelGen_ReleaseLevel(true);
}

TEST_F(ParkLevelTest, ARegionKeptAcrossACleanupIsReleasedOnceWhoeverClearsIt)
{
    Start(0, 1);
    ASSERT_NE(Generate(), nullptr);
    // This first round makes the generator allocate what it keeps for itself. With the level
    // cleared again, the figures below hold that share alone.
    ClearRegion(region, 0, 0);
    // What the generator itself keeps (instances, floor blocks) stays.
    const int used0 = Used[0], used1 = Used[BIGHEAP];
    ASSERT_NE(Generate(), nullptr);
    EXPECT_GT(Used[BIGHEAP], used1);
    // The shell's clear frees the image, the items and the grey table once;
    // the hard cleanup's and the park's release find nothing more.
    ClearRegion(region, 0, 0);
    EXPECT_EQ(pColourTable, nullptr);
    EXPECT_EQ(Used[0], used0);
    EXPECT_EQ(Used[BIGHEAP], used1);
    // Both calls come after the memory has gone. A block freed twice would leave a Mem_Delete line
    // in the log, which is looked for below.
    Spool_ClearAll();
    LevelGen_ReleaseLevel(true);
    EXPECT_EQ(TestLog().find("Mem_Delete"), std::string::npos);
    // Another file took the slot meanwhile: the release leaves it alone.
    delete gen;
    gen = nullptr;
    Start(0, 1, false);
    ASSERT_NE(Generate(), nullptr);
    const int r = region;
    ClearRegion(r, 0, 0);
    dir.write("data/other.psx", BuildPsx(MinimalPsx()).bytes);
    const int other = Spool_PSX("other", 0, 0, 1);
    SpoolSync();
    // The case means something only if the new file landed in the very slot that the park had.
    ASSERT_EQ(other, r);
    LevelGen_ReleaseLevel(true);
    // ParkLevelRegion still named this slot, so a release going by number alone would have thrown
    // out the other file.
    EXPECT_STREQ(PSXRegions[r].Name, "other");
    EXPECT_EQ(ParkLevelRegion, -1);
}

TEST_F(ParkLevelTest, TheAdoptedImageIsCheckedAgainstItsLength)
{
    Start(0, 0);
    uint8_t* image = Generate();
    ASSERT_NE(image, nullptr);
    const uint32_t size = PSXRegions[region].FileSize;
    // Each lie is written into a fresh copy of this image, so one false word cannot cause the
    // refusal of the next case.
    std::vector<uint8_t> copy(image, image + size);
    struct Lie {
        const char* name;
        uint32_t at, value;
    };
    const uint32_t N = Psx_Read32(image + 8);
    // Each entry overwrites one 32-bit word at a byte offset: the item count at 8, the chunk list
    // offset at 4, the first model offset at 16 + 36 * N, the zone chunk's length and the version.
    // 0x10000000 items of 36 bytes do not even fit in 32 bits, so the check must not be fooled by
    // a product that wraps. The model offset size - 8 lies inside the image but beyond the chunk
    // list.
    const Lie lies[] = {
        {"item count past the end", 8, 0x10000000},
        {"chunk list past the end", 4, size},
        {"a model past the chunk list", 16 + 36 * N, size - 8},
        {"a zone chunk longer than the image", Psx_Read32(image + 4) + 4, size},
        {"version", 0, 0x20003},
    };
    const int spare = Spool_FindFreeRegion();
    for (const Lie& l : lies) {
        SCOPED_TRACE(l.name);
        auto* block = static_cast<uint8_t*>(Mem_New(size, 1, 1, nullptr));
        std::copy(copy.begin(), copy.end(), block);
        Psx_Write32(block + l.at, l.value);
        EXPECT_FALSE(Spool_AdoptLevelImage(spare, "edit2", block, size, nullptr));
        // A refusal must leave the slot free, as the next lie tries the same one.
        EXPECT_EQ(PSXRegions[spare].Name[0], 0);
        EXPECT_EQ(Spool_ModelCount(spare), 0);
        // A refused image still belongs to the caller, so the block is freed here.
        Mem_Delete(block);
    }
    EXPECT_NE(TestLog().find("level image edit2 refused"), std::string::npos);
}

// A park to play has nothing to be built from without its theme: the game
// stops over the theme's first file, missing, before anything is generated.
TEST_F(ParkLevelTest, AMissingThemeStopsTheGameNamingItsFile)
{
    // Stays -1 if the game never stops, which the check for exit code 1 then catches.
    int code = -1;
    // The hook throws instead of ending the process, which brings control back to the test. The
    // previous hook is put back before the checks.
    const SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);
    testing::internal::CaptureStderr();
    try {
        LevelEditor_CallModule(1);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    const std::string terminal = testing::internal::GetCapturedStderr();
    Sys_SetExitHook(previous);
    EXPECT_EQ(code, 1);
    EXPECT_NE(terminal.find("corvel: the game stopped: a file the game needs is missing: "), std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find("SkEd1_L.psx (exit code 1;"), std::string::npos) << terminal;
    EXPECT_EQ(ParkLevelRegion, -1);
    const std::string log = TestLog();
    EXPECT_NE(log.find("Doing Map Init, GenerateThemeNumber = 0\n"), std::string::npos);
    EXPECT_NE(log.find("Level file SkEd1_L.psx can't be used: the game stops\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("no park level generated"), std::string::npos) << "the stop came first";
    // Calls other than 0 to 2 do nothing.
    calls.clear();
    LevelEditor_CallModule(3);
    EXPECT_TRUE(calls.empty());
    // Call 0 runs the editor screen until it is left: the shell's visit
    // shows it (FrontEnd2Visit).
}

// ---------------------------------------------------------------------------
// Gaps.

TEST_F(ParkLevelTest, GapEndsFaceEachOtherAlongTheLongerDistance)
{
    struct Case {
        int x0, z0, x1, z1;
        int dir0, dir1;
    };
    // Direction 0 points to higher x and 2 to lower x, 3 to higher z and 1 to lower z. From 2, 4
    // to 7, 7 the distances are 5 and 3, so the ends face along x as 0 and 2. From 2, 4 to 5, 7
    // both are 3, and z gives 3 and 1.
    const Case cases[] = {
        {2, 4, 7, 7, 0, 2}, // x is the longer way
        {7, 4, 2, 7, 2, 0},
        {2, 4, 5, 7, 3, 1}, // equal distances use z
        {2, 7, 5, 4, 1, 3},
    };
    Start(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.z0) + " to " + std::to_string(c.x1) + "," +
                     std::to_string(c.z1));
        // Frees the entry used by the previous case, so each pair starts at entry 0 again.
        gen->InitMap(true);
        ASSERT_EQ(gen->AddGapEnd(c.x0, 0, c.z0, -1), 0);
        // State 2 means one end is set, 1 means both are, and 255 means the entry is free.
        EXPECT_EQ(GapTable[0].State, 2);
        ASSERT_EQ(gen->AddGapEnd(c.x1, 0, c.z1, 0), 0);
        EXPECT_EQ(GapTable[0].State, 1);
        EXPECT_EQ(GapTable[0].Direction[0], c.dir0);
        EXPECT_EQ(GapTable[0].Direction[1], c.dir1);
    }
    const std::string log = TestLog();
    EXPECT_NE(log.find("adding new gap table entry at 0\n"), std::string::npos);
    EXPECT_NE(log.find("second half of gap table entry at 0\n"), std::string::npos);
}

TEST_F(ParkLevelTest, TheEleventhGapAndASecondEndOnOnePieceAreRefused)
{
    Start(0, 1);
    // Passing -1 asks for a new gap, which takes the first free entry. Once all are taken the
    // answer is -1 and the table stays as it is.
    for (int i = 0; i < kGapEntries; i++)
        EXPECT_EQ(gen->AddGapEnd(i, 0, 0, -1), i);
    EXPECT_EQ(gen->AddGapEnd(11, 0, 0, -1), -1);
    gen->InitMap(true);

    ASSERT_TRUE(Place(kBench, 4, 4));
    ASSERT_TRUE(Place(kBench, 9, 4));
    EditorCursor c = At(4, 4);
    // Neither a valid entry nor the failure value -1, so the check below proves that the call
    // wrote it.
    int entry = -2;
    ASSERT_TRUE(c.AddGapEnd(-1, &entry));
    EXPECT_EQ(entry, 0);
    ASSERT_NE(Generate(false), nullptr); // the piece gets its curtain
    EXPECT_FALSE(c.AddGapEnd(entry, &entry));
    // Nothing under the cursor: refused too.
    EXPECT_FALSE(At(12, 12).AddGapEnd(0, &entry));
    EditorCursor other = At(9, 4);
    ASSERT_TRUE(other.AddGapEnd(0, &entry));
    EXPECT_EQ(GapTable[0].State, 1);
    ASSERT_NE(Generate(false), nullptr);
    int end = -1;
    // FindGap returns the entry and writes which end lies under the cursor: 0 for the end added
    // first, 1 for the second.
    EXPECT_EQ(other.FindGap(&end), 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(c.FindGap(&end), 0);
    EXPECT_EQ(end, 0);
    // Removing the gaps at one end frees the gap.
    EXPECT_TRUE(c.RemoveGaps());
    EXPECT_EQ(GapTable[0].State, 255);
    ASSERT_NE(Generate(false), nullptr);
    // Nothing is left to remove at this end, so the call reports false.
    EXPECT_FALSE(c.RemoveGaps());
    EXPECT_EQ(c.FindGap(&end), -1);
}

TEST_F(ParkLevelTest, APendingGapFreedMeanwhileStartsANewGap)
{
    Start(0, 1);
    const int pending = gen->AddGapEnd(2, 0, 2, -1);
    ASSERT_EQ(pending, 0);
    gen->RemoveGapsAt(2, 0, 2);
    ASSERT_EQ(GapTable[0].State, 255);
    // The pending entry no longer has a first end. Completing it would make a gap with one real
    // end, so the call starts over as if given -1 and lands in entry 0 again.
    EXPECT_EQ(gen->AddGapEnd(6, 0, 2, pending), 0);
    EXPECT_EQ(GapTable[0].State, 2); // started, not completed
    EXPECT_EQ(GapTable[0].X[0], 6);
    // Freed entries keep their names and scores.
    std::snprintf(GapTable[3].Name, sizeof GapTable[3].Name, "Kept");
    // The entry is filled by hand because removal goes by position: it matches the end's x, level
    // and z against 9, 0, 0.
    GapTable[3].State = 1;
    GapTable[3].X[0] = 9;
    GapTable[3].Level[0] = 0;
    GapTable[3].Z[0] = 0;
    gen->RemoveGapsAt(9, 0, 0);
    EXPECT_EQ(GapTable[3].State, 255);
    EXPECT_STREQ(GapTable[3].Name, "Kept");
}

TEST_F(ParkLevelTest, ACurtainStandsOneUnitOutsideItsSideAndSixCellsHigh)
{
    Start(0, 1);
    ASSERT_TRUE(Place(kDouble, 4, 6)); // 2 by 1 cells
    ASSERT_TRUE(Place(kBench, 10, 6));
    ASSERT_EQ(gen->AddGapEnd(4, 0, 6, -1), 0);
    ASSERT_EQ(gen->AddGapEnd(10, 0, 6, 0), 0);
    ASSERT_EQ(GapTable[0].Direction[0], 0);
    ASSERT_NE(Generate(false), nullptr);
    GapPiece* p = gen->GapPieces;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(gen->GapPieceCount, 2);
    EXPECT_EQ(p->FirstEnd, 1);
    EXPECT_EQ(p->Next->Partner, p);
    EXPECT_EQ(p->Model, gen->OutModelMap[6][4].Level[0]);
    // A cell is 340 units and the park's middle is the origin. World x grows with the cell's x
    // while world z runs against the cell's z, so cell 4, 6 gives L = -2720 and T = 2040.
    const int L = (4 - 12) * 340, T = (12 - 6) * 340;
    // The piece is two cells wide, so its high-x side is at -2720 + 680 = -2040. The curtain
    // stands one unit further out, at -2039, to keep clear of the piece's own wall.
    EXPECT_EQ(p->Line[0], L + 680 + 1);
    EXPECT_EQ(p->Line[2], L + 680 + 1);
    EXPECT_EQ(p->Line[1], T - 340);
    EXPECT_EQ(p->Line[3], T);
    EXPECT_EQ(p->Extent[1], 340);
    SModel* m = p->Written;
    ASSERT_NE(m, nullptr);
    // Bit 0x20 keeps a model from being drawn. Highlighting clears it.
    EXPECT_EQ(m->Flags, 0x418 | 0x20); // complete but not highlighted
    // Six by six quads need seven by seven vertices, which is 49. Each quad is there twice, once
    // for each side, so there are 72 faces with a normal apiece.
    EXPECT_EQ(m->NumVerts, 49);
    EXPECT_EQ(m->NumNormals, 72);
    EXPECT_EQ(m->NumFaces, 72);
    int16_t mn[3], mx[3];
    Model_GetBox(m, mn, mx);
    // Up is negative y: six cells of 340 reach -2040. The z range is 170 either way because the
    // model is built around the middle of its line.
    EXPECT_EQ(mn[1], -2040);
    EXPECT_EQ(mx[1], 0);
    EXPECT_EQ(mn[2], -170);
    EXPECT_EQ(mx[2], 170);
    SVertex* v = Model_Verts(m);
    EXPECT_EQ(v[48].y, -6 * 340);
    // The steps are whole units: 340 / 6 is 56, so the seventh vertex is 336 from the first,
    // although the box spans the full 340.
    EXPECT_EQ(v[6].z - v[0].z, 6 * (340 / 6));
    SVertex* n = Model_Normals(m);
    // 4096 stands for 1. The normals alternate between the two sides, out along +x and back along
    // -x.
    EXPECT_EQ(n[0].x, 4096);
    EXPECT_EQ(n[1].x, -4096);
    // Faces: 6 by 6 quads both ways, trigger faces while complete.
    SFace* f = Model_FirstFace(m);
    // The low half of the word holds the flags and the high half the face's length, 16 bytes.
    EXPECT_EQ(f->FlagsLength, 0x80u | 16u << 16);
    EXPECT_EQ(f->Usage, FU_TRIGGERZONE);
    SFace* back = Face_Next(f);
    EXPECT_EQ(back->Vert[0], f->Vert[1]);
    // The item at the line's middle; off the chain from item 0.
    EXPECT_EQ(p->Item, gen->FirstGapItem);
    EXPECT_EQ(p->Item->mPos.vx, (L + 681) << 12);
    // The middle of the line is (2 * T - 340) / 2. Shifting by 11 instead of 12 does the halving
    // without losing a half unit: 3740 << 11 is 1870 << 12.
    EXPECT_EQ(p->Item->mPos.vz, (2 * T - 340) << 11);
    // ModelNumber counts from 1, so it is one more than the index of the curtain's item.
    EXPECT_EQ(p->ModelNumber, gen->ModelCount + gen->WallItemCount + 1);
    int chain = 0;
    for (CItem* it = Items(); it; it = it->mNextItem)
        chain++;
    // The chain from item 0 stops before the curtains, which hang on a chain of their own from
    // FirstGapItem. Walking the park therefore does not meet them.
    EXPECT_EQ(chain, gen->ModelCount + gen->WallItemCount);
    EXPECT_EQ(gen->FirstGapItem->mNextItem, p->Next->Item);
    EXPECT_EQ(p->Next->Item->mNextItem, nullptr);
    // Highlighting either end's model shows both curtains.
    gen->HighlightGapPieces(gen->OutModelMap[6][10].Level[0]);
    EXPECT_EQ(m->Flags, 0x418);
    EXPECT_EQ(p->Next->Written->Flags, 0x418);
    // A null model matches no gap, so this hides the curtains again.
    gen->HighlightGapPieces(nullptr);
    EXPECT_EQ(m->Flags, 0x418 | 0x20);
    // An adjusted end is placed again.
    GapTable[0].LeftAdjust[0] = 1;
    // The written model is changed in place, with no new generation. An adjustment of 1 adds one
    // cell, so the line's low end moves from T - 340 to T - 680 and the box grows to 680.
    gen->RefreshGapEnd(0, 0);
    EXPECT_EQ(p->Line[1], T - 680);
    Model_GetBox(m, mn, mx);
    EXPECT_EQ(mx[2] - mn[2], 680);
}

TEST_F(ParkLevelTest, AOneEndedGapGivesTwoUndrawnIncompletePieces)
{
    Start(0, 1);
    ASSERT_TRUE(Place(kBench, 3, 3));
    ASSERT_EQ(gen->AddGapEnd(3, 0, 3, -1), 0);
    ASSERT_NE(Generate(false), nullptr);
    // Pieces are made in pairs even when the second end is missing. Both then stand on the one
    // model that has an end.
    ASSERT_EQ(gen->GapPieceCount, 2);
    GapPiece* a = gen->GapPieces;
    GapPiece* b = a->Next;
    EXPECT_EQ(a->Model, b->Model);
    EXPECT_EQ(a->Complete, 0);
    EXPECT_EQ(b->Complete, 0);
    EXPECT_EQ(gen->PendingGapPiece, b);
    // Highlighting skips incomplete pieces, so 0x20 stays set.
    gen->HighlightGapPieces(a->Model);
    EXPECT_TRUE(a->Written->Flags & 0x20);
    // No trigger usage either: a half-made gap cannot be set off.
    EXPECT_EQ(Model_FirstFace(a->Written)->Usage, 0);
    // The gap mode pulses the half-made gap's piece.
    gen->ShowGapMode(true);
    // The top byte is the pulse level and the two below it a quarter of that. Level 16 gives
    // 0x100000 + 4 * 0x101 = 0x100404.
    EXPECT_EQ(a->Model->Item->mRGB, uint32_t((16 << 16) + (16 >> 2) * 257));
    for (int i = 0; i < 7; i++)
        gen->ShowGapMode(true);
    // Eight steps of 16 would make 128. The level is held at 127 and the step turns to -16, so the
    // pulse fades next.
    EXPECT_EQ(gen->PulseLevel, 127);
    EXPECT_EQ(gen->PulseStep, -16);
    gen->ShowGapMode(false);
    EXPECT_EQ(a->Model->Item->mRGB, 0u);
    // Removing the end's piece frees the gap and its pieces.
    ASSERT_TRUE(Erase(3, 3));
    EXPECT_EQ(GapTable[0].State, 255);
    // Erasing frees the table entry, but the gap pieces are checked only after the level has been
    // generated again.
    ASSERT_NE(Generate(false), nullptr);
    EXPECT_EQ(gen->GapPieces, nullptr);
}

// ---------------------------------------------------------------------------
// Zones and collision.

TEST_F(ParkLevelTest, ANinetySeventhZoneCellEntryIsReportedAndNotStored)
{
    Start(0, 4, true, true); // 60 by 6: 1020-unit zone cells
    // Five levels of 1x1 pieces over six columns: far more than 96 in one cell.
    for (int x = 0; x < 6; x++)
        for (int z = 0; z < 6; z++) {
            // Four risers and a bench on each of 36 cells make 180 pieces.
            for (int l = 0; l < 4; l++)
                ASSERT_TRUE(Place(kRiser1, x, z));
            ASSERT_TRUE(Place(kBench, x, z));
        }
    // Two passes: the first only measures, the second writes into a buffer of exactly that size.
    std::vector<int32_t> words(size_t(gen->BuildZoneGrid(nullptr, true, false)) / 4);
    gen->BuildZoneGrid(words.data(), false, false);
    // Cells: two reserved words, the count, the items, a closing word.
    size_t at = 7;
    int fullest = 0;
    // The grid is 20 by 20 cells, stored one after another with lengths that vary, so a cell can
    // be reached only by walking those before it.
    for (int c = 0; c < 400; c++) {
        const int n = words[at + 2];
        fullest = std::max(fullest, n);
        at += 3 + size_t(n) + 1;
    }
    // Ending exactly at the buffer's end shows that the measuring pass and the writing pass agree,
    // even with entries dropped.
    EXPECT_EQ(at, words.size());
    EXPECT_EQ(fullest, kZoneCellItems);
    EXPECT_NE(TestLog().find("overflowed zone cell item list"), std::string::npos);
}

TEST_F(ParkLevelTest, GapCurtainsAreEnteredInTheZoneGridAlongTheirLines)
{
    // The park is 24 * 340 = 8160 units wide, and twenty zone cells share it, 408 each.
    Start(0, 1, true, true); // 24 by 24: 408-unit zone cells
    ASSERT_TRUE(Place(kRiser1, 4, 6));
    ASSERT_TRUE(Place(kRiser1, 10, 6));
    ASSERT_EQ(gen->AddGapEnd(4, 0, 6, -1), 0);
    ASSERT_EQ(gen->AddGapEnd(10, 0, 6, 0), 0);
    ASSERT_NE(Generate(), nullptr);
    const GapPiece* p = gen->GapPieces;
    ASSERT_NE(p, nullptr);
    const int item = gen->ModelCount + gen->WallItemCount; // the first curtain's
    // Its line x = -2379 runs from z = 1700 to 2040; from the grid's low
    // corner (-4080, -4080) that is zone columns u(1701) - 1 .. u(1701) =
    // 3 .. 4 and rows u(5780) - 1 .. u(6120) = 13 .. 15.
    EXPECT_EQ(p->Line[0], -2379);
    // The riser at z 6 spans (12 - 6) * 340 = 2040 down to 1700, and the line covers that one
    // cell.
    EXPECT_EQ(p->Line[1], 1700);
    EXPECT_EQ(p->Line[3], 2040);
    auto holds = [&](int col, int row) {
        for (int k = 0; k < M3dZone_CellCount(col, row); k++)
            if (M3dZone_CellItem(col, row, k) == &Items()[item])
                return true;
        return false;
    };
    // The u above is a division by 408 cut to a whole number: 1701 gives 4, 5780 gives 14 and 6120
    // gives 15. The whole grid is checked, so a stray entry elsewhere fails as well.
    for (int row = 0; row < 20; row++)
        for (int col = 0; col < 20; col++)
            EXPECT_EQ(holds(col, row), col >= 3 && col <= 4 && row >= 13 && row <= 15) << col << "," << row;
}

TEST_F(ParkLevelTest, CollisionLinesHitTheParksWalls)
{
    // The bench with its own normals: its top up, its high-x wall +x.
    PsxFile theme = ParkThemeFile();
    PsxModel& bench = theme.models[kBench];
    // Up is negative y, so the first normal points up and the second along +x.
    bench.normals = {{0, -4096, 0, 0}, {4096, 0, 0, 0}};
    bench.faces[1].normal = 1;
    WriteParkTheme(dir, 1, 1, theme);
    Start(0, 1, false, true);
    ASSERT_TRUE(Place(kBench, 5, 5)); // clear of the wall file's box at the middle
    ASSERT_NE(Generate(), nullptr);
    EditorOutModel* m = gen->Placed;
    ASSERT_NE(m, nullptr);
    const int x = m->Pos[0], z = m->Pos[2];
    struct Case {
        const char* name;
        CVector start, end;
        bool hit;
        int hx, hy; // where, whole units
    };
    // The bench is 340 wide around its position, so its side is at x + 170, and its top is at
    // -170. The line at -85 meets the side halfway up, and the one at -400 passes clear over the
    // top.
    const Case cases[] = {
        {"across from its high-x side",
         {(x + 600) << 12, -85 << 12, z << 12},
         {x << 12, -85 << 12, z << 12},
         true,
         x + 170,
         -85},
        {"down onto its top", {x << 12, -400 << 12, z << 12}, {x << 12, 100 << 12, z << 12}, true, x, -170},
        {"above it", {(x + 600) << 12, -400 << 12, z << 12}, {(x - 100) << 12, -400 << 12, z << 12}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCollisionLine line{};
        line.Start = c.start;
        line.End = c.end;
        // Start and End are filled in before this call, and the query is made after it.
        M3dColij_SetupLine(&line);
        // The return value is 0 for a hit and for a miss alike, so the outcome is read from
        // pHitItem.
        EXPECT_EQ(M3dZone_CollideLine(&line, 0), 0);
        if (!c.hit) {
            EXPECT_EQ(line.pHitItem, nullptr);
            continue;
        }
        ASSERT_EQ(line.pHitItem, m->Item);
        // The hit point is cut to the fraction along the line: within a unit.
        EXPECT_NEAR(line.HitPoint.vx >> 12, c.hx, 1);
        EXPECT_NEAR(line.HitPoint.vy >> 12, c.hy, 1);
    }
}

} // namespace

TEST_F(ParkLevelTest, TheVerifierWalksTheImageAsItWasWritten)
{
    Start(0, 0);
    ASSERT_TRUE(Place(kBench, 3, 3));
    uint8_t* image = Generate();
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> whole(image, image + PSXRegions[region].FileSize);
    const int N = gen->ItemCount;
    // The verifier prints sixteen models at most. With fewer in the park, finding no line for
    // model 16 would prove nothing.
    ASSERT_GT(N, 16);
    const uint32_t chunks = Psx_Read32(image + 4);
    const uint32_t zoneLength = Psx_Read32(image + chunks + 4);
    char version[32];
    std::snprintf(version, sizeof version, "version: %x\n", unsigned(PSXVERSION));

    struct Case {
        const char* what;
        uint32_t bytes;    // how much of the image the verifier is given
        uint32_t at, word; // a word written over the copy, none when at is 0
        std::vector<std::string> logged, absent;
    };
    const uint32_t size = uint32_t(whole.size());
    // Offsets are logged in hex: the items start at 12, which is c, and 36 bytes on is 30, then
    // 54. A break stops the later checks, so a bad zone id also costs the terminator its approval.
    // The cut at 100 bytes falls inside the item area, which needs 12 + 36 * N, and the cut at
    // chunks - 40 falls just short of the chunk list.
    const std::vector<Case> cases = {
        {"sound",
         size,
         0,
         0,
         {"VERIFYING PSX", version, "number of items: " + std::to_string(N), "Item 0 at: c, next at 30, diff is 36",
          "Item 1 at: 30, next at 54", "number of models: " + std::to_string(N), "   NumVertices ", "   Box: [",
          "      face 0: ", "Zones packet seems OK", "Terminator packet seems OK"},
         {"model 16:", "runs past", "incorrect"}},
        {"zone chunk id broken", size, chunks, 7, {"Zones packet incorrect", "Terminator packet incorrect"}, {}},
        {"terminator broken",
         size,
         chunks + 8 + zoneLength,
         0,
         {"Zones packet seems OK", "Terminator packet incorrect"},
         {}},
        {"cut in the models", chunks - 40, 0, 0, {"runs past the image"}, {"Zones packet"}},
        {"cut in the items", 100, 0, 0, {"item area runs past the image"}, {"number of models"}},
        {"item count too large", size, 8, 0x10000000u, {"item area runs past the image"}, {"Item 0 at"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, or lines from the one before would upset the checks for
        // absent text.
        StartTestLog();
        // The copy is cut to the length under test, so the verifier has to stop by the size it is
        // given.
        std::vector<uint8_t> copy(whole.begin(), whole.begin() + c.bytes);
        if (c.at)
            Psx_Write32(copy.data() + c.at, c.word);
        LevelEditor_VerifyLevelImage(copy.data(), uint32_t(copy.size()));
        const std::string log = TestLog();
        for (const std::string& s : c.logged)
            EXPECT_NE(log.find(s), std::string::npos) << s;
        for (const std::string& s : c.absent)
            EXPECT_EQ(log.find(s), std::string::npos) << s;
    }
    // Every model's place in the table matches the walk; only sixteen are shown.
    StartTestLog();
    LevelEditor_VerifyLevelImage(whole.data(), size);
    const std::string log = TestLog();
    EXPECT_EQ(Occurrences(log, "supposedly at"), 16);
    for (int k = 0; k < 16; k++) {
        char line[80];
        // The model offsets start after the 12 header bytes, the items and the model count, hence
        // 16 + 36 * N. The same value is expected twice in the line, once from the table and once
        // from the walk.
        const uint32_t at = Psx_Read32(whole.data() + 16 + 36 * N + 4 * k);
        std::snprintf(line, sizeof line, "model %d: supposedly at %x, actually at %x\n", k, at, at);
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}
