/*
 * Exercises the load queue from outside: cases queue names with Add, begin with Start and pump
 * Update until IsDone reports true, or stop earlier to check what Add refuses. Outcomes are read
 * from the manager's entries, the text it logs and the big heap's usage counter. The fixture
 * brings up file I/O, palettes and spool regions before the manager, because entries end up as
 * heap blocks or as regions. The spiral ordering check at the end needs none of that and runs
 * without the fixture.
 */
#include "world/spooler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/spool.h"

using namespace fixture;

namespace {

class Spooler : public ::testing::Test {
protected:
    // Declared before heap, which is built from it. Members are destroyed in reverse, so the
    // directory also outlives the heap scope.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        SpoolManager_Create();
        // A fatal failure in SetUp keeps the test body from running, so m() is not used on a null
        // pointer there.
        ASSERT_NE(pSpoolManager, nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the manager goes first, while the regions
        // and palettes its entries may use still exist.
        SpoolManager_Delete();
        Spool_ClearAll();
        Pal_Cleanup();
    }
    SpoolManager& m() { return *pSpoolManager; }
    // Files go under data/, while the tests pass bare names to Add.
    void Write(const std::string& name, size_t bytes, char fill = 'x')
    {
        dir.write("data/" + name, std::string(bytes, fill));
    }
    // Pumps the spooler as the menu loop does, a bounded number of frames.
    void RunUntilDone()
    {
        // The bound turns a stuck load into a failed expectation in the caller instead of a hang.
        for (int frame = 0; frame < 100 && !m().IsDone(); frame++)
            m().Update();
    }
};

TEST_F(Spooler, ExtensionDecidesWhatGoesThroughTheLoadQueue)
{
    struct Case {
        const char* name;
        bool forceRaw;
        int isPSX;
        const char* stored;
    };
    // Only an all-lowercase or all-uppercase extension selects the region path. Mixed case such as
    // "board.Psx", or forceRaw, keeps the entry a plain file with its full name.
    const Case cases[] = {
        {"skater.psx", false, 1, "skater"},   {"skater.psx", true, 0, "skater.psx"}, {"board.PSX", false, 1, "board"},
        {"board.Psx", false, 0, "board.Psx"}, {"pic.bmp", false, 0, "pic.bmp"},
    };
    for (const Case& c : cases) {
        int i = m().Add(c.name, c.forceRaw, 1, -1);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(m().entries[i].isPSX, c.isPSX) << c.name;
        EXPECT_STREQ(m().entries[i].name, c.stored) << c.name;
        EXPECT_EQ(m().entries[i].region, -1);
    }
    // Lookup goes by the stored name, so the first case is found without its extension.
    EXPECT_TRUE(m().IsQueued("skater"));
    EXPECT_FALSE(m().IsQueued("nothing.bmp"));
}

TEST_F(Spooler, PlainFileGetsItsPaddedBlockAndIsHandedOver)
{
    Write("pic.bin", 1000, 'a');
    // The last argument is the pad size: a 1000-byte file must get a block of at least 4096.
    int i = m().Add("pic.bin", false, 1, 4096);
    EXPECT_FALSE(m().IsDone());
    m().Start();
    EXPECT_EQ(FileIOSpoolerActive, 1);
    RunUntilDone();
    ASSERT_TRUE(m().IsDone());
    EXPECT_EQ(FileIOSpoolerActive, 0);
    EXPECT_TRUE(m().IsLoaded(i));
    EXPECT_TRUE(m().IsLoaded("pic.bin"));
    // Sampled while the block is still held, so the release below has to bring the figure down.
    const int usedBefore = Used[BIGHEAP];
    auto* block = static_cast<char*>(m().TakeBuffer(i));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(Mem_GetBlockSize(block), 4096);
    EXPECT_EQ(std::string(block, 1000), std::string(1000, 'a'));
    // Taking the buffer empties the entry and passes ownership on, which is why the test frees the
    // block itself.
    EXPECT_FALSE(m().IsLoaded(i));
    Mem_Delete(block);
    EXPECT_LT(Used[BIGHEAP], usedBefore);
    EXPECT_EQ(TestLog().find("pad size"), std::string::npos);
}

TEST_F(Spooler, PadSizeEqualToTheFileLogsNothingAndSmallerIsRefused)
{
    Write("a.bin", 1000);
    Write("b.bin", 1000);
    int a = m().Add("a.bin", false, 1, 1000);
    m().Start();
    RunUntilDone();
    EXPECT_TRUE(m().IsLoaded(a));
    // Checked before b.bin is queued, because that load does write the message and the whole log
    // is searched.
    EXPECT_EQ(TestLog().find("pad size"), std::string::npos);
    // A pad smaller than the file is reported; the block still holds the whole file.
    int b = m().Add("b.bin", false, 1, 16);
    m().Start();
    RunUntilDone();
    EXPECT_NE(TestLog().find("Specified pad size is smaller than actual file size for b.bin"), std::string::npos);
    ASSERT_TRUE(m().IsLoaded(b));
    EXPECT_GE(Mem_GetBlockSize(m().entries[b].buffer), 1000);
}

TEST_F(Spooler, IsDoneFollowsWhatIsQueued)
{
    Write("one.bin", 100);
    Write("two.bin", 200);
    // An empty queue counts as done.
    EXPECT_TRUE(m().IsDone());
    m().Add("one.bin", false, 0, -1);
    EXPECT_FALSE(m().IsDone());
    m().Start();
    RunUntilDone();
    EXPECT_TRUE(m().IsDone());
    int two = m().Add("two.bin", false, 1, -1);
    // Queuing another file makes a finished queue unfinished again, even before Start is called.
    EXPECT_FALSE(m().IsDone());
    m().Start();
    RunUntilDone();
    EXPECT_TRUE(m().IsDone());
    EXPECT_TRUE(m().IsLoaded(two));
}

TEST_F(Spooler, EntriesAddedWhileSpoolingAreLoadedInTurn)
{
    Write("one.bin", 100);
    Write("two.bin", 200);
    int one = m().Add("one.bin", false, 1, -1);
    m().Start();
    // Queued after Start and with no second Start, so the running queue has to pick it up by
    // itself.
    int two = m().Add("two.bin", false, 1, -1);
    RunUntilDone();
    EXPECT_TRUE(m().IsLoaded(one));
    EXPECT_TRUE(m().IsLoaded(two));
}

TEST_F(Spooler, MissingFileIsReportedAndLeftWithoutBlock)
{
    Write("there.bin", 64);
    const int usedBefore = Used[BIGHEAP];
    int missing = m().Add("missing.bin", false, 1, 4096);
    int there = m().Add("there.bin", false, 1, -1);
    m().Start();
    RunUntilDone();
    EXPECT_TRUE(m().IsDone());
    EXPECT_NE(TestLog().find("file missing.bin not found"), std::string::npos);
    EXPECT_FALSE(m().IsLoaded(missing));
    EXPECT_EQ(m().entries[missing].buffer, nullptr);
    // The missing file does not stall the queue: the entry behind it still loads.
    EXPECT_TRUE(m().IsLoaded(there));
    m().Kill(there);
    // With the one loaded block killed, usage is back at the baseline, so the missing entry's
    // 4096-byte pad left nothing allocated.
    EXPECT_EQ(Used[BIGHEAP], usedBefore);
}

TEST_F(Spooler, SixtyFifthFileAndOverlongNameAreRefused)
{
    // Each Add returns the slot index, and slots fill in order from 0.
    for (int i = 0; i < kSpoolerMaxEntries; i++)
        ASSERT_EQ(m().Add(("f" + std::to_string(i) + ".bin").c_str(), false, 1, -1), i);
    EXPECT_EQ(m().Add("extra.bin", false, 1, -1), -1);
    EXPECT_NE(TestLog().find("Too many spooled items"), std::string::npos);
    EXPECT_EQ(m().count, kSpoolerMaxEntries);
    // Empties the full queue so that the name checks below start again at slot 0.
    m().Reset();

    // 18 characters and the terminator fill the field; one more does not fit.
    std::string fits = std::string(14, 'n') + ".bin";
    std::string tooLong = std::string(15, 'n') + ".bin";
    ASSERT_EQ(fits.size(), 18u);
    EXPECT_EQ(m().Add(fits.c_str(), false, 1, -1), 0);
    EXPECT_STREQ(m().entries[0].name, fits.c_str());
    EXPECT_EQ(m().Add(tooLong.c_str(), false, 1, -1), -1);
    EXPECT_NE(TestLog().find("too long"), std::string::npos);
    // A .psx name is stored without its extension, so a longer whole name fits.
    std::string psx = std::string(18, 'p') + ".psx";
    // The whole name is 22 characters but only 18 are stored. It lands in slot 1 because the
    // refused name used no slot.
    EXPECT_EQ(m().Add(psx.c_str(), false, 1, -1), 1);
    EXPECT_EQ(m().count, 2);
}

TEST_F(Spooler, BadNamesAndHeapsAreRefused)
{
    EXPECT_EQ(m().Add("noperiod", false, 1, -1), -1);
    EXPECT_NE(TestLog().find("irregular file name noperiod"), std::string::npos);
    // Heap numbers 0 and 1 are accepted elsewhere in these tests; 2 is turned away before an entry
    // is counted.
    EXPECT_EQ(m().Add("a.bin", false, 2, -1), -1);
    EXPECT_NE(TestLog().find("Unrecognized heap"), std::string::npos);
    EXPECT_EQ(m().count, 0);
}

TEST_F(Spooler, PsxEntryLoadsIntoARegionAndIsReleasedByKill)
{
    dir.write("data/level.psx", BuildPsx(MinimalPsx()).bytes);
    int i = m().Add("level.psx", false, 1, -1);
    m().Start();
    RunUntilDone();
    ASSERT_TRUE(m().IsLoaded(i));
    // Copied now because Kill sets the entry's region back to -1.
    const int region = m().entries[i].region;
    ASSERT_GE(region, 0);
    EXPECT_FALSE(Spool_IsBusy());
    EXPECT_EQ(Spool_FindRegion("level"), region);
    // A region entry has no buffer to hand over, so the call logs and returns null, leaving the
    // region for Kill to release.
    EXPECT_EQ(m().TakeBuffer(i), nullptr);
    EXPECT_NE(TestLog().find("can't get buffer for level, not right file type"), std::string::npos);
    m().Kill(i);
    EXPECT_EQ(m().entries[i].region, -1);
    EXPECT_FALSE(m().IsLoaded(i));
    EXPECT_EQ(Spool_FindRegion("level"), -1);
}

TEST_F(Spooler, ResetFinishesTheCurrentLoadAndFreesEverything)
{
    Write("a.bin", 500);
    Write("b.bin", 500);
    const int usedBefore = Used[BIGHEAP];
    m().Add("a.bin", false, 1, -1);
    m().Add("b.bin", false, 1, -1);
    m().Start();
    // Called straight after Start with no Update between, so Reset must deal with a started queue
    // and a second entry still waiting.
    m().Reset();
    EXPECT_EQ(m().count, 0);
    EXPECT_EQ(m().spooling, 0);
    EXPECT_EQ(FileIOSpoolerActive, 0);
    EXPECT_EQ(FileIOStatus, 0);
    EXPECT_EQ(Used[BIGHEAP], usedBefore);
}

TEST_F(Spooler, CreateTwiceIsReportedAndDeleteIsSafeWithoutOne)
{
    SpoolManager* first = pSpoolManager;
    SpoolManager_Create();
    // The second create keeps the existing manager rather than replacing it.
    EXPECT_EQ(pSpoolManager, first);
    EXPECT_NE(TestLog().find("Spool Manager already created"), std::string::npos);
    SpoolManager_Delete();
    EXPECT_EQ(pSpoolManager, nullptr);
    SpoolManager_Delete();
}

TEST(SpoolerOrder, SpiralFromTheStartWraps)
{
    struct Case {
        int count, start;
        std::vector<int> want;
    };
    // The order steps outward from start, one ahead then one behind, modulo count. For 6 from 5:
    // 5, then 6 wraps to 0, 4, 7 wraps to 1, 3, and last 8 wraps to 2. With an even count the
    // farthest slot is reached from both sides but listed once.
    const Case cases[] = {
        {5, 0, {0, 1, 4, 2, 3}},
        {4, 2, {2, 3, 1, 0}},
        {1, 0, {0}},
        {6, 5, {5, 0, 4, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        // Filled with -1, which is no valid index, so a slot left unwritten shows up in the
        // comparison.
        std::vector<int> got(c.count, -1);
        Spooler_SpiralOrder(got.data(), c.count, c.start);
        EXPECT_EQ(got, c.want) << c.count << " from " << c.start;
    }
    // A count of zero must write nothing, not even the start index.
    int untouched = 7;
    Spooler_SpiralOrder(&untouched, 0, 0);
    EXPECT_EQ(untouched, 7);
}

} // namespace
