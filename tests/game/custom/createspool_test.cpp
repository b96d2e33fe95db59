/*
 * Checks the queue that loads texture files for a custom skater. Queue stores requests, and
 * Update, called once a frame, moves one waiting request to current, loads its file through the
 * spool manager and passes the result to the skater, returning true on the call that finishes the
 * batch. The skater's call is recorded by name in applied, so the tests can count textures from
 * that list. The fixture creates the spool manager before the spooler and deletes it after.
 */
#include "game/custom/createspool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileio.h"
#include "game/custom/customskater.h"
#include "render/pal.h"
#include "runtime/standin.h"
#include "support/bmpfile.h"
#include "support/datafolder.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/spool.h"
#include "world/spooler.h"

using namespace fixture;

namespace {

class TextureSpooler : public DataFolderTest {
protected:
    std::vector<std::string> applied;
    CustomSkater owner;
    CustomSkaterSpooler* spooler = nullptr;
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Pal_Init();
        Spool_Init();
        SpoolManager_Create();
        StandIn_SetRecorder(&applied);
        for (const char* name : {"shirt01.bmp", "shirt02.bmp", "pants01.bmp", "headskn1.bmp"})
            dir.write(std::string("data/skatedit/") + name, TwoColourPicture(8, 8, 0x204080, 0x000000));
        spooler = new CustomSkaterSpooler;
    }
    void TearDown() override
    {
        delete spooler;
        // The recorder was given a pointer to applied, so it is unhooked before the fixture and
        // that vector go away.
        StandIn_SetRecorder(nullptr);
        SpoolManager_Delete();
        Spool_ClearAll();
        Pal_Cleanup();
    }
    int Waiting() const
    {
        int n = 0;
        // A slot with done 0 is waiting. The request being loaded is no longer counted here and
        // shows in current and busy instead.
        for (const SPOOLER_ENTRY& e : spooler->entries)
            n += e.done == 0;
        return n;
    }
    // Runs frames until a call answers true (or 200 frames); the frame that
    // did, or -1. Every frame the sub-folder must be the caller's again.
    int RunBatch(std::vector<bool>* results = nullptr)
    {
        int done = -1;
        for (int frame = 0; frame < 200; frame++) {
            const bool r = spooler->Update(&owner);
            // The caller has to set the logos sub-folder before RunBatch, or this check fails on
            // the first frame.
            EXPECT_STREQ(FileIO_GetSubDir(), "logos\\") << frame;
            if (results)
                results->push_back(r);
            if (r && done < 0)
                done = frame;
            // Six further frames run after the first true, so that results can reveal a second
            // one.
            if (done >= 0 && frame > done + 5)
                break;
        }
        return done;
    }
};

TEST_F(TextureSpooler, SecondRequestForTheSameTargetOnlyRenamesTheFile)
{
    FileIO_SetSubDir("logos\\");
    spooler->Queue(0x1234, "shirt01.bmp", 2, 6, 0);
    spooler->Queue(0x1234, "shirt02.bmp", 2, 7, 1);
    spooler->Queue(0x1234, "pants01.bmp", 6, 9, 0); // another texpart is another request
    EXPECT_EQ(Waiting(), 2);
    EXPECT_STREQ(spooler->entries[0].fileName, "shirt02.bmp");
    // The set id and split stay those of the first request, 6 and 0, although the second passed 7
    // and 1.
    EXPECT_EQ(spooler->entries[0].setId, 6);
    EXPECT_EQ(spooler->entries[0].split, 0);

    EXPECT_FALSE(spooler->Update(&owner));
    EXPECT_STREQ(spooler->current.fileName, "shirt02.bmp");
    EXPECT_STREQ(pSpoolManager->entries[spooler->current.spoolId].name, "shirt02.bmp");
    EXPECT_EQ(spooler->busy, 1);
    EXPECT_EQ(Waiting(), 1);
    EXPECT_GE(RunBatch(), 0);
    // Three calls to Queue lead to two applied textures, because the first two shared one checksum
    // and texpart.
    EXPECT_EQ(applied, std::vector<std::string>(2, "CustomSkater::ApplyLoadedTexture"));
    // Both files arrived: the skater got data each time.
    EXPECT_EQ(TestLog().find("No data"), std::string::npos) << TestLog();
}

TEST_F(TextureSpooler, FullTableDropsTheThirtyThirdRequest)
{
    for (int i = 0; i < 33; i++)
        spooler->Queue(0x100 + i, "shirt01.bmp", i % 9, i, 0);
    EXPECT_EQ(Waiting(), 32);
    EXPECT_EQ(Occurrences(TestLog(), "Too many spooler entries"), 1);
    // The 33 checksums run from 0x100 to 0x120; the last must not have overwritten an earlier
    // slot.
    for (const SPOOLER_ENTRY& e : spooler->entries)
        EXPECT_NE(e.checksum, 0x100 + 32) << "the 33rd texpart keeps its texture";
    // Requests keep their order.
    EXPECT_EQ(spooler->entries[0].checksum, 0x100);
    EXPECT_EQ(spooler->entries[31].checksum, 0x100 + 31);
}

TEST_F(TextureSpooler, UpdateIsTrueOnlyWhenTheLastFileOfABatchIsApplied)
{
    FileIO_SetSubDir("logos\\");
    std::vector<bool> results;
    EXPECT_FALSE(spooler->Update(&owner)); // nothing queued
    spooler->Queue(1, "shirt01.bmp", 2, 0, 0);
    spooler->Queue(2, "pants01.bmp", 6, 0, 0);
    spooler->Queue(3, "headskn1.bmp", 0, 0, 0);
    const int done = RunBatch(&results);
    ASSERT_GE(done, 0);
    int trues = 0;
    for (bool r : results)
        trues += r;
    EXPECT_EQ(trues, 1);
    EXPECT_EQ(applied.size(), 3u);
    EXPECT_EQ(spooler->busy, 0);

    // A second batch ends the same way; a file that cannot be read still ends it.
    applied.clear();
    results.clear();
    dir.write("data/onlyhere.bmp", TwoColourPicture(8, 8, 0, 0)); // not in skatedit
    spooler->Queue(4, "onlyhere.bmp", 1, 0, 0);
    spooler->Queue(5, "noext", 3, 0, 0);
    ASSERT_GE(RunBatch(&results), 0);
    // Both failed files still reach ApplyLoadedTexture, so a bad request counts towards the batch
    // and does not keep it from ending.
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_NE(TestLog().find("file onlyhere.bmp not found"), std::string::npos) << TestLog();
    EXPECT_NE(TestLog().find("irregular file name noext"), std::string::npos) << TestLog();
}

TEST_F(TextureSpooler, ResetForgetsWaitingRequests)
{
    spooler->Queue(1, "shirt01.bmp", 2, 0, 0);
    spooler->Reset();
    EXPECT_EQ(Waiting(), 0);
    EXPECT_FALSE(spooler->Update(&owner));
    EXPECT_TRUE(applied.empty());
}

} // namespace
