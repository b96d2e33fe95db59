/*
 * Loads, finds, frees and copies palettes, and checks them against hand-worked colours, row
 * numbers and log text. A load rewrites the caller's colour table in place, so many checks read
 * the same array that was passed in. Loaded palettes hang on one global list, and their rows come
 * from two pools, one for 16 and one for 256 colours; a row goes back when
 * Pal_RemoveUnusedPalettes drops an entry whose Usage is zero. Reports are read from the test log,
 * which is restarted where an older message could satisfy a later check.
 */
#include "render/pal.h"

#include <gtest/gtest.h>

#include "support/gameheap.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/logfile.h"
#include "support/palette_env.h"
#include "support/paletted.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

using Colours = std::vector<std::uint16_t>;

class Palettes : public PaletteTest {
protected:
    // Pads a short table to the 16 entries a 16-colour load reads. The filler 0x0421 is neither
    // black nor the key colour, so it normalises to 0x8421 and never counts as transparent.
    static Colours sixteen(Colours first)
    {
        first.resize(16, 0x0421);
        return first;
    }
};

TEST_F(Palettes, ColoursAreNormalisedForTransparency)
{
    // Expected by hand: low 15 bits 0x7C1F or 0 -> 0; everything else gains 0x8000.
    struct Case {
        std::uint16_t in, out;
    } cases[] = {
        {0x7C1F, 0x0000}, {0x0000, 0x0000}, {0x001F, 0x801F}, {0xFC1F, 0x0000}, {0x8000, 0x0000},
        {0x7FFF, 0xFFFF}, {0x801F, 0x801F}, {0x03E0, 0x83E0}, {0x7C1E, 0xFC1E}, {0x7C00, 0xFC00},
    };
    Colours colours;
    for (const Case& c : cases)
        colours.push_back(c.in);
    // The ten cases alone would leave the load reading past the end of the vector.
    colours = sixteen(colours);
    // With the last argument 0 no colour changes place, so case i can be checked at index i. For
    // 0xFC1F the low 15 bits are 0x7C1F, which gives 0; its neighbour 0x7C1E is no key and becomes
    // 0xFC1E.
    S_Pal* pal = Pal_LoadPalette(0x1111, colours.data(), PALETTE_16_ENTRY, 0);
    ASSERT_NE(pal, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(colours[i], cases[i].out) << "index " << i;
    EXPECT_EQ(pal->RemapIndex, 0) << "no remap asked";
    EXPECT_EQ(pal->Checksum, 0x1111u);
    EXPECT_EQ(pal->Usage, 0);
    EXPECT_EQ(pal->InVRAM, 1);
}

// The remap is a swap: the first key colour goes to index 0 and the colour that was there takes
// its place, with RemapIndex keeping the old position. Both are normalised as well, so 0x1234
// turns up as 0x9234.
TEST_F(Palettes, RemapMovesTheFirstKeyColourToIndexZero)
{
    struct Case {
        const char* what;
        int size;
        int keyAt;  // -1 = no key colour
        int keyAt2; // a second key colour, -1 = none
        std::uint16_t key;
        int remapIndex;
    } cases[] = {
        {"key at 5", 16, 5, -1, 0x7C1F, 5}, {"key with bit 15", 16, 3, -1, 0xFC1F, 3},
        {"key at 0", 16, 0, -1, 0x7C1F, 0}, {"first of two keys", 16, 4, 9, 0x7C1F, 4},
        {"no key", 16, -1, -1, 0, 0},       {"256 colours, key at 200", 256, 200, -1, 0x7C1F, 200},
    };
    // Entries are looked up by checksum, so each case gets its own.
    std::uint32_t checksum = 1;
    for (const Case& c : cases) {
        Colours colours(size_t(c.size), 0x0421);
        colours[0] = 0x1234;
        // Black ends up as 0 just like the key, but must not be taken for one: in the "no key"
        // case it sits at index 1 and RemapIndex still stays 0.
        colours[1] = 0x0000;
        if (c.keyAt >= 0)
            colours[size_t(c.keyAt)] = c.key;
        if (c.keyAt2 >= 0)
            colours[size_t(c.keyAt2)] = 0x7C1F;
        S_Pal* pal =
            Pal_LoadPalette(checksum++, colours.data(), c.size == 16 ? PALETTE_16_ENTRY : PALETTE_256_ENTRY, 1);
        EXPECT_EQ(pal->RemapIndex, c.remapIndex) << c.what;
        if (c.keyAt > 0) {
            EXPECT_EQ(colours[0], 0) << c.what;
            EXPECT_EQ(colours[size_t(c.keyAt)], 0x9234) << c.what << ": the former colour 0, normalised";
        } else {
            // RemapIndex is 0 both for a key already at index 0 and for no key at all; only the
            // colour at index 0 tells the two apart.
            EXPECT_EQ(colours[0], c.keyAt == 0 ? 0 : 0x9234) << c.what;
        }
        EXPECT_EQ(colours[1], 0) << c.what << ": black is transparent too";
        // Only the first key moves. A later one becomes 0 where it stands.
        if (c.keyAt2 >= 0) {
            EXPECT_EQ(colours[size_t(c.keyAt2)], 0) << c.what;
        }
    }
}

TEST_F(Palettes, RowsAndIdsComeFromTwoPoolsWithRowZeroReserved)
{
    // One table per load, because each load writes into the table it is given.
    Colours a = sixteen({}), b = sixteen({}), big(256, 0x0421);
    S_Pal* first = Pal_LoadPalette(10, a.data(), PALETTE_16_ENTRY, 1);
    S_Pal* second = Pal_LoadPalette(11, b.data(), PALETTE_16_ENTRY, 1);
    S_Pal* wide = Pal_LoadPalette(12, big.data(), PALETTE_256_ENTRY, 1);
    EXPECT_EQ(first->slot, 1);
    // The id in Clut is the row times 64: row 1 gives 64, row 2 gives 128.
    EXPECT_EQ(first->Clut, 64);
    EXPECT_EQ(second->slot, 2);
    EXPECT_EQ(second->Clut, 128);
    EXPECT_EQ(wide->slot, 1);
    EXPECT_EQ(wide->Clut, 64) << "the two pools may share an id";

    EXPECT_EQ(pPaletteList, wide) << "new entries go to the head";
    EXPECT_EQ(Pal_FindPaletteEntry(11), second);
    EXPECT_EQ(Pal_FindPaletteEntry(99), nullptr);

    // Unused entries go and give their rows back; used ones stay.
    first->Usage = 1;
    Pal_RemoveUnusedPalettes();
    EXPECT_EQ(Pal_FindPaletteEntry(10), first);
    EXPECT_EQ(Pal_FindPaletteEntry(11), nullptr);
    EXPECT_EQ(Pal_FindPaletteEntry(12), nullptr);
    EXPECT_EQ(pPaletteList, first);
    // The list ran wide, second, first. Removing the head and the middle must leave the old tail
    // with no neighbour on either side.
    EXPECT_EQ(first->pPrevious, nullptr);
    EXPECT_EQ(first->pNext, nullptr);
    Colours c = sixteen({});
    // Row 1 is still held by the first palette, so the lowest free row is the one the second gave
    // back.
    EXPECT_EQ(Pal_LoadPalette(13, c.data(), PALETTE_16_ENTRY, 1)->slot, 2);
    EXPECT_EQ(TestLog().find("ASSERT!"), std::string::npos) << TestLog();
}

// Bit 0 decides the size: set means 16 colours, clear means 256. Flags 3 and 0 are reported but
// still load by that rule, while 0x81 loads as 16 colours without a report.
TEST_F(Palettes, BadFlagsAreReportedAndReadByTheirLowBit)
{
    struct Case {
        std::uint8_t flags;
        int colours;
        bool reported;
    } cases[] = {{1, 16, false}, {2, 256, false}, {3, 16, true}, {0, 256, true}, {0x81, 16, false}};
    for (const Case& c : cases) {
        StartTestLog();
        // Always 256 entries, so that a load which takes the flags for the larger size stays
        // inside the table and shows up as a changed colour 16.
        Colours colours(256, 0x0001);
        Pal_LoadPalette(0x100u + c.flags, colours.data(), c.flags, 0);
        EXPECT_EQ(colours[size_t(c.colours - 1)], 0x8001) << int(c.flags) << ": last colour normalised";
        if (c.colours == 16) {
            EXPECT_EQ(colours[16], 0x0001) << int(c.flags) << ": nothing past 16 touched";
        }
        EXPECT_EQ(TestLog().find("Bad flags") != std::string::npos, c.reported) << int(c.flags);
    }
}

TEST_F(Palettes, AFullPoolIsReportedAndItsPaletteHoldsNoRow)
{
    struct Pool {
        std::uint8_t flags;
        int size;
        // Row 0 is never handed out, so 256 rows leave 255 to use and 75 leave 74.
        int usableRows;
        const char* report;
    } pools[] = {{PALETTE_16_ENTRY, 16, 255, "Run out of 16 colour palettes"},
                 {PALETTE_256_ENTRY, 256, 74, "Run out of 256 colour palettes"}};
    for (const Pool& pool : pools) {
        Pal_Init();
        StartTestLog();
        // Two tables more than there are rows, for the two loads that find the pool full.
        std::vector<Colours> store(size_t(pool.usableRows) + 2, Colours(size_t(pool.size), 1));
        for (int i = 0; i < pool.usableRows; ++i) {
            S_Pal* p = Pal_LoadPalette(std::uint32_t(1000 + i), store[size_t(i)].data(), pool.flags, 1);
            ASSERT_EQ(p->slot, i + 1);
            // Keeps the entry, and so its row, through the removal below. The palette loaded past
            // the limit keeps Usage 0 and is the only one to go.
            p->Usage = 1;
        }
        EXPECT_EQ(TestLog().find(pool.report), std::string::npos);
        S_Pal* over = Pal_LoadPalette(1, store[size_t(pool.usableRows)].data(), pool.flags, 1);
        EXPECT_NE(TestLog().find(pool.report), std::string::npos);
        // A full pool does not make the load fail: the caller still gets an entry, and must look
        // at Clut to learn that it has no row.
        EXPECT_EQ(over->Clut, kPalNoClut);

        // Removing it gives no row back: the pool is still full afterwards.
        StartTestLog();
        Pal_RemoveUnusedPalettes();
        EXPECT_EQ(Pal_FindPaletteEntry(1), nullptr);
        EXPECT_EQ(TestLog().find("Couldn't deallocate"), std::string::npos) << TestLog();
        S_Pal* again = Pal_LoadPalette(2, store[size_t(pool.usableRows) + 1].data(), pool.flags, 1);
        EXPECT_EQ(again->Clut, kPalNoClut);
        EXPECT_NE(TestLog().find(pool.report), std::string::npos);

        // Lets the removal empty the list, so the next pool starts with no entries left over.
        for (S_Pal* p = pPaletteList; p != nullptr; p = p->pNext)
            p->Usage = 0;
        Pal_RemoveUnusedPalettes();
        EXPECT_EQ(pPaletteList, nullptr);
    }
}

TEST_F(Palettes, RowsAreFreedByIdAndUnknownIdsAreReported)
{
    int row = GetFree16Slot();
    EXPECT_EQ(row, 1);
    Free16Slot(std::uint16_t(row * 64));
    EXPECT_EQ(GetFree16Slot(), 1) << "given back";
    EXPECT_EQ(GetFree256Slot(), 1);
    EXPECT_EQ(TestLog().find("Couldn't deallocate"), std::string::npos);

    // Each id matches no row of its pool: 65 and 1 are not multiples of 64, and 75 * 64 is one row
    // past the last 256-colour row, 74.
    struct Case {
        void (*free)(std::uint16_t);
        std::uint16_t clut;
        const char* report;
    } cases[] = {
        {Free16Slot, 65, "Couldn't deallocate 16 colour palette"},
        {Free16Slot, kPalNoClut, "Couldn't deallocate 16 colour palette"},
        {Free256Slot, 75 * 64, "Couldn't deallocate 256 colour palette"},
        {Free256Slot, 1, "Couldn't deallocate 256 colour palette"},
    };
    for (const Case& c : cases) {
        StartTestLog();
        c.free(c.clut);
        EXPECT_NE(TestLog().find(c.report), std::string::npos) << c.clut;
    }
    EXPECT_EQ(Get16SlotNumber(64), 0);
    EXPECT_EQ(Get256SlotNumber(64), 0);
}

TEST_F(Palettes, RecordsFromFilesAreRefusedWhenTheirColoursDoNotFit)
{
    // Palette records as files carry them: a checksum word, then the colours.
    fixture::Bytes record16 = fixture::PaletteRecord(0xABCD, Colours(16, 0x7C1F));
    fixture::Bytes record256 = fixture::PaletteRecord(0xBCDE, Colours(256, 0x0001));
    // Four bytes of checksum plus two per colour: 4 + 16 * 2 = 36 and 4 + 256 * 2 = 516.
    ASSERT_EQ(record16.size(), 36u);
    ASSERT_EQ(record256.size(), 516u);
    // The byte count covers the colours only, without the checksum word. Exactly 32 or 512 bytes
    // is enough; one byte less is refused, and so is a 16-colour record loaded as 256 colours.
    struct Case {
        fixture::Bytes* record;
        std::uint8_t flags;
        std::size_t bytes;
        bool accepted;
    } cases[] = {
        {&record16, PALETTE_16_ENTRY, 32, true},     {&record16, PALETTE_16_ENTRY, 31, false},
        {&record16, PALETTE_256_ENTRY, 32, false},   {&record256, PALETTE_256_ENTRY, 512, true},
        {&record256, PALETTE_256_ENTRY, 511, false}, {&record16, PALETTE_16_ENTRY, 0, false},
    };
    std::uint32_t checksum = 0x500;
    for (const Case& c : cases) {
        StartTestLog();
        // An exactly sized copy, so a read past the colours is caught.
        std::vector<std::uint16_t> colours(c.bytes / 2 + (c.bytes % 2));
        // Skips the checksum word. An odd count such as 31 still gets 16 whole elements to copy
        // into.
        if (c.bytes > 0)
            std::memcpy(colours.data(), c.record->data() + 4, c.bytes);
        S_Pal* pal = Pal_LoadPaletteBounded(checksum, colours.empty() ? nullptr : colours.data(), c.bytes, c.flags, 1);
        EXPECT_EQ(pal != nullptr, c.accepted) << c.bytes;
        // A refusal must come before anything is linked in, so the checksum finds no entry
        // afterwards.
        EXPECT_EQ(Pal_FindPaletteEntry(checksum) != nullptr, c.accepted) << c.bytes;
        if (!c.accepted) {
            EXPECT_NE(TestLog().find("palette refused"), std::string::npos) << TestLog();
            if (!colours.empty()) {
                // Normalising would have turned 0x7C1F into 0 and 0x0001 into 0x8001, so equal
                // bytes show that the check came first.
                EXPECT_EQ(std::memcmp(colours.data(), c.record->data() + 4, c.bytes), 0) << "untouched";
            }
        }
        ++checksum;
    }
}

// A picture downloaded into a texture brings its colour table: the palette
// takes as many colours as the picture holds, magenta as transparent.
TEST_F(Palettes, APictureGivesItsColoursToThePalette)
{
    // Already normalised, so the load leaves it as it is, and any entry still 0x801F later was not
    // written by the picture.
    Colours colours(256, 0x801F);
    S_Pal* pal = Pal_LoadPalette(9, colours.data(), PALETTE_256_ENTRY, 0);
    fixture::BmpLayout b;
    b.width = 4;
    b.height = 1;
    b.bitsPerPixel = 4;
    // Each 8-bit channel keeps its top five bits, with blue highest: 0x000008 gives 1 << 10 =
    // 0x0400, then 0x8400 with bit 15. 0xF800F8 becomes the key 0x7C1F and so 0.
    b.palette = {0xF800F8, 0x00F800, 0x000008};
    b.pixels = {0, 1, 2, 1};
    const fixture::Bytes bmp = fixture::Bmp(b);
    Pal_TakeBMPColours(pal, bmp.data(), bmp.size());
    Colours memory(256);
    Pal_CopyToMemory(pal, memory.data());
    EXPECT_EQ(memory[0], 0x0000);
    EXPECT_EQ(memory[1], 0x83E0);
    EXPECT_EQ(memory[2], 0x8400);
    // These entries come out as opaque black, 0x8000, and not as the transparent 0 that a loaded
    // 0x0000 becomes.
    EXPECT_EQ(memory[3], 0x8000) << "the table's missing entries are black";
    EXPECT_EQ(memory[16], 0x801F) << "a 4-bit picture's table has 16 colours";
    EXPECT_EQ(memory[255], 0x801F);
    // A picture cut inside its table gives only what it holds.
    Colours red(256, 0x801F);
    Pal_StoreFromMemory(pal, red.data());
    // The 54 header bytes and two 4-byte table entries: colours 0 and 1 are taken, and colour 2
    // keeps the value stored just before.
    Pal_TakeBMPColours(pal, bmp.data(), 54 + 2 * 4);
    Pal_TakeBMPColours(pal, bmp.data(), 20); // no header: nothing
    Pal_CopyToMemory(pal, memory.data());
    EXPECT_EQ(memory[1], 0x83E0);
    EXPECT_EQ(memory[2], 0x801F);
}

TEST_F(Palettes, VideoMemoryCallsAndReports)
{
    Colours colours = sixteen({});
    S_Pal* pal = Pal_LoadPalette(7, colours.data(), PALETTE_16_ENTRY, 1);
    // A filler found in neither table, so a copy that wrote nothing would fail the comparison.
    Colours memory(16, 0x5555);
    Pal_CopyToMemory(pal, memory.data());
    EXPECT_EQ(memory, colours) << "the colours as loaded, normalised";
    EXPECT_EQ(TestLog().find("Requested palette not loaded in VRAM."), std::string::npos);
    Colours stored(16, 0x83E0);
    Pal_StoreFromMemory(pal, stored.data());
    Pal_CopyToMemory(pal, memory.data());
    EXPECT_EQ(memory, stored) << "what is stored is read back";
    pal->InVRAM = 0;
    Pal_CopyToMemory(pal, memory.data());
    EXPECT_NE(TestLog().find("Requested palette not loaded in VRAM."), std::string::npos);

    StartTestLog();
    Pal_ReportUsage();
    // The reserved row 0 counts as used in both pools: one 16-colour palette is loaded, which
    // makes 2, and no 256-colour one, which leaves 1.
    EXPECT_EQ(TestLog(), "8-bit palettes used: 1 out of 75\n4-bit palettes used: 2 out of 256\n");

    Pal256X = 16;
    Pal_Init();
    EXPECT_NE(TestLog().find("Pal256X not zero (16)"), std::string::npos);
    Pal_Cleanup();
    EXPECT_EQ(Pal256X, 0);
}

} // namespace
