/*
 * Checks that a park survives being turned into a byte image and back, in memory and through
 * numbered slot files. The tests fill the global map and gap table by placing pieces, or build an
 * image field by field with ParkImage, then compare bytes, globals and log text. An image is a
 * 12-byte header (version, size index, theme), 8 bytes a cell row by row, ten 44-byte gap entries
 * and padding. Reading fills the map and gaps and only reports size and theme, so the caller must
 * switch the generator to them afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/mem.h"
#include "game/park/leveleditor.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "support/parkimage.h"

using namespace fixture;

namespace {

constexpr int kMediumSingle = 90; // a 1 by 1 riser two levels high

uint32_t Read32(const std::string& b, size_t at)
{
    // Each byte goes through uint8_t first: a plain char of 0x80 or more may be negative, and its
    // sign bits would spill over the higher bytes. The lowest byte comes first.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

class ParkImageTest : public ParkTest {
protected:
    // The current park's image as bytes.
    std::string Write()
    {
        // The writer allocates the image and hands it over, so it is copied out and then released
        // with Mem_Delete. The explicit length keeps the zero bytes in the copy.
        void* image = nullptr;
        const int length = LevelGen_WriteParkImage(&image);
        std::string b(static_cast<const char*>(image), size_t(length));
        Mem_Delete(image);
        return b;
    }
    bool Read(const std::string& b, int* sizeAndTheme)
    {
        return LevelGen_ReadParkImage(b.data(), int(b.size()), sizeAndTheme);
    }
    // The map block and gap table as bytes, to see that nothing changed.
    std::string Snapshot() const
    {
        return std::string(reinterpret_cast<const char*>(gParkMap.MapBlock), kParkMapBytes) +
               std::string(reinterpret_cast<const char*>(GapTable), sizeof(SGapEntry) * kGapEntries);
    }
    std::filesystem::path Data() const { return dir.path() / "data"; }
};

TEST_F(ParkImageTest, EachSizeWritesItsLengthWithTheGapTableAfterTheCells)
{
    struct Case {
        int size, length;
    };
    // The lengths are multiples of 128. Size 1 has 24 by 24 cells: 12 + 8 * 576 + 440 = 5060,
    // padded to 5120.
    for (const Case c : {Case{0, 2560}, {1, 5120}, {2, 7680}, {3, 4864}, {4, 3456}}) {
        SCOPED_TRACE(c.size);
        Start(0, c.size);
        GapTable[9].Score = 7777;
        const std::string b = Write();
        ASSERT_EQ(int(b.size()), c.length);
        EXPECT_EQ(LevelGen_ParkImageLength(c.size), c.length);
        EXPECT_EQ(Read32(b, 0), 20003u);
        EXPECT_EQ(Read32(b, 4), uint32_t(c.size));
        EXPECT_EQ(Read32(b, 8), 0u);
        // Where the gap table starts depends on the grid, so this must be computed after Start has
        // set GridW and GridH.
        const size_t gaps = 12 + 8 * size_t(GridW * GridH);
        // The last entry's score is the table's last four bytes.
        EXPECT_EQ(Read32(b, gaps + 9 * 44 + 40), 7777u);
        // In an entry the name takes bytes 13 to 39, 27 with its terminator, and the score bytes
        // 40 to 43. This is the first letter of "Gap 1".
        EXPECT_EQ(b[gaps + 13], 'G');
        if (c.size == 1) {
            EXPECT_EQ(b.size() - (gaps + 440), 60u);
        }
        if (c.size == 4) {
            EXPECT_EQ(gaps + 440, 3332u);
        }
        // Start runs again for the next size, so this size's generator goes first. The null leaves
        // no dangling pointer behind after the last round.
        delete gen;
        gen = nullptr;
    }
}

TEST_F(ParkImageTest, ARiserWithABenchWritesBothLevelsAndItsCount)
{
    Start(0, 1);
    // The order matters: the riser fills levels 0 and 1, so the bench placed on the same cell
    // comes to rest on level 2.
    ASSERT_TRUE(Place(kMediumSingle, 4, 5, 1));
    ASSERT_TRUE(Place(kBench, 4, 5, 3));
    const std::string b = Write();
    // Cells run along x first: column 4 of row 5 is cell 124, at byte 12 + 992 = 1004. Its bytes 0
    // to 4 hold one save id a level, 255 for none.
    const size_t cell = 12 + 8 * size_t(5 * 24 + 4);
    EXPECT_EQ(uint8_t(b[cell + 0]), TranslatePieceOut(kMediumSingle));
    EXPECT_EQ(uint8_t(b[cell + 1]), 255);
    EXPECT_EQ(uint8_t(b[cell + 2]), TranslatePieceOut(kBench));
    EXPECT_EQ(uint8_t(b[cell + 3]), 255);
    EXPECT_EQ(uint8_t(b[cell + 4]), 255);
    // The count takes bits 0 to 2, then each of the five levels has two bits of rotation from bit
    // 3 up. Level 2 is at 3 + 2 * 2 = bit 7, and bits 13 to 15 stay zero.
    const unsigned word = uint8_t(b[cell + 6]) | uint8_t(b[cell + 7]) << 8;
    EXPECT_EQ(word & 7, 3u);
    EXPECT_EQ(word >> 3 & 3, 1u); // level 0's rotation
    EXPECT_EQ(word >> 7 & 3, 3u); // level 2's
    EXPECT_EQ(word >> 13, 0u);
    // An untouched cell: empty, count 1.
    EXPECT_EQ(std::string(b, 12, 5), std::string(5, char(255)));
    EXPECT_EQ(uint8_t(b[12 + 6]), 1);
}

TEST_F(ParkImageTest, WriteReadWriteIsByteIdentical)
{
    Start(0, 3);
    ASSERT_TRUE(Place(kMediumSingle, 4, 5, 1));
    ASSERT_TRUE(Place(kBench, 4, 5, 2));
    // The last cell of the 30 by 18 grid, right before the gap table, where a wrong cell count
    // would show.
    ASSERT_TRUE(Place(kBench, 29, 17));
    // Passing -1 starts a new gap and returns its index, 0. The second call hands that index back
    // to add the other end.
    ASSERT_EQ(gen->AddGapEnd(4, 2, 5, -1), 0);
    ASSERT_EQ(gen->AddGapEnd(29, 0, 17, 0), 0);
    std::strcpy(GapTable[0].Name, "Over the top");
    GapTable[0].Score = 5000;
    GapTable[0].LeftAdjust[1] = 2;
    const std::string first = Write();

    // Scribble over the park, then read it back.
    gen->InitMap(true);
    int st[2] = {-1, -1};
    ASSERT_TRUE(Read(first, st));
    EXPECT_EQ(st[0], 3);
    EXPECT_EQ(st[1], 0);
    EXPECT_EQ(GridTab[5][4].Piece[2], kBench);
    EXPECT_STREQ(GapTable[0].Name, "Over the top");
    // Comparing whole images also covers the fields not checked one by one, such as the rotations
    // and LeftAdjust.
    EXPECT_EQ(Write(), first);
}

TEST_F(ParkImageTest, ASmallParkLoadedIntoALargeOneLinesUpAfterTheSizeSwitch)
{
    Start(0, 2);
    // Theme files are numbered from 1, so these belong to theme 0. SetThemeAndSize below needs
    // them.
    WriteParkTheme(dir, 1, 0);
    ASSERT_TRUE(Place(kBench, 20, 20));
    ParkImage img;
    img.SizeIndex = 0;
    img.At(5, 3).Save[0] = uint8_t(TranslatePieceOut(kBench));
    img.At(5, 3).Rotation[0] = 2;
    img.At(15, 15).Save[0] = uint8_t(TranslatePieceOut(kMediumSingle));
    // The count is stored on its own and must load as given, though only one level of this cell is
    // filled.
    img.At(15, 15).Count = 3;
    int st[2] = {-1, -1};
    ASSERT_TRUE(Read(BuildParkImage(img), st));
    EXPECT_EQ(st[0], 0);
    // The image's rows are 16 cells long, while GridTab is still indexed with the larger park's
    // row length. Only after this switch do [z][x] lookups land on the right cells. The theme is
    // passed first, although the size comes first in st.
    gen->SetThemeAndSize(st[1], st[0], false);
    ASSERT_EQ(GridW, 16);
    EXPECT_EQ(GridTab[3][5].Piece[0], kBench);
    EXPECT_EQ(GridTab[3][5].Rotation[0], 2);
    EXPECT_EQ(GridTab[15][15].Piece[0], kMediumSingle);
    EXPECT_EQ(GridTab[15][15].Count, 3);
    EXPECT_EQ(GridTab[3][4].Piece[0], -1);
}

TEST_F(ParkImageTest, AnOlderImageLoadsItsPiecesAndEmptiesTheGaps)
{
    Start(0, 1);
    // The entries are filled with other values first, so that the defaults found after the read
    // can only come from the read itself.
    for (int i = 0; i < kGapEntries; i++) {
        GapTable[i].State = 1;
        std::strcpy(GapTable[i].Name, "old");
        GapTable[i].Score = 3;
    }
    ParkImage img;
    img.Version = 20002;
    img.Theme = 1;
    img.At(2, 7).Save[0] = uint8_t(TranslatePieceOut(kBench));
    const std::string b = BuildParkImage(img);
    // Version 20002 ends after the cells, with neither gap table nor padding: 12 + 4608 = 4620
    // bytes.
    EXPECT_EQ(b.size(), 12u + 8 * 576);
    int st[2] = {-1, -1};
    ASSERT_TRUE(Read(b, st));
    EXPECT_EQ(st[1], 1);
    EXPECT_EQ(GridTab[7][2].Piece[0], kBench);
    for (int i = 0; i < kGapEntries; i++) {
        EXPECT_EQ(GapTable[i].State, 255);
        EXPECT_EQ(std::string(GapTable[i].Name), "Gap " + std::to_string(i + 1));
        EXPECT_EQ(GapTable[i].Score, 1000);
    }
    EXPECT_NE(TestLog().find("OUTDATED SKATE PARK SAVE FILE VERSION!!!"), std::string::npos);
    EXPECT_NE(TestLog().find("Version in file is: 20002"), std::string::npos);
}

// Images that do not hold together are refused whole: the park, its gaps and
// the reported size and theme stay those of the open park.
TEST_F(ParkImageTest, AFaultyImageIsRefusedAndChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(ParkImage&)> lie;
        const char* log;
    };
    // Each entry spoils one thing in a valid 24 by 24 image, so the first coordinate out of range
    // is 24. The two bad size cases set W and H themselves, as their index names no grid.
    const std::vector<Case> cases = {
        {"another version", [](ParkImage& i) { i.Version = 20004; }, "INCORRECT SKATE PARK SAVE FILE VERSION!!!"},
        {"size index 5", [](ParkImage& i) { i.SizeIndex = 5, i.W = 16, i.H = 16; }, "bad size index"},
        {"negative size", [](ParkImage& i) { i.SizeIndex = -1, i.W = 16, i.H = 16; }, "bad size index"},
        {"theme 4", [](ParkImage& i) { i.Theme = 4; }, "bad theme"},
        {"one byte short", [](ParkImage& i) { i.Length = 5119; }, "bad length"},
        {"old image short", [](ParkImage& i) { i.Version = 20002, i.Length = 12 + 8 * 576 - 1; }, "bad length"},
        {"header only", [](ParkImage& i) { i.Length = 8; }, "unreadable"},
        {"count 0", [](ParkImage& i) { i.At(23, 23).Count = 0; }, "bad level count"},
        {"count 6", [](ParkImage& i) { i.At(0, 0).Count = 6; }, "bad level count"},
        {"save id past the table", [](ParkImage& i) { i.At(3, 3).Save[4] = 200; }, "bad save id"},
        {"gap state 3", [](ParkImage& i) { i.Gaps[4].State = 3; }, "bad gap state"},
        {"unterminated name", [](ParkImage& i) { i.Gaps[0].State = 1, i.Gaps[0].Name = std::string(27, 'x'); },
         "bad gap name"},
        {"end past the park", [](ParkImage& i) { i.Gaps[1].State = 2, i.Gaps[1].X[1] = 24; }, "bad gap end"},
        {"end below the park", [](ParkImage& i) { i.Gaps[1].State = 1, i.Gaps[1].Z[0] = 24; }, "bad gap end"},
        {"level 5", [](ParkImage& i) { i.Gaps[2].State = 1, i.Gaps[2].Level[0] = 5; }, "bad gap end"},
        {"direction 4", [](ParkImage& i) { i.Gaps[3].State = 1, i.Gaps[3].Direction[1] = 4; }, "bad gap end"},
        {"adjustment 4", [](ParkImage& i) { i.Gaps[3].State = 1, i.Gaps[3].Right[0] = 4; }, "bad gap end"},
    };
    // The open park has size 2 and the images size 1, so a reported 2 can only come from the open
    // park.
    Start(0, 2);
    ASSERT_TRUE(Place(kBench, 9, 9));
    GapTable[6].State = 2;
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, or a message left by an earlier one could satisfy the search
        // below.
        StartTestLog();
        ParkImage img;
        // A bench the open park lacks: if cells were copied before a later check failed, the
        // snapshots would differ.
        img.At(1, 1).Save[0] = uint8_t(TranslatePieceOut(kBench));
        c.lie(img);
        int st[2] = {-1, -1};
        EXPECT_FALSE(Read(BuildParkImage(img), st));
        EXPECT_EQ(st[0], 2);
        EXPECT_EQ(st[1], 0);
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_NE(TestLog().find(c.log), std::string::npos) << TestLog();
    }
    // A free entry's fields are not looked at.
    ParkImage free;
    // Column 200 and a name without a terminator would both be refused in a used entry, but this
    // one keeps its default free state.
    free.Gaps[5].X[0] = 200;
    free.Gaps[5].Name = std::string(27, 'y');
    int st[2];
    EXPECT_TRUE(Read(BuildParkImage(free), st));
}

TEST_F(ParkImageTest, ASlotSavedIsFoundAgainInTheDataFolder)
{
    Start(0, 1);
    ASSERT_TRUE(Place(kBench, 6, 6, 1));
    ASSERT_TRUE(LevelEditor_SaveParkSlot(3));
    ASSERT_TRUE(std::filesystem::exists(Data() / "park3.prk"));
    EXPECT_EQ(std::filesystem::file_size(Data() / "park3.prk"), 5120u);
    const std::string saved = Write();

    gen->InitMap(true);
    int st[2] = {-1, -1};
    ASSERT_TRUE(LevelEditor_LoadParkSlot(3, st));
    EXPECT_EQ(st[0], 1);
    EXPECT_EQ(GridTab[6][6].Piece[0], kBench);
    EXPECT_EQ(GridTab[6][6].Rotation[0], 1);
    EXPECT_EQ(Write(), saved);
}

TEST_F(ParkImageTest, AMissingOrShortSlotLoadsNothing)
{
    Start(0, 1);
    ASSERT_TRUE(Place(kBench, 6, 6));
    const std::string before = Snapshot();
    // Heap use is compared at the end, so a file buffer kept after a failed load would show.
    const int used = Used[BIGHEAP];
    int st[2] = {-1, -1};
    EXPECT_FALSE(LevelEditor_LoadParkSlot(5, st));
    EXPECT_EQ(st[0], 1);
    // The cut leaves the header whole and valid, so it is the missing data that must be noticed.
    WriteParkSlot(Data(), 5, BuildParkImage(ParkImage{}).substr(0, 4000));
    EXPECT_FALSE(LevelEditor_LoadParkSlot(5, st));
    WriteParkSlot(Data(), 6, "");
    EXPECT_FALSE(LevelEditor_LoadParkSlot(6, st));
    EXPECT_FALSE(LevelEditor_LoadParkSlot(10, st));
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(Used[BIGHEAP], used);
}

TEST_F(ParkImageTest, AFailedSaveIsReported)
{
    Start(0, 1);
    // A folder where the slot file would go: it cannot be created.
    std::filesystem::create_directories(Data() / "park4.prk");
    EXPECT_FALSE(LevelEditor_SaveParkSlot(4));
    EXPECT_NE(TestLog().find("Could not save the park to park4.prk"), std::string::npos);
    EXPECT_FALSE(LevelEditor_SaveParkSlot(-1));
}

TEST_F(ParkImageTest, UpdatingSavedParksRewritesOlderSlotsAndClearsTheMap)
{
    Start(0, 1);
    ParkImage old;
    old.Version = 20002;
    old.SizeIndex = 4;
    old.Theme = 1;
    // Size 4 is 60 cells wide and 6 deep, so column 50 exists only there. It is cell 2 * 60 + 50 =
    // 170, found at byte 1372 below.
    old.At(50, 2).Save[0] = uint8_t(TranslatePieceOut(kBench));
    WriteParkSlot(Data(), 2, BuildParkImage(old));
    ParkImage current;
    current.At(1, 1).Save[0] = uint8_t(TranslatePieceOut(kBench));
    const std::string kept = BuildParkImage(current);
    WriteParkSlot(Data(), 7, kept);

    LevelEditor_UpdateSavedParks();
    const std::string updated = dir.read("data/park2.prk");
    ASSERT_EQ(updated.size(), 3456u);
    EXPECT_EQ(Read32(updated, 0), 20003u);
    EXPECT_EQ(Read32(updated, 4), 4u);
    EXPECT_EQ(Read32(updated, 8), 1u);
    EXPECT_EQ(uint8_t(updated[12 + 8 * (2 * 60 + 50)]), TranslatePieceOut(kBench));
    // The gaps were emptied: "Gap 1" at 1000.
    EXPECT_EQ(updated.substr(12 + 8 * 360 + 13, 6), std::string("Gap 1\0", 6));
    // A current image is written back as it was but for the reserved bytes.
    const std::string rewritten = dir.read("data/park7.prk");
    ASSERT_EQ(rewritten.size(), kept.size());
    // 5120 - 60 - 440 = 4620 is where the gap table starts; the 60 bytes after it are left out.
    EXPECT_EQ(rewritten.substr(5120 - 60 - 440, 440), kept.substr(5120 - 60 - 440, 440));
    // The update loads the slots through the live map, so the open park is lost and the map ends
    // up empty.
    EXPECT_EQ(GridTab[1][1].Piece[0], -1);
    EXPECT_NE(TestLog().find("Updating saved parks..."), std::string::npos);
}

} // namespace
