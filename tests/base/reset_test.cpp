// The resets every test runs: each module of the layer comes back as at
// program start whatever a test left in it, and what it holds of another
// module (an open file) is given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/pre.h"
#include "base/redbook.h"
#include "base/reloc.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/init.h"
#include "pc/pchost.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class BaseReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
    }

    TempDir dir_;
    ResetScope reset_;
    GameHeapScope heap_{dir_};
};

// Left behind by a test, then read back after the resets.
struct Case {
    const char* module;
    void (*leave)(const TempDir& dir);
    void (*expectAtStart)();
};

const Case kCases[] = {
    {"fileio",
     [](const TempDir&) {
         FileIO_SetSubDir("logos\\");
         FileIOStatus = 4;
         FileIOSpoolerActive = 1;
     },
     [] {
         EXPECT_STREQ(FileIO_GetSubDir(), "");
         EXPECT_EQ(FileIOStatus, 0);
         EXPECT_EQ(FileIOSpoolerActive, 0);
     }},
    {"mem",
     [](const TempDir&) {
         ASSERT_NE(Mem_New(64, BIGHEAP, 1, nullptr), nullptr);
         LowMemory = true;
     },
     [] {
         for (int h = 0; h < kMemHeapCount; ++h) {
             EXPECT_EQ(HeapDefs[h].HBOT, nullptr) << h;
             EXPECT_EQ(HeapDefs[h].HTOP, nullptr) << h;
             EXPECT_EQ(FirstFreeBlock[h], nullptr) << h;
             EXPECT_EQ(Used[h], 0) << h;
             EXPECT_EQ(Mem_GetFree(char(h)), 0) << h;
         }
         EXPECT_FALSE(LowMemory);
     }},
    {"pre", [](const TempDir&) { PRE_CreateManager(); }, [] { EXPECT_EQ(gPREManager, nullptr); }},
    {"reloc",
     [](const TempDir& dir) {
         // One code word and a list of only the end mark.
         dir.write("data/menu.bin", std::string(4, '\0'));
         dir.write("data/menu.rel", std::string(4, '\xFF'));
         Reloc_Load("menu", BIGHEAP);
         ASSERT_NE(RelocModules, nullptr);
     },
     [] { EXPECT_EQ(RelocModules, nullptr); }},
    {"sfx",
     [](const TempDir&) {
         SFX_GameBank = 1;
         SFX_LevelBank = 6;
     },
     [] {
         EXPECT_EQ(SFX_GameBank, -1);
         EXPECT_EQ(SFX_LevelBank, -1);
     }},
    {"utils",
     [](const TempDir&) {
         Utils_SeedRandom(kUtilsLevelSeed);
         Utils_Random(100);
         Utils_SeedRandom2(7);
         const CVector at(1, 2, 3);
         Utils_AddLight(&at, 4, 5, 6, 7);
         Utils_VblankFlash.mEnabled = 1;
         Utils_VblankFlash.mCount = 3;
         Utils_VblankFlash.mSoundCount = 2;
     },
     [] {
         // The first generator starts unseeded, the second seeded.
         SUtilsGenerator first{};
         SUtilsGenerator second = Utils_SeededGenerator(kUtilsSecondSeed);
         for (int i = 0; i < 4; ++i) {
             EXPECT_EQ(Utils_Random(32768), Utils_DrawGenerator(first, 32768)) << i;
             EXPECT_EQ(Utils_Random2(32768), Utils_DrawGenerator(second, 32768)) << i;
         }
         EXPECT_EQ(Utils_LightCount, 0);
         for (const SUtilsLight& l : Utils_Lights) {
             EXPECT_EQ(l.mPos, CVector());
             EXPECT_EQ(l.mP1 | l.mP2 | l.mP3 | l.mPriority, 0);
         }
         EXPECT_EQ(Utils_VblankFlash.mEnabled, 0);
         EXPECT_EQ(Utils_VblankFlash.mCount, 0);
         EXPECT_EQ(Utils_VblankFlash.mSoundCount, 0);
     }},
    {"redbook",
     [](const TempDir&) {
         Redbook_Init();
         Redbook_StartFade();
         Redbook_UpdateFade();
         MusicVolume = 105;
         XATrackSectors[0][3] = -1;
     },
     [] {
         EXPECT_EQ(XAVolume, 255);
         EXPECT_EQ(XAFading, 0);
         EXPECT_EQ(RedbookWait, 0);
         EXPECT_EQ(MusicVolume, 0);
         EXPECT_EQ(XATrackSectors[0][3], 3944);
     }},
};

TEST_F(BaseReset, EveryModuleIsBackAsAtProgramStart)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.module);
        c.leave(dir_);
        ResetAllForTest();
        c.expectAtStart();
        // The resets gave the game's memory block back: the next case needs
        // it, its heaps and the channel again.
        ASSERT_TRUE(Init_TakeGameBlock());
        Init_SetupHeaps(16);
        FileIO_Init();
    }
}

TEST_F(BaseReset, TheFileChannelClosesTheFileItHolds)
{
    dir_.write("data/held.bin", "four");
    ASSERT_EQ(FileIO_Open("held.bin"), 4);
    FileIO_ResetForTest();
    // Every one of the host's handles is free again.
    std::vector<int> handles;
    for (int i = 0; i < kPCHandles; ++i)
        handles.push_back(PCopen("data\\held.bin", 0, 0));
    for (int h : handles)
        EXPECT_GE(h, 0);
    for (int h : handles)
        if (h >= 0)
            PCclose(h);
}

} // namespace
