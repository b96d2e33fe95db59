// Start-up, the three cleanups and the teardown: their order through the
// modules not built yet, what every cleanup resets, the leftover report of
// protected bodies, and the memory block given back last.
#include <gtest/gtest.h>

#include "support/trickfile.h"
#include "world/skater/trick.h"

#include <string>
#include <vector>

#include "runtime/globals.h"
#include "base/utils.h"
#include "game/card.h"
#include "game/front.h"
#include "game/gamefmv.h"
#include "game/init.h"
#include "game/main.h"
#include "game/replay.h"
#include "world/objects/camera.h"
#include "world/objects/campt.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "render/fade.h"
#include "support/level_env.h"
#include "render/m3ddefs.h"

namespace {

using InitTest = LevelTest;

TEST_F(InitTest, StartUpRunsItsStepsInOrder)
{
    // The block is given back first, so that finding one afterwards proves start-up allocated it.
    Init_ReleaseGameBlock();
    Pad_ResetForTest();
    // Both flags start at 1, so a 0 afterwards is the work of start-up and not a value left from
    // before.
    gCard.CareerFromCard = gCard.CareerFlag2 = 1;
    Init_Startup();
    ASSERT_NE(GameMemoryBlock, nullptr);
    EXPECT_EQ(pCurrentViewport, &LevelViewports[0]);
    EXPECT_TRUE(calls_.empty()); // no stand-in is left in start-up
    // The new career clears the card's career flags.
    EXPECT_EQ(gCard.CareerFromCard, 0);
    EXPECT_EQ(gCard.CareerFlag2, 0);
}

// Runs one cleanup for each mode with something live in each module, then compares both the
// recorded calls and what is left. Mode 0 is the hard cleanup: it alone frees the menus, the
// replays and the trick file.
TEST_F(InitTest, EachCleanupModeRunsItsStepsInOrder)
{
    // Effects, the flash, the in-level movie, the trick file, the menus, the
    // camera points and the replays are real modules: the cleanup shows in
    // their state.
    const std::vector<std::string> start = {"TrickOb_DeleteAll", "Rail_DeleteAll", "Trig_FreeCommandPoints"};
    // The skater delete is expected twice in a row, and the list comparison checks repeats as well
    // as order.
    const std::vector<std::string> hard = {"CustomSkater_Delete", "CustomSkater_Delete", "Trig_UnloadFile"};
    const std::vector<std::string> end = {"Trig_ClearRestartPoints"};
    struct Case {
        int mode;
        std::vector<std::string> calls;
        bool hardLog;
    };
    std::vector<Case> cases(3);
    cases[0].mode = 0;
    cases[1].mode = 1;
    cases[2].mode = 2;
    for (Case& c : cases) {
        c.calls = start;
        if (c.mode == 0)
            c.calls.insert(c.calls.end(), hard.begin(), hard.end());
        c.calls.insert(c.calls.end(), end.begin(), end.end());
        // Mode 2 deletes the trick objects a second time and leaves out Rail_Cleanup. Its list
        // ends Trig_ClearRestartPoints, TrickOb_DeleteAll, TrickOb_Cleanup, where mode 1 ends
        // Trig_ClearRestartPoints, TrickOb_Cleanup, Rail_Cleanup.
        if (c.mode == 2)
            c.calls.push_back("TrickOb_DeleteAll");
        c.calls.push_back("TrickOb_Cleanup");
        if (c.mode != 2)
            c.calls.push_back("Rail_Cleanup");
        c.hardLog = c.mode == 0;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        StartTestLog();
        Front_InitMenus();
        // Cleared after the menus are made, so that only calls from the cleanup itself are
        // compared.
        calls_.clear();
        // No pointer is kept: the cleanup has to delete the object, and BitCount must be back at 0
        // below.
        new CPixel();
        Fade_Flash(255, 0, 0, 10, 1, 0);
        InLevelMoviePlaying = 1;
        // The trick file is handed over as a bare pointer, so these bytes must outlive its use.
        // They last until the end of the pass, after Trick_ResetForTest.
        fixture::Bytes tricks = fixture::StandardTrickFile().bytes();
        Trick_SetFileForTest(tricks.data(), int(tricks.size()));
        Replay_Init();
        gCamPt.Count = 3;
        CameraDistance = 100;
        Init_Cleanup(c.mode);
        EXPECT_EQ(FrontMenuYesNo == nullptr, c.mode == 0) << "the hard cleanup frees the menus";
        EXPECT_EQ(calls_, c.calls);
        EXPECT_EQ(gCamPt.Count, 0);
        EXPECT_EQ(CameraDistance, 290);
        EXPECT_EQ(ReplayStates[0].pBuffer == nullptr, c.mode == 0) << "only the hard cleanup frees the replays";
        // Modes 1 and 2 keep the replay buffers, so they are released here before the next pass
        // calls Replay_Init again.
        Replay_Free();
        EXPECT_EQ(GTricks == nullptr, c.mode == 0) << "the hard cleanup unloads the trick file";
        Trick_ResetForTest();
        EXPECT_EQ(InLevelMoviePlaying, 0);
        EXPECT_EQ(BitCount, 0);
        // No flash runs on: a further frame leaves the overlay as it is.
        int32_t r0 = 0, r1 = 0, g = 0, b = 0;
        Fade_GetColour(&r0, &g, &b);
        Fade_Update();
        Fade_GetColour(&r1, &g, &b);
        EXPECT_EQ(r1, r0);
        // Compared both ways: the line must be in the log for mode 0 and absent for the other two.
        EXPECT_EQ(log().find("\nDOING A HARD CLEANUP in Init_Cleanup\n") != std::string::npos, c.hardLog);
    }
}

TEST_F(InitTest, EveryCleanupResetsTheWaterTheFrameCountTheSuspendDistanceAndTheRandomSequence)
{
    // The first four numbers after this seed are the reference. Each cleanup must seed with the
    // same value for the sequence to repeat.
    Utils_SeedRandom(312921176);
    std::vector<int> fresh;
    for (int i = 0; i < 4; i++)
        fresh.push_back(Utils_Random(30000));
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CurrentWaterLevel = CurrentWaterLevel2 = 5;
        CurrentWaterDamage = 3;
        GFrameCount = 99;
        LevelViewports[0].Projection = 3413;
        LevelViewports[0].ProjDistance = 100;
        Pad[0].Cross.IsDown = 1;
        SuspendDistance = 40000; // as a level's command may leave it
        // One number is drawn to move the generator on, so that a cleanup that did not seed it
        // could not match by luck.
        Utils_Random(100);
        Init_Cleanup(mode);
        // The largest 32-bit signed value stands for no water level set, and both levels return to
        // it.
        EXPECT_EQ(CurrentWaterLevel, 0x7FFFFFFF);
        EXPECT_EQ(CurrentWaterLevel2, 0x7FFFFFFF);
        EXPECT_EQ(CurrentWaterDamage, 0);
        EXPECT_EQ(GFrameCount, 0);
        EXPECT_EQ(SuspendDistance, 13000u);
        // The zoom is reset; the projection factor is the game's.
        EXPECT_EQ(LevelViewports[0].ProjDistance, 256);
        EXPECT_EQ(LevelViewports[0].Projection, 3413);
        EXPECT_EQ(pCurrentViewport, &LevelViewports[0]);
        EXPECT_EQ(Pad[0].Cross.IsDown, 0);
        std::vector<int> after;
        for (int i = 0; i < 4; i++)
            after.push_back(Utils_Random(30000));
        EXPECT_EQ(after, fresh);
    }
}

// A body with the protected flag outlives the kill and stays on its list, which is then named in
// the log. BaddyList holds only an unprotected body, so it must end empty and unreported.
TEST_F(InitTest, AProtectedBodySurvivesAndIsReportedWhileTheOthersGo)
{
    auto* kept = new CBody();
    kept->mCBodyFlags |= CBODY_PROTECTED;
    kept->AttachTo(&MechList);
    (new CBody())->AttachTo(&MechList);
    (new CBody())->AttachTo(&BaddyList);
    StartTestLog();
    Init_KillAllObjects();
    EXPECT_EQ(MechList, kept);
    // The null link shows that the other body on the same list was taken out and the chain closed
    // up.
    EXPECT_EQ(kept->mNextItem, nullptr);
    EXPECT_EQ(BaddyList, nullptr);
    const std::string text = log();
    EXPECT_NE(text.find("Leftover protected members of MechList"), std::string::npos) << text;
    EXPECT_EQ(text.find("Leftover protected members of BaddyList"), std::string::npos);
    // The flag is dropped so that the kill can now remove the body; otherwise it would stay behind
    // after the test.
    kept->mCBodyFlags &= uint16_t(~CBODY_PROTECTED);
    Init_KillList(&MechList);
    EXPECT_EQ(MechList, nullptr);
}

TEST_F(InitTest, TheTeardownLogsItsStepsAndGivesTheBlockBackLast)
{
    StartTestLog();
    Init_AtEnd();
    EXPECT_EQ(GameMemoryBlock, nullptr);
    EXPECT_EQ(Init_GameBlockBytes(), 0u);
    const std::string text = log();
    const std::vector<std::string> steps = {
        "\nStart of Init_AtEnd\n", "1,", "2,", "3,", "6,", "7,", "11,", "13a,", "14,", "15,", "16,", "17,",
        "\nEnd of Init_AtEnd\n"};
    // Each search starts where the last match ended, so the steps must appear in this order. It
    // also keeps short marks apart: "7," is part of "17," too, but the search from just after "6,"
    // meets step 7 first.
    size_t at = 0;
    for (const std::string& s : steps) {
        const size_t found = text.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << " in " << text;
        at = found + s.size();
    }
    EXPECT_TRUE(calls_.empty()); // nor in shut-down
}

} // namespace
