// Replay files: "Save Video To Disk" writes the replay buffers to a file of
// one or two images, and the demo readers take such files from the data
// folder, refusing any that is not one.
#include "game/front/mmu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/fileio.h"
#include "game/main.h"
#include "game/replay.h"
#include "runtime/globals.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// Saves replay buffers to a file in a temporary folder and reads such files back through the demo
// readers. Buffers sets up the replay states with known contents, MMU_SaveReplayToDisk writes them
// to the folder's root, and a test copies the bytes into data/, where the readers look. The
// readers answer differently: MMU_LoadReplayFromCD gives 0 for success and -1 for a refusal,
// MMU_LoadReplayHeaderFromCD gives 1 and 0.
class ReplayFiles : public ::testing::Test {
protected:
    // The order of these members matters: the heap scope is built on the folder, and since members
    // are destroyed in reverse the folder goes last.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
    }
    // Runs before the members are destroyed, so the buffers are given back while the heap scope
    // still stands.
    void TearDown() override { Replay_Free(); }
    // Buffers for `players`, each filled with its own pattern and a header's
    // frame count and highlights in its state.
    void Buffers(int players)
    {
        GNumberOfPlayers = players;
        GLevel = 2;
        GGame = GAME_SINGLE;
        Replay_Init();
        for (int i = 0; i < players; i++) {
            // Filling starts behind the header. The factor is 3 for the first player and 4 for the
            // second, so byte 1000 is 184 in one and 160 in the other, and swapped images would
            // show.
            for (int b = kReplayStreamOffset; b < kReplayBufferSize; b++)
                ReplayStates[i].pBuffer[b] = uint8_t(b * (i + 3));
            ReplayStates[i].FrameCount = 700 + i;
            ReplayStates[i].Highlights[0] = {10, 60, 1200};
        }
    }
    std::string Buffer(int i, int bytes) const
    {
        // Built with an explicit length because the data contains zero bytes.
        return std::string(reinterpret_cast<const char*>(ReplayStates[i].pBuffer), size_t(bytes));
    }
};

TEST_F(ReplayFiles, AFileHoldsOneImagePerPlayerWithItsHeader)
{
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        Buffers(players);
        ASSERT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
        const std::string file = dir.read("demo.rec");
        ASSERT_EQ(file.size(), size_t(players * kReplayImageSize));
        for (int i = 0; i < players; i++) {
            // The images follow each other with nothing between them, the second starting at
            // kReplayImageSize.
            EXPECT_EQ(file.substr(size_t(i * kReplayImageSize), kReplayImageSize), Buffer(i, kReplayImageSize));
            SReplayHeader h{};
            // Only the state was given a frame count and highlights, so finding them in the buffer
            // shows that the save packed the header there first.
            Replay_ReadHeader(ReplayStates[i].pBuffer, &h);
            EXPECT_EQ(h.FrameCount, 700 + i);
            EXPECT_EQ(h.Highlights[0].Score, 1200);
            EXPECT_EQ(h.Players, players);
            EXPECT_EQ(h.Level, 2);
            EXPECT_EQ(h.Game, GAME_SINGLE);
        }
        const std::string log = ReadTestLog();
        EXPECT_NE(log.find("\nSaving video replay buffer to disk\n\n"), std::string::npos);
        EXPECT_NE(log.find("numFrames = 700\n"), std::string::npos);
        EXPECT_NE(log.find("\nWriting the data buffer, size 24064"), std::string::npos);
        // Compares two truths: the second player's line must be there with two players and absent
        // with one.
        EXPECT_EQ(log.find("\nWriting the 2 player data buffer, size 24064") != std::string::npos, players == 2);
        Replay_Free();
        StartTestLog();
    }
}

TEST_F(ReplayFiles, SavingAgainOverwritesTheFile)
{
    Buffers(2);
    ASSERT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
    Replay_Free();
    Buffers(1);
    ReplayStates[0].FrameCount = 5;
    ASSERT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
    const std::string file = dir.read("demo.rec");
    // The earlier file had two images; a leftover second one would make this file look like a
    // two-player replay.
    ASSERT_EQ(file.size(), size_t(kReplayImageSize));
    // The frame count's low byte opens the file. The first save had 700 there, whose low byte is
    // 188, so 5 can only come from the second.
    EXPECT_EQ(file[0], 5);
}

TEST_F(ReplayFiles, ASaveThatCannotBeMadeFailsAndSaysSo)
{
    // Buffers hasn't been called yet, so there is nothing to save, and the file must not even be
    // created.
    EXPECT_EQ(MMU_SaveReplayToDisk("demo.rec"), -1) << "no buffer";
    EXPECT_NE(ReadTestLog().find("player 1 header does not exist"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "demo.rec"));
    Buffers(1);
    EXPECT_EQ(MMU_SaveReplayToDisk("missing/demo.rec"), -1) << "a folder that does not exist";
    EXPECT_NE(ReadTestLog().find("Could not create missing/demo.rec"), std::string::npos);
}

TEST_F(ReplayFiles, ASavedFileReadsBackIntoTheBuffersThatExist)
{
    Buffers(2);
    ASSERT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
    const std::string first = Buffer(0, kReplayImageSize), second = Buffer(1, kReplayImageSize);
    dir.write("data/DemoA.rec", dir.read("demo.rec"));
    for (int i = 0; i < 2; i++)
        std::memset(ReplayStates[i].pBuffer, 0xEE, kReplayBufferSize);
    // No second buffer given: only the first is filled.
    EXPECT_EQ(MMU_LoadReplayFromCD(ReplayStates[0].pBuffer, nullptr, "DemoA.rec"), 0);
    // Only the image is stored. The 512 bytes of the buffer behind it come back as zeros and lose
    // their 0xEE.
    EXPECT_EQ(Buffer(0, kReplayImageSize), first);
    EXPECT_EQ(Buffer(0, kReplayBufferSize).substr(kReplayImageSize), std::string(512, '\0'));
    EXPECT_EQ(Buffer(1, kReplayBufferSize), std::string(kReplayBufferSize, '\xEE'));
    EXPECT_EQ(MMU_LoadReplayFromCD(ReplayStates[0].pBuffer, ReplayStates[1].pBuffer, "DemoA.rec"), 0);
    EXPECT_EQ(Buffer(1, kReplayImageSize), second);
}

TEST_F(ReplayFiles, AFileOfAnotherSizeOrNoneIsRefusedCopyingNothing)
{
    Buffers(1);
    struct Case {
        const char* what;
        int size; // -1: no file
    };
    const Case cases[] = {{"missing", -1},
                          {"empty", 0},
                          {"short", kReplayImageSize - 4},
                          {"long", kReplayImageSize + 4},
                          {"three images", 3 * kReplayImageSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the case before, or a case without a file would find that one.
        std::filesystem::remove(dir.path() / "data" / "DemoB.rec");
        if (c.size >= 0)
            dir.write("data/DemoB.rec", std::string(size_t(c.size), '\x11'));
        std::memset(ReplayStates[0].pBuffer, 0x22, kReplayBufferSize);
        EXPECT_EQ(MMU_LoadReplayFromCD(ReplayStates[0].pBuffer, nullptr, "DemoB.rec"), -1);
        // The size has to be checked before the first byte is copied, since a refused file must
        // leave the whole buffer as it was.
        EXPECT_EQ(Buffer(0, kReplayBufferSize), std::string(kReplayBufferSize, '\x22'));
        EXPECT_EQ(MMU_LoadReplayHeaderFromCD("DemoB.rec"), 0);
    }
    EXPECT_NE(ReadTestLog().find("file not found in Card_LoadReplayFromCD()"), std::string::npos);
}

TEST_F(ReplayFiles, TheHeaderReaderTakesAHeaderThatCanBePlayed)
{
    Buffers(1);
    ASSERT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
    std::string file = dir.read("demo.rec");
    dir.write("data/DemoC.rec", file);
    // Cleared so that the 700 found below must have come from the file.
    ReplayStates[0].FrameCount = 0;
    EXPECT_EQ(MMU_LoadReplayHeaderFromCD("DemoC.rec"), 1);
    EXPECT_EQ(GReplayInfo.Players, 1);
    EXPECT_EQ(GReplayInfo.Level, 2);
    // A one-player file marks the second skater as absent with -1.
    EXPECT_EQ(GReplayInfo.Skater[1], -1);
    EXPECT_EQ(ReplayStates[0].FrameCount, 700);
    EXPECT_EQ(ReplayStates[0].Highlights[0].End, 60);
    // A level beyond the table.
    file[50] = 99;
    dir.write("data/DemoD.rec", file);
    // Put back to an empty state, so that a refused header which had still been copied would show
    // in Players.
    GReplayInfo = {0, {-1, -1}, -1, -1};
    EXPECT_EQ(MMU_LoadReplayHeaderFromCD("DemoD.rec"), 0);
    EXPECT_EQ(GReplayInfo.Players, 0);
}

} // namespace
