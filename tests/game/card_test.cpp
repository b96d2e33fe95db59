// Memory-card images: the title hash, the checksum, the career and replay
// images and their checks, the card layer of this platform that never has a
// card ready, and replay files in the card layout.
#include "game/card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "game/career.h"
#include "game/front/rfront.h"
#include "game/replay.h"
#include "runtime/globals.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

TEST(CardFormat, ChecksumAddsEachSignedBytePlusOne)
{
    // The bytes count as signed and the sum is kept to 16 bits: 0x80 is -128, plus 1 is -127,
    // which is 0xFF81. The last case adds 1 + 128 - 127 + 0 = 2. Because of the added one, a run
    // of zero bytes still changes the sum.
    const std::vector<std::pair<std::vector<uint8_t>, int>> cases = {
        {{}, 0}, {{0x00}, 1}, {{0x7F}, 128}, {{0x80}, 0xFF81}, {{0xFF}, 0}, {{0x00, 0x7F, 0x80, 0xFF}, 2}};
    for (const auto& [bytes, sum] : cases)
        EXPECT_EQ(Card_Checksum(bytes.data(), int(bytes.size())), sum) << bytes.size();
}

TEST(CardFormat, TheTitleHashGivesTwoCharacters)
{
    struct Case {
        std::vector<uint8_t> title;
        const char* hash;
    };
    // A title is read as two-byte units, high byte first, up to a zero unit, so the 0x7F after the
    // gap in the last row does not count. The two characters are the hash's high part and its low
    // five bits: 65 is 2 * 32 + 1, giving C and B, and 31 gives A and, 26 letters on, the digit 5.
    const Case cases[] = {
        {{0x00, 0x00, 0x41, 0x82}, "AA"}, // a zero unit first
        {{0x00, 0x41}, "CB"},             // 65: 2 and 1
        {{0x00, 0x1F}, "A5"},             // 31: past 'Z' come the digits
        {{0x00, 0x41, 0x00, 0x00, 0x00, 0x7F}, "CB"},
    };
    for (const Case& c : cases) {
        // The title is padded with zeros to its full 64 bytes, so a short case ends in a zero unit
        // and the hash reads no further than the buffer.
        std::vector<uint8_t> title(64, 0);
        std::memcpy(title.data(), c.title.data(), c.title.size());
        char out[3] = {};
        Card_NameHash(title.data(), out);
        EXPECT_STREQ(out, c.hash);
    }
    // A title without a zero unit is hashed over its 64 bytes only.
    std::vector<uint8_t> full(64, 0x41);
    // The byte at index 64 is the one difference between the two calls. Equal hashes show that the
    // scan stops after 32 units.
    full.push_back(0x99);
    char a[3] = {}, b[3] = {};
    Card_NameHash(full.data(), a);
    full[64] = 0x11;
    Card_NameHash(full.data(), b);
    EXPECT_STREQ(a, b);
}

class CardImages : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    // The heap scope is built from dir, and members are constructed in the order they are
    // declared, so it has to stay below dir.
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        // The player count comes before Replay_Init because the second player's buffer exists only
        // when the count is 2. Tests that need another count set it and call Replay_Init again.
        GNumberOfPlayers = 1;
        Replay_Init();
        ReplayStates[0].FrameCount = 321;
        // Ten characters padded with spaces, and the terminator, make the eleven bytes copied.
        std::memcpy(RFront_SaveName, "TONY      ", 11);
    }
    void TearDown() override { Replay_Free(); }
};

TEST_F(CardImages, ACareerImageCarriesTheCareerAndItsChecksum)
{
    CareerSave.SaveCounter = 7;
    std::vector<uint8_t> image(kCardCareerImageBytes);
    Card_BuildCareerImage(image.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()), 2), "SC");
    EXPECT_EQ(image[2], 0x11);
    // Byte 3 is the block count: one block for a career, against three or six for the replays
    // further down.
    EXPECT_EQ(image[3], 1);
    // Title: full-width Z, then CAREER after a full-width space; the name at 32.
    EXPECT_EQ((std::vector<int>{image[4], image[5]}), (std::vector<int>{0x82, 0x60 + 25}));
    EXPECT_EQ((std::vector<int>{image[12], image[13], image[14], image[15]}),
              (std::vector<int>{0x81, 0x40, 0x82, 0x62}));
    EXPECT_EQ((std::vector<int>{image[28], image[29], image[30], image[31]}),
              (std::vector<int>{0x81, 0x5B, 0x81, 0x40}));
    EXPECT_NE(image[32], 0);
    SReplayHeader h{};
    Replay_ReadHeader(image.data() + kCardHeaderBytes, &h);
    EXPECT_EQ(h.FrameCount, 321);
    EXPECT_EQ(std::memcmp(image.data() + kCardDataOffset, &CareerSave, kCareerSaveBytes), 0);
    EXPECT_EQ(image[kCardDataOffset + 2170], 7) << "the save counter";
    const uint16_t sum = Card_Checksum(image.data() + kCardDataOffset, kCardCareerDataBytes);
    // The sum is stored low byte first at 566 and 567 and covers the data part alone.
    EXPECT_EQ(image[566] | image[567] << 8, sum);
    EXPECT_TRUE(Card_ImageChecksumOk(image.data(), kCardCareerDataBytes));
    // Flipping the lowest bit moves that byte's value by one, so the sum must change too.
    image[kCardDataOffset + 100] ^= 1;
    EXPECT_FALSE(Card_ImageChecksumOk(image.data(), kCardCareerDataBytes));
}

TEST_F(CardImages, EveryCardOperationFailsAfterTwoHundredAndOnePolls)
{
    Card_Init(0);
    EXPECT_EQ(Card_WaitReady(), 1);
    EXPECT_EQ(gCard.Result, 0);
    // 120 polls of the info wait run out into an error published on the way:
    // 201 steps leave the second info wait at its 77th poll.
    EXPECT_EQ(gCard.State, 1);
    EXPECT_EQ(gCard.Polls, 77);
    std::vector<uint8_t> buffer(kCardReplayImageBytes);
    EXPECT_EQ(Card_Save(0, 1), 1);
    EXPECT_EQ(Card_Save(1, 3), 1);
    EXPECT_EQ(Card_Load(0, buffer.data(), nullptr), 1);
    EXPECT_EQ(Card_Load(1, buffer.data(), nullptr), 1);
    EXPECT_EQ(Card_SaveExists(0), 0);
    // The flag is set beforehand to show that a failed load clears it: with no card the game goes
    // on with a new career.
    gCard.CareerFromCard = 1;
    EXPECT_EQ(Card_LoadBestCareer(), 0);
    EXPECT_EQ(gCard.CareerFromCard, 0) << "a new career";
    Card_FindNextSaveNumber();
    EXPECT_EQ(gCard.NextSaveNumber, 0);
    // The card layer's scans and waits end by themselves.
    EXPECT_EQ(Card_Directory(0, 0), 15);
    EXPECT_EQ(Card_Check(0, 0), -1);
    Card_Exit();
}

TEST_F(CardImages, ReplayFilesInTheCardLayoutReadBackCheckedAndSized)
{
    GNumberOfPlayers = 2;
    Replay_Init();
    // The fill starts at the data offset, so the header area in front of it is left alone, and the
    // factor 5 or 6 makes the two players' data differ.
    for (int i = 0; i < 2; i++)
        for (int b = kCardDataOffset; b < kCardReplayImageBytes; b++)
            ReplayStates[i].pBuffer[b] = uint8_t(b * (i + 5));
    ASSERT_EQ(Card_SaveReplayToHost(1, "card.rec"), 0);
    const std::string file = dir.read("card.rec");
    ASSERT_EQ(file.size(), size_t(2 * kCardReplayImageBytes));
    EXPECT_EQ(file.substr(0, 2), "SC") << "the card header on the first image only";
    EXPECT_NE(file.substr(kCardReplayImageBytes, 2), "SC");
    // Saving wrote to the top of the test's folder while the loader reads from data, so the file
    // is copied over by hand.
    dir.write("data/card.rec", file);

    std::vector<uint8_t> a(kCardReplayImageBytes), b(kCardReplayImageBytes, 0x33);
    EXPECT_EQ(Card_LoadReplayFromCD(a.data(), nullptr, "card.rec"), 0);
    EXPECT_EQ(std::string(a.begin(), a.end()), file.substr(0, kCardReplayImageBytes));
    EXPECT_EQ(b, std::vector<uint8_t>(kCardReplayImageBytes, 0x33));
    EXPECT_EQ(Card_LoadReplayFromCD(a.data(), b.data(), "card.rec"), 0);
    EXPECT_EQ(std::string(b.begin(), b.end()), file.substr(kCardReplayImageBytes));
    EXPECT_EQ(ReadTestLog().find("Checksum error"), std::string::npos);
    // The result is the number of player images in the file, 2 here, and 0 for a file of the wrong
    // size.
    EXPECT_EQ(Card_LoadReplayHeaderFromCD("card.rec"), 2);
    EXPECT_EQ(ReplayStates[0].FrameCount, 321);

    // A changed byte is reported, and a file of another size refused.
    std::string bad = file;
    // The offset lies 1000 bytes into the second image, so the first player's checksum still holds
    // and only 2P is reported. A bad sum is logged but the load still returns 0.
    bad[kCardReplayImageBytes + 1000] ^= 1;
    dir.write("data/bad.rec", bad);
    EXPECT_EQ(Card_LoadReplayFromCD(a.data(), b.data(), "bad.rec"), 0);
    EXPECT_NE(ReadTestLog().find("\nChecksum error for 2P in Card_LoadReplayFromCD()"), std::string::npos);
    EXPECT_EQ(ReadTestLog().find("Checksum error for 1P"), std::string::npos);
    dir.write("data/short.rec", file.substr(0, 1000));
    // The fill shows that a file refused for its size leaves the caller's buffer untouched.
    std::fill(a.begin(), a.end(), 0x44);
    EXPECT_EQ(Card_LoadReplayFromCD(a.data(), nullptr, "short.rec"), 1);
    EXPECT_EQ(a, std::vector<uint8_t>(kCardReplayImageBytes, 0x44));
    EXPECT_EQ(Card_LoadReplayHeaderFromCD("short.rec"), 0);
}

// The card header's block count: three for one player's replay, six when the
// second player's buffer is there too.
TEST_F(CardImages, AReplayFilesBlockCountFollowsTheSecondPlayersBuffer)
{
    struct Case {
        int players, blocks;
    };
    for (const Case c : {Case{1, 3}, Case{2, 6}}) {
        SCOPED_TRACE(c.players);
        GNumberOfPlayers = c.players;
        Replay_Init();
        // The second buffer is what the block count follows, so its presence is settled before the
        // file is written.
        ASSERT_EQ(ReplayStates[1].pBuffer != nullptr, c.players == 2);
        ASSERT_EQ(Card_SaveReplayToHost(1, "blocks.rec"), 0);
        const std::string file = dir.read("blocks.rec");
        ASSERT_EQ(file.size(), size_t(c.players * kCardReplayImageBytes));
        EXPECT_EQ(file.substr(0, 2), "SC");
        EXPECT_EQ(int(uint8_t(file[3])), c.blocks);
    }
}

TEST_F(CardImages, OnlyReplaysGoToTheHost)
{
    // A first argument of 0 asks for a career, which returns 1 and leaves a line in the log.
    EXPECT_EQ(Card_SaveReplayToHost(0, "career.sav"), 1);
    EXPECT_NE(ReadTestLog().find("not implemented"), std::string::npos);
}

} // namespace
