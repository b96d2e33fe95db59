// The memory-card screen and this game's card files: the screen against the
// program's empty card layer (it scans for ever and is left with back), and
// its whole state machine and the files against a card in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "game/career.h"
#include "game/front/menu.h"
#include "game/front/mmu.h"
#include "game/front/namecontrol.h"
#include "game/main.h"
#include "game/player_ui.h"
#include "game/replay.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "support/fakecard.h"
#include "support/datafolder.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

using fixture::CardEvent;
using fixture::CardFileName;
using fixture::FakeCard;

// Runs the memory-card screen frame by frame and checks banners, state numbers, return codes and
// the bytes on the card. A test opens a screen with one of the MMU_Init calls, lets Settle finish
// the scan, sends buttons through Press, and closes it with MMU_FreeIngameScreen, which turns the
// result into the code for the next menu. While a FakeCard exists it answers as the card; without
// one the scan never ends. Other tests use MemCard alone, where a poll and a scan come before
// files are named, saved or loaded.
std::string Banner() { return MMU_CurrentScreen()->banner->mpText; }

class CardScreenTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Pad_ClearAll();
    }
    void TearDown() override
    {
        // A test may stop at a failed assertion with its screen still open, so it is closed here
        // before the replay buffers are freed.
        if (MMU_CurrentScreen() != nullptr)
            MMU_FreeIngameScreen(2);
        Replay_Free();
    }
    // One frame of the caller's loop: the update's result, then the draw.
    int Frame()
    {
        // The result is 0 while the screen goes on, 1 when its work is done and 2 when it was left
        // with back. The frame is drawn whichever it is.
        const int r = MMU_UpdateIngameScreen();
        MMU_DrawIngameScreen();
        return r;
    }
    // Frames until the screen has left its scan (at most 10).
    void Settle()
    {
        // The limit keeps a card that never answers from hanging the test. A failed assertion
        // leaves only this helper, not the test that called it.
        for (int i = 0; i < 10 && MMU_CurrentScreen()->scanning == 1; i++)
            ASSERT_EQ(Frame(), 0);
        ASSERT_EQ(MMU_CurrentScreen()->scanning, 0);
    }
    // Presses a button of pad 1 and runs one frame.
    int Press(SButton SControl::*button)
    {
        (Pad[0].*button).Triggered = 1;
        // The frame's result is passed on, so a test can see at once whether the press ended the
        // screen.
        return Frame();
    }
    void ReplayBuffers(int players)
    {
        GNumberOfPlayers = players;
        Replay_Init();
        // The first 512 bytes are left alone for the header; behind them each player gets a
        // different pattern, so mixed-up buffers would be noticed.
        for (int i = 0; i < players; i++)
            for (int b = 512; b < kReplayImageSize; b++)
                ReplayStates[i].pBuffer[b] = uint8_t(b * (i + 3));
    }
    // The name entry's END accepted: the save starts.
    void AcceptName()
    {
        // State 5 is the name entry; in any other state the grid used below may not be there.
        ASSERT_EQ(MMU_CurrentScreen()->displayState, 5);
        // Moves the grid straight to its END cell instead of walking there with the pad.
        MMU_CurrentScreen()->nameEntry->grid->setHighlighted(kNameCellEnd);
        Press(&SControl::Cross);
    }
};

// ---- The empty card layer ----

TEST_F(CardScreenTest, EveryScreenScansForEverAndIsLeftWithBack)
{
    // Static, because the table holds plain function pointers and a lambda with captures can't
    // become one.
    static std::vector<uint8_t> park(1024, 7);
    struct Case {
        const char* name;
        void (*open)();
        int backCode;
    };
    // The saves of careers and replays go back to their own first argument, here 5 or 7; the park
    // save with its last argument 1 and both loads go back to 18.
    const Case cases[] = {
        {"save career", [] { MMU_InitSaveCareerScreen(5, 6, 0); }, 5},
        {"save career, prompts", [] { MMU_InitSaveCareerScreen(5, 6, 1); }, 5},
        {"save replay", [] { MMU_InitSaveReplayScreen(7, 8, 1, 0); }, 7},
        {"save park", [] { MMU_InitSaveParkScreen(park.data(), 1024, 1); }, 18},
        {"load career", [] { MMU_InitLoadCareerScreen(); }, 18},
        {"load park", [] { MMU_InitLoadParkScreen(park.data(), 1024); }, 18},
    };
    ReplayBuffers(1);
    CareerSave.SaveCounter = 77;
    // A copy of every byte, compared after all the screens have run: opening and leaving them, the
    // career load included, must not touch the career.
    std::vector<uint8_t> before(sizeof CareerSave);
    std::memcpy(before.data(), &CareerSave, before.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        for (int i = 0; i < 30; i++)
            ASSERT_EQ(Frame(), 0);
        EXPECT_EQ(Banner(), "Scanning card in slot 1");
        // Not each screen has a prompt bar, so the prompts are checked only where there is one.
        if (MemCardPromptBar* bar = MMU_CurrentScreen()->promptBar) {
            for (PromptScreenElement* p : bar->prompts)
                EXPECT_EQ(p->mHomeY, 260);
        }
        EXPECT_EQ(Press(&SControl::Triangle), 2);
        EXPECT_EQ(MMU_FreeIngameScreen(2), c.backCode);
        EXPECT_EQ(MMU_CurrentScreen(), nullptr);
    }
    EXPECT_EQ(std::memcmp(before.data(), &CareerSave, before.size()), 0);

    // With 0 as the last argument and a result of 1, the park screen leads to 14 and not to 18.
    MMU_InitSaveParkScreen(park.data(), 1024, 0);
    EXPECT_EQ(MMU_FreeIngameScreen(1), 14);
}

TEST_F(CardScreenTest, EntriesRefuseBadBuffers)
{
    std::vector<uint8_t> park(8192, 0);
    struct Case {
        void* buffer;
        int size;
        const char* message;
    } cases[] = {
        {nullptr, 1024, "No buffer to save"},
        {park.data(), 1000, "data size must be a multiple of 128 bytes"},
        {park.data(), 8192, "File overflows block size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StartTestLog();
        // 1000 lies between 7 * 128 = 896 and 8 * 128 = 1024. 8192 bytes fill a block by
        // themselves and leave no room for the 512-byte header.
        MMU_InitSaveParkScreen(c.buffer, c.size, 0);
        EXPECT_NE(TestLog().find(c.message), std::string::npos);
        // The screen still opens after a refusal, with nothing queued to save, so it has to be
        // freed like any other.
        EXPECT_EQ(MMU_CurrentScreen()->card.mBufferCount, 0);
        MMU_FreeIngameScreen(2);
    }
    StartTestLog();
    // No replay buffers exist here either, so the one call has to report both the player count and
    // the missing header.
    MMU_InitSaveReplayScreen(1, 2, 3, 0);
    EXPECT_NE(TestLog().find("Invalid player count"), std::string::npos);
    EXPECT_NE(TestLog().find("player 1 header does not exist"), std::string::npos);
}

// ---- The card files ----

TEST_F(CardScreenTest, ScanKeepsThisGamesFilesAndCountsEveryBlock)
{
    FakeCard card;
    card.event = CardEvent::Ready;
    // The six files take 2 + 3 + 6 + 4 + 1 + 1 = 17 blocks, more than the 15 of a card. The free
    // count must stop at 0 and not go negative.
    card.addOther("BASLUS-00000OTHER", 2);
    card.addFile(CardFileName('V', "AA"), 3, "REPLAY", "ONE");
    card.addFile(CardFileName('V', "BA"), 6, "REPLAY", "TWO");
    card.addFile(CardFileName('V', "CA"), 4, "REPLAY", "ODD");
    // The name is in lower case and is still taken as this game's file.
    card.addFile("bacrvl-00001zkrlgaa", 1, "CAREER", "MINE");
    card.addOther("BACRVL-00001ZKRLX", 1);

    MemCard m;
    int scanning = 1;
    // The poll clears scanning once the card has answered; only then is the directory read.
    m.MMU_PollCard(&scanning);
    ASSERT_EQ(scanning, 0);
    ASSERT_EQ(m.cardStatus(), kCardReady);
    StartTestLog();
    ASSERT_EQ(m.MMU_ScanCard(0), 0);
    EXPECT_EQ(m.freeBlocks(), 15 - 17 < 0 ? 0 : 15 - 17);
    ASSERT_EQ(m.fileCount(), 4);
    // A replay of 3 blocks is kind 2 and one of 6 is kind 3. The one with 4 blocks fits neither;
    // it is reported, but kept as kind 3.
    const int kinds[] = {2, 3, 3, 1};
    const char* titles[] = {"ONE", "TWO", "ODD", "MINE"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m.MMU_GetFileKind(i), kinds[i]);
        EXPECT_STREQ(m.MMU_GetTitle(i), titles[i]);
    }
    EXPECT_NE(TestLog().find("Wrong number of blocks 4"), std::string::npos);
    char word[8];
    int blocks = 0;
    ASSERT_TRUE(m.MMU_GetFileDescription(1, word, &blocks));
    EXPECT_STREQ(word, "REPLAY");
    EXPECT_EQ(blocks, 6);

    // A load screen's scan keeps its own kind only.
    ASSERT_EQ(m.MMU_ScanCard(kMemCardCareer), 0);
    EXPECT_EQ(m.fileCount(), 1);
    EXPECT_TRUE(m.MMU_FindTitle("MINE"));
}

TEST_F(CardScreenTest, OtherProgramsBlocksCountAsUsed)
{
    FakeCard card;
    for (int i = 0; i < 5; i++)
        card.addOther("BASLUS-0000" + std::to_string(i), 3);
    // Five files of 3 blocks use all 15, so the screen goes to state 1, card full, although none
    // of them is listed.
    MMU_InitSaveCareerScreen(1, 2, 0);
    Settle();
    MemCardScreen& s = *MMU_CurrentScreen();
    EXPECT_EQ(s.card.freeBlocks(), 0);
    EXPECT_EQ(s.card.fileCount(), 0);
    EXPECT_EQ(s.displayState, 1);
    EXPECT_EQ(Banner(), "Card in slot 1 full");
}

TEST_F(CardScreenTest, UniqueNamesRunTheFirstLetterKeepingTheSecond)
{
    FakeCard card;
    MemCard m;
    // A name on the card has up to 20 bytes; one more holds the terminator.
    char name[21];
    const char* expected[] = {"AA", "BA", "CA", "DA"};
    for (int n = 0; n < 4; n++) {
        int scanning = 1;
        m.MMU_PollCard(&scanning);
        ASSERT_EQ(m.MMU_ScanCard(0), 0);
        m.MMU_MakeUniqueFileName(name, kMemCardCareer);
        EXPECT_EQ(std::string(name), CardFileName('G', expected[n]));
        // The name just made goes onto the card, so the next scan has to step past it.
        card.addFile(name, 1, "CAREER", "X");
    }
    // A full card of careers still leaves the second letter at A.
    card.files.clear();
    // Fourteen careers, AA to NA. The next career must be OA, while a park still gets AA because
    // names of another kind don't clash.
    for (char c = 'A'; c < 'O'; c++)
        card.addFile(CardFileName('G', std::string{c, 'A'}.c_str()), 1, "CAREER", "X");
    int scanning = 1;
    m.MMU_PollCard(&scanning);
    ASSERT_EQ(m.MMU_ScanCard(0), 0);
    m.MMU_MakeUniqueFileName(name, kMemCardPark);
    EXPECT_EQ(std::string(name), CardFileName('P', "AA"));
    m.MMU_MakeUniqueFileName(name, kMemCardCareer);
    EXPECT_EQ(std::string(name), CardFileName('G', "OA"));
}

TEST_F(CardScreenTest, ATwoPlayerReplayFileHoldsItsHeaderAndBothBuffers)
{
    FakeCard card;
    ReplayBuffers(2);
    MMU_InitSaveReplayScreen(3, 4, 2, 0);
    Settle();
    MemCardScreen& s = *MMU_CurrentScreen();
    ASSERT_EQ(s.displayState, 0);
    ASSERT_EQ(Press(&SControl::Cross), 0); // the empty slot
    EXPECT_STREQ(s.nameEntry->getName(), "REPLAY A");
    AcceptName();
    // State 8 is the save at work. The loop is bounded, so a save that never ends fails at the
    // banner and doesn't hang.
    for (int i = 0; i < 4 && s.displayState == 8; i++)
        Frame();
    ASSERT_EQ(Banner(), "Saving successful");

    ASSERT_EQ(card.files.size(), 1u);
    const FakeCard::File& f = card.files[0];
    EXPECT_EQ(f.name, CardFileName('V', "AA"));
    ASSERT_EQ(f.data.size(), 6u * 8192);
    const std::vector<uint8_t> header = fixture::CardSaveHeader("REPLAY", 6, "REPLAY A");
    // Only the first 96 bytes are compared here: the palette begins at 96 and the pictures at 128.
    EXPECT_EQ(std::vector<uint8_t>(f.data.begin(), f.data.begin() + 96),
              std::vector<uint8_t>(header.begin(), header.begin() + 96));
    // The three pictures at 128, 256 and 384 must be the same, so the icon doesn't change from
    // frame to frame.
    EXPECT_EQ(std::memcmp(f.data.data() + 128, f.data.data() + 256, 128), 0);
    EXPECT_EQ(std::memcmp(f.data.data() + 128, f.data.data() + 384, 128), 0);
    EXPECT_EQ(std::memcmp(f.data.data() + 512, ReplayStates[0].pBuffer, kReplayImageSize), 0);
    EXPECT_EQ(std::memcmp(f.data.data() + 24576, ReplayStates[1].pBuffer, kReplayImageSize), 0);
    // Header and buffers are written one after the other: 512 + 24064 = 24576, where the second
    // buffer starts. The last write ends at 48640, 512 bytes short of the six blocks.
    const std::vector<std::pair<int, int>> spans = {{0, 512}, {512, 24064}, {24576, 24064}};
    EXPECT_EQ(card.writeSpans, spans);
}

TEST_F(CardScreenTest, TitlePrefixesAndHeaderFields)
{
    for (int kind : {kMemCardCareer, kMemCardReplay1, kMemCardPark}) {
        SCOPED_TRACE(kind);
        const char* word = kind == kMemCardCareer ? "CAREER" : kind == kMemCardPark ? "PARK" : "REPLAY";
        char header[512] = {};
        char palette[32], image[128];
        std::memset(palette, 1, sizeof palette);
        std::memset(image, 2, sizeof image);
        MMU_BuildSaveHeader(header, MMU_BlocksForKind(kind), palette, image);
        const int prefix = MMU_WriteTitlePrefix(header + 4, kind);
        // PARK is two letters shorter than CAREER and REPLAY and its prefix four bytes shorter, so
        // each letter takes two bytes.
        EXPECT_EQ(prefix, kind == kMemCardPark ? 24 : 28);
        const std::vector<uint8_t> expected = fixture::CardSaveHeader(word, MMU_BlocksForKind(kind), "");
        // Covers the 4 bytes before the title and the 64 bytes from offset 4 on, where the prefix
        // was written.
        EXPECT_EQ(std::memcmp(header, expected.data(), 68), 0);
        EXPECT_EQ(header[96], 1);
        EXPECT_EQ(header[128], 2);
        // The header's last byte: the picture is repeated right up to the end of the 512 bytes.
        EXPECT_EQ(header[511], 2);
    }
    StartTestLog();
    // An unknown kind falls back to one block, so a caller still gets a usable size, and the log
    // tells of it.
    EXPECT_EQ(MMU_BlocksForKind(9), 1);
    EXPECT_NE(TestLog().find("Unsupported file type"), std::string::npos);
}

TEST_F(CardScreenTest, DefaultTitleSkipsTitlesOnTheCard)
{
    FakeCard card;
    card.addFile(CardFileName('G', "AA"), 1, "CAREER", "CAREER A");
    card.addFile(CardFileName('G', "BA"), 1, "CAREER", "CAREER B");
    MMU_InitSaveCareerScreen(1, 2, 1);
    Settle();
    MemCardScreen& s = *MMU_CurrentScreen();
    ASSERT_EQ(s.displayState, 0);
    EXPECT_EQ(Banner(), "Select a file to save");
    // Two careers of one block each leave 15 - 2 = 13.
    EXPECT_STREQ(s.blocksFree->mpText, "Blocks free: 13");
    EXPECT_STREQ(s.blocksNeeded->mpText, "Blocks needed: 1");
    // The two files and the empty slot after them, which two presses of down reach.
    ASSERT_EQ(s.fileList->itemCount, 3);
    Press(&SControl::Down);
    Press(&SControl::Down);
    Press(&SControl::Cross);
    EXPECT_EQ(s.displayState, 5);
    // A and B are titles already on the card, so the first free letter is offered.
    EXPECT_STREQ(s.nameEntry->getName(), "CAREER C");
}

TEST_F(CardScreenTest, BackInABusyStatePerformsNothing)
{
    FakeCard card;
    MMU_InitSaveCareerScreen(11, 12, 0);
    Settle();
    MemCardScreen& s = *MMU_CurrentScreen();
    Press(&SControl::Cross);
    AcceptName();
    ASSERT_EQ(s.displayState, 8);
    // The delay is still running, so the write hasn't begun and back can drop it.
    ASSERT_GT(s.busyDelay, 0);
    EXPECT_EQ(Press(&SControl::Triangle), 2);
    // Having been left, the screen keeps answering 2, and further frames must not start the save
    // after all.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(card.writes, 0);
    EXPECT_TRUE(card.files.empty());
    EXPECT_EQ(MMU_FreeIngameScreen(2), 11);
}

TEST_F(CardScreenTest, SuccessCountsDown45FramesOrCross)
{
    // The first round waits for the countdown to run out; the second cuts it short with cross.
    for (bool cross : {false, true}) {
        SCOPED_TRACE(cross);
        FakeCard card;
        MMU_InitSaveCareerScreen(11, 12, 0);
        Settle();
        MemCardScreen& s = *MMU_CurrentScreen();
        Press(&SControl::Cross);
        AcceptName();
        while (s.displayState == 8)
            ASSERT_EQ(Frame(), 0);
        ASSERT_EQ(s.displayState, 11);
        EXPECT_EQ(s.countdown, 45);
        int frames = 0;
        int r = 0;
        if (cross) {
            Press(&SControl::Cross);
            r = Frame();
        } else {
            // Counts the frames that answer 0: 46, one more than the countdown's 45. The next
            // frame answers 1.
            while ((r = Frame()) == 0)
                frames++;
            EXPECT_EQ(frames, 46);
        }
        EXPECT_EQ(r, 1);
        // Ending with 1 gives the second code of the opening call, 12, where back would give 11.
        EXPECT_EQ(MMU_FreeIngameScreen(1), 12);
    }
}

// Each operation runs to its banner; a failing command shows its failure, and
// cross rescans from there.
TEST_F(CardScreenTest, OperationsRunToTheirBanners)
{
    struct Case {
        const char* name;
        bool load;
        int key; // 0 cross on the first file, 1 square on it
        void (*script)(FakeCard&);
        const char* banner; // null: the screen ends with 1 (a load) or rescans (a delete)
    };
    const Case cases[] = {
        {"overwrite", false, 0, [](FakeCard&) {}, "Saving successful"},
        {"overwrite fails", false, 0, [](FakeCard& c) { c.failWriteNumber = 1; }, "Saving failed"},
        {"header write not started", false, 0, [](FakeCard& c) { c.writeStarts = false; }, "Saving failed"},
        {"delete", false, 1, [](FakeCard&) {}, nullptr},
        {"delete fails", false, 1, [](FakeCard& c) { c.deleteAnswer = -1; }, "Deleting failed"},
        {"load", true, 0, [](FakeCard&) {}, nullptr},
        {"load fails", true, 0, [](FakeCard& c) { c.readResult = 1; }, "Loading failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.event = CardEvent::New; // forgets the career file the case before saved
        card.addFile(CardFileName('G', "AA"), 1, "CAREER", "MINE", fixture::CardCareerBlock());
        if (c.load)
            MMU_InitLoadCareerScreen();
        else
            MMU_InitSaveCareerScreen(1, 2, 0);
        Settle();
        MemCardScreen& s = *MMU_CurrentScreen();
        ASSERT_EQ(s.displayState, 0);
        // The fault is set only after the scan, so it hits the operation itself and the file is
        // still listed.
        c.script(card);
        Press(c.key == 0 ? &SControl::Cross : &SControl::Square);
        if (!c.load) {
            // State 3 asks before overwriting and state 4 before deleting.
            ASSERT_EQ(s.displayState, c.key == 0 ? 3 : 4);
            Press(&SControl::Up); // to "Yes"
            Press(&SControl::Cross);
            if (c.key == 0)
                AcceptName();
        }
        int r = 0;
        // States 6 to 9 are the busy ones. At most six frames are run, and a result other than 0
        // ends the loop early.
        for (int i = 0; i < 6 && r == 0 && s.displayState >= 6 && s.displayState <= 9; i++)
            r = Frame();
        if (c.banner != nullptr) {
            EXPECT_EQ(Banner(), c.banner);
            // Only a failure stops in state 12, where cross starts a new scan; after a success
            // there is nothing to retry.
            if (s.displayState == 12) {
                Press(&SControl::Cross);
                EXPECT_EQ(s.scanning, 1);
                Settle();
                EXPECT_EQ(s.displayState, 0);
            }
        } else if (c.load) {
            // The load may have left its busy state without ending the screen yet, so one more
            // frame is allowed for the 1.
            EXPECT_EQ(r == 0 ? Frame() : r, 1);
        } else {
            EXPECT_TRUE(card.files.empty());
            Settle();
            EXPECT_EQ(s.card.fileCount(), 0);
        }
        MMU_FreeIngameScreen(2);
    }
}

TEST_F(CardScreenTest, AnUnformattedCardCanBeFormattedOrLeft)
{
    for (bool format : {false, true}) {
        SCOPED_TRACE(format);
        FakeCard card;
        card.event = CardEvent::Unformatted;
        MMU_InitSaveReplayScreen(1, 2, 1, 0);
        Settle();
        MemCardScreen& s = *MMU_CurrentScreen();
        // One frame more than the scan itself, so that the format question is up before it is
        // checked.
        Frame();
        EXPECT_EQ(s.displayState, 2);
        EXPECT_EQ(Banner(), "Do you want to format");
        if (!format) {
            EXPECT_EQ(Press(&SControl::Triangle), 2);
        } else {
            Press(&SControl::Up);
            Press(&SControl::Cross);
            for (int i = 0; i < 4 && s.displayState == 6; i++)
                Frame();
            EXPECT_EQ(Banner(), "Formatting successful");
            Press(&SControl::Cross);
            Settle();
            // The status comes from the scan after formatting, so the card itself must have become
            // ready, and the screen moves on to its file list.
            EXPECT_EQ(s.card.cardStatus(), kCardReady);
            EXPECT_EQ(s.displayState, 0);
        }
        MMU_FreeIngameScreen(2);
    }
}

TEST_F(CardScreenTest, ANewCardIsAcceptedAndForgetsTheRememberedCareer)
{
    FakeCard card;
    MMU_InitSaveCareerScreen(1, 2, 0);
    Settle();
    Press(&SControl::Cross);
    AcceptName();
    while (MMU_CurrentScreen()->displayState == 8)
        Frame();
    // Closed with 1, as a finished save, so the career's file stays remembered for the next
    // screen.
    MMU_FreeIngameScreen(1);

    // The same card again: the career goes over its own file without asking.
    MMU_InitSaveCareerScreen(1, 2, 0);
    Settle();
    // State 8 straight after the scan: neither the file list nor the name entry comes in between.
    EXPECT_EQ(MMU_CurrentScreen()->displayState, 8);
    MMU_FreeIngameScreen(2);

    card.event = CardEvent::New;
    MMU_InitSaveCareerScreen(1, 2, 0);
    Settle();
    // Back at the file list: the remembered file belonged to the card that was there before, so
    // nothing is saved unasked.
    EXPECT_EQ(MMU_CurrentScreen()->displayState, 0);
}

// A loaded career replaces the game's block only when it checks out.
TEST_F(CardScreenTest, ALoadedCareerIsCheckedBeforeItIsTaken)
{
    struct Case {
        const char* name;
        int offset;
        int32_t value;
        bool taken;
    } cases[] = {
        {"good", 4, 0, true},           {"bad magic", 0, 12345, false},    {"music level", 2176, 13, false},
        {"button map", 2448, 4, false}, {"HORSE length", 2568, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = fixture::CardCareerBlock();
        // Overwrites one 32-bit field of a block that is otherwise good, so a refusal can only be
        // due to that field. The first row stores a 0 at offset 4 and must still be taken.
        std::memcpy(block.data() + c.offset, &c.value, 4);
        // A mark in the middle of the block; the comparison after a good load finds it only if the
        // whole block was copied.
        block[1000] = 0xAB;
        FakeCard card;
        card.addFile(CardFileName('G', "AA"), 1, "CAREER", "MINE", block);
        std::memset(&CareerSave, 0, sizeof CareerSave);
        MMU_InitLoadCareerScreen();
        Settle();
        Press(&SControl::Cross);
        int r = 0;
        for (int i = 0; i < 4 && r == 0; i++)
            r = Frame();
        if (c.taken) {
            EXPECT_EQ(r, 1);
            MMU_FreeIngameScreen(1);
            EXPECT_EQ(std::memcmp(&CareerSave, block.data(), sizeof CareerSave), 0);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(Banner(), "Loading failed");
            MMU_FreeIngameScreen(2);
            // The career was zeroed before the load, so a magic of 0 shows that the refused block
            // was not copied over it.
            EXPECT_EQ(CareerSave.Magic, 0);
        }
    }
}

TEST_F(CardScreenTest, ARetriedSaveWritesTheHeaderAndEveryBufferAgain)
{
    FakeCard card;
    ReplayBuffers(2);
    MemCard m;
    int scanning = 1;
    m.MMU_PollCard(&scanning);
    ASSERT_EQ(m.MMU_ScanCard(0), 0);
    m.AddSaveBuffer(ReplayStates[0].pBuffer, kReplayImageSize);
    m.AddSaveBuffer(ReplayStates[1].pBuffer, kReplayImageSize);
    // Write 1 is the header and write 2 the first buffer, so the save breaks off with the file
    // already created.
    card.failWriteNumber = 2;
    EXPECT_FALSE(m.MMU_SaveFile("TWO", 0, kMemCardReplay2));
    // The new scan lists the half-written file, so index 0, the empty slot the first time, now
    // means that file.
    ASSERT_EQ(m.MMU_ScanCard(0), 0);
    ASSERT_EQ(m.fileCount(), 1);
    card.writeSpans.clear();
    // The buffers are not added again: they stay queued after a failure, and the retry has to
    // start from the header, not from where it stopped.
    EXPECT_TRUE(m.MMU_SaveFile("TWO", 0, kMemCardReplay2));
    const std::vector<std::pair<int, int>> spans = {{0, 512}, {512, 24064}, {24576, 24064}};
    EXPECT_EQ(card.writeSpans, spans);
    EXPECT_EQ(std::memcmp(card.files[0].data.data() + 24576, ReplayStates[1].pBuffer, kReplayImageSize), 0);
}

// Counts, names, titles and indexes from a card are bounded.
TEST_F(CardScreenTest, DirectoryCountsNamesAndIndexesAreBounded)
{
    FakeCard card;
    std::string longName = CardFileName('G', "AA") + "X"; // fills all 20 bytes
    card.addFile(longName, 1, "CAREER", "ABCDEFGHIJKLMNOPQRST");
    // The card claims 99 entries and has one file; the scan must neither run past its table nor
    // list more than that one.
    card.directoryCount = 99;
    MemCard m;
    int scanning = 1;
    m.MMU_PollCard(&scanning);
    StartTestLog();
    ASSERT_EQ(m.MMU_ScanCard(0), 0);
    EXPECT_EQ(m.fileCount(), 1);
    // The title on the card has 20 letters and is cut to at most 15.
    EXPECT_LE(std::strlen(m.MMU_GetTitle(0)), 15u);
    // With all 20 bytes used there is no room for a terminator on the card, and the name must
    // still be found.
    EXPECT_EQ(m.MMU_IndexOfFileName(longName.substr(0, 20).c_str()), 0);
    // Just below the range, just past the only file, and far beyond: each call must refuse and
    // give an empty title, kind 0 or false.
    for (int index : {-1, 1, 15, 1000}) {
        EXPECT_STREQ(m.MMU_GetTitle(index), "");
        EXPECT_EQ(m.MMU_GetFileKind(index), 0);
        EXPECT_FALSE(m.MMU_LoadFile(index, kMemCardCareer));
        EXPECT_FALSE(m.MMU_DeleteFile(index));
    }
    // With one file on the card, index 7 is neither that file nor the empty slot after it, so the
    // save is refused.
    EXPECT_FALSE(m.MMU_SaveFile("X", 7, kMemCardCareer));
    EXPECT_GE(Occurrences(TestLog(), "file index out of range"), 4);
    EXPECT_NE(TestLog().find("Directory count 99 out of range"), std::string::npos);
}

} // namespace
