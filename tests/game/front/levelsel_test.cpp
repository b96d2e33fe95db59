// The level select: turning through the two levels and what each element
// does on a change, accepting and backing out, the globe's easing, the title
// lines, the versus panel's names and the screen's layout per game type, with
// golden frames of the screen at rest.
#include "game/front/levelsel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front/frontend2.h"
#include "game/front/goalwin.h"
#include "game/front/videowin.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "render/font.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/levelselfiles.h"
#include "support/pngdump.h"
#include "support/trickfile.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

// Each test builds its own screen or element on top of this fixture, so every file a constructor
// asks for is written and the fonts are loaded before a test body starts. The helpers stand in for
// the screen's loop, letting a test look at the state between two updates.
class LevelSelect : public FrontManagersTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so what is added here lives
        // entirely within it.
        FrontManagersTest::SetUp();
        Spool_Init();
        Init_InstallServices();
        writeData("tricks.bin", fixture::StandardTrickFile().bytes());
        Career_New();
        fixture::WriteLevelSelectFiles(dir_.path() / "data");
        for (const char* font : {"mainf.fnt", "r7font1.fnt", "r7font2.fnt", "ingame1.fnt"})
            writeData(font, fixture::Fnt(fixture::SimpleFont(75)));
        // The prompts the main menu's files bring, and player 1's face.
        writeData("r7prmpt1.bmp", fixture::TwoColourPicture(16, 16, 0x0000C0C0, 0x0000C0C0));
        writeData("r7prmpt4.bmp", fixture::TwoColourPicture(16, 16, 0x00C000C0, 0x00C000C0));
        // The file name is looked up through player 0's current skater, so the picture lands under
        // the name the versus panel will ask for.
        writeData(Player_SkaterInfo(Player_GetSkater(0)).FaceBitmap,
                  fixture::TwoColourPicture(32, 32, 0x00C02020, 0x00C02020));
        // The screen fixes its layout on construction, so a test that wants another game type sets
        // this before it builds one.
        FrontEnd2_GameType = GAME_SINGLE;
        FontManager::LoadFont("r7font1.fnt");
        FontManager::LoadFont("r7font2.fnt");
    }
    void TearDown() override
    {
        FontManager::UnloadFont("r7font1.fnt");
        FontManager::UnloadFont("r7font2.fnt");
        Spool_ClearAll();
        FrontManagersTest::TearDown();
    }
    // One pass without presenting it: the draw list is cleared, then updated and drawn anew. A
    // test that reads pixels has to call showFrame afterwards.
    static void frame(LevelSelectScreen& s)
    {
        Db_FlipClear();
        s.update();
        s.drawScreen();
    }
    // Runs enough passes for the slides, the globe and the spooled pictures to come to rest. It
    // waits a fixed count and does not check that anything has settled.
    static void settle(LevelSelectScreen& s, int frames = 60)
    {
        for (int i = 0; i < frames; i++)
            frame(s);
    }
    // Sets the trigger alone, without a key event. It stays set until the code under test takes it
    // or the test clears it.
    static void press(SButton& b) { b.Triggered = 1; }
};

// With two levels, left and right reach the same one, so the level cannot tell the directions
// apart. The goals window's speed can: -1 for right, 1 for left.
TEST_F(LevelSelect, LeftAndRightTurnRoundTheTwoLevelsAndTellEveryElement)
{
    struct Case {
        int from;
        bool right;
        int to;
    };
    const Case cases[] = {{1, true, 0}, {0, false, 1}, {0, true, 1}, {1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.right ? " right" : " left"));
        LevelSel_CurrentLevel = c.from;
        LevelSelectScreen s;
        // The elements must be idle before the press, or they would only note the new level and
        // take it later.
        settle(s);
        sounds_.played.clear();
        press(c.right ? Pad[0].Right : Pad[0].Left);
        s.update();
        EXPECT_EQ(LevelSel_CurrentLevel, c.to);
        EXPECT_EQ(soundIds(), (std::vector<int>{234}));
        EXPECT_EQ(s.mpTitle->mPendingLevel, c.to);
        // The target is compared, not the offset itself, which is still easing after a single
        // update.
        EXPECT_EQ(s.mpGlobe->mTargetCrossHairOffset, LevelTable[c.to].CrossHairOffset);
        // After one update the video window may still hold the request or may already be
        // switching, and either counts as told.
        EXPECT_EQ(s.mpVideo->mRequestedLevel == c.to || s.mpVideo->mState == VideoWindow::kSwitch, true);
        EXPECT_EQ(s.mpGoals->mCurrentLevel, c.to) << "taken at once: the window was idle";
        EXPECT_EQ(s.mpGoals->mSpeed, c.right ? -1 : 1) << "left steps back: the old picture leaves to the right";
        // The press must be used up here, or the next update would turn the level again.
        EXPECT_FALSE(Pad[0].Right.Triggered || Pad[0].Left.Triggered);
    }
}

// isDone reads the pad itself, so no update is needed between a press and the answer. The result
// starts at -7, which is neither a level nor -1, to show that isDone leaves it alone while the
// screen goes on.
TEST_F(LevelSelect, CrossOrStartAcceptTriangleBacksOutSquareAndCircleDoNothing)
{
    struct Case {
        const char* what;
        // A reference, so that pressing and releasing through a const case still reaches the real
        // pad.
        SButton& button;
        bool done;
        int result;
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {"cross", Pad[0].Cross, true, 1, {145}},        {"start", Pad[0].Start, true, 1, {145}},
        {"triangle", Pad[0].Triangle, true, -1, {147}}, {"square", Pad[0].Square, false, -7, {}},
        {"circle", Pad[0].Circle, false, -7, {}},
    };
    LevelSel_CurrentLevel = 1;
    LevelSelectScreen s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sounds_.played.clear();
        press(c.button);
        int result = -7;
        EXPECT_EQ(s.isDone(&result), c.done);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(soundIds(), c.sounds);
        // Square and circle are not acted on and may still be set, so the button is released by
        // hand before the next case.
        c.button.Triggered = 0;
    }
    // Cross and start together: one acceptance takes both.
    press(Pad[0].Cross);
    press(Pad[0].Start);
    int result = -1;
    EXPECT_TRUE(s.isDone(&result));
    EXPECT_FALSE(Pad[0].Cross.Triggered || Pad[0].Start.Triggered);
}

// LevelSel_Main runs its own loop, so the keys are scheduled ahead. Right turns level 0 to 1 and
// return follows one frame later, before the elements can have finished the change, yet the answer
// is already 1.
TEST_F(LevelSelect, TheScreenReturnsTheLevelAcceptedEvenWhileItsChangeIsStillShowing)
{
    LevelSel_CurrentLevel = 0;
    keys_.tap(3, plat::KEY_Right);
    keys_.tap(4, plat::KEY_Return);
    EXPECT_EQ(LevelSel_Main(), 1);
    EXPECT_EQ(soundIds(), (std::vector<int>{234, 145}));
    // 7 is no level, so reading 1 afterwards proves the out parameter was written. No turn is
    // needed this time, as level 1 is still current from the first visit.
    unsigned out = 7;
    keys_.tap(3, plat::KEY_P);
    LevelSel_DoLevelSel(nullptr, &out);
    EXPECT_EQ(out, 1u) << "start accepts like cross";
}

// Left wraps level 0 round to 1, then backing out returns -1 without restoring the level that was
// current on entry.
TEST_F(LevelSelect, BackingOutKeepsTheLevelForTheNextVisit)
{
    LevelSel_CurrentLevel = 0;
    keys_.tap(3, plat::KEY_Left);
    keys_.tap(8, plat::KEY_V);
    EXPECT_EQ(LevelSel_Main(), -1);
    EXPECT_EQ(LevelSel_CurrentLevel, 1);
    // Only constructed, never updated: each element must start on the remembered level at once,
    // with no slide or easing from level 0.
    LevelSelectScreen next;
    EXPECT_EQ(next.mpTitle->mPendingLevel, 1);
    EXPECT_EQ(next.mpVideo->mShownLevel, 1);
    EXPECT_EQ(next.mpGoals->mCurrentLevel, 1);
    EXPECT_EQ(next.mpGlobe->mAngle, LevelTable[1].GlobeSpin);
    EXPECT_EQ(next.mpGlobe->mCrossHairOffset, -25);
}

// A full turn is 4096 units. The element is tested alone, and its angle and cross-hair offset are
// noted after every update until the angle arrives.
TEST_F(LevelSelect, TheGlobeTurnsTheShortWayAndTheCrossHairEases)
{
    struct Case {
        int from, to;
        // The distinct offsets in the order they appear. Levels 0 and 1 have -21 and -25, 4 apart:
        // the first step is a quarter, 1, to -22, and the next change covers the remaining 3.
        std::vector<int> offsets;
    };
    // 0 to 2708 is 1388 back through 4095; 2708 to 0 is 1388 on past 4095.
    const Case cases[] = {{0, 1, {-22, -25}}, {1, 0, {-24, -21}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        LevelSel_CurrentLevel = c.from;
        GlobeElement g(367, 70, 367, 70);
        EXPECT_EQ(g.mAngle, LevelTable[c.from].GlobeSpin);
        EXPECT_EQ(g.mCrossHairOffset, LevelTable[c.from].CrossHairOffset);
        g.setLevel(c.to);
        std::vector<int> angles, offsets;
        // The limit of 60 lets a globe that never arrives fail instead of hanging the test, and
        // the check for an empty list ensures one pass, so front and back are valid below.
        for (int i = 0; i < 60 && (g.mAngle != LevelTable[c.to].GlobeSpin || angles.empty()); i++) {
            g.update();
            angles.push_back(g.mAngle);
            if (offsets.empty() || offsets.back() != g.mCrossHairOffset)
                offsets.push_back(g.mCrossHairOffset);
        }
        EXPECT_EQ(angles.back(), LevelTable[c.to].GlobeSpin);
        EXPECT_EQ(offsets, c.offsets);
        // 1388 / 4 = 347. Backward from 0 that wraps to 4096 - 347 = 3749, and forward from 2708
        // it gives 3055.
        const int first = c.from == 0 ? 4096 - 347 : 2708 + 347;
        EXPECT_EQ(angles.front(), first) << "a quarter of the way the short way round";
        for (size_t i = 1; i < angles.size(); i++) {
            EXPECT_GE(angles[i], 0);
            EXPECT_LT(angles[i], 4096);
            // Only this way is the order of the values fixed: after the first step they fall from
            // 3749 to 2708 without wrapping. The other way passes from 4095 to 0, so a later angle
            // may be the smaller number.
            if (c.from == 0) {
                EXPECT_LT(angles[i], angles[i - 1]) << "always backward";
            }
        }
        g.update();
        EXPECT_EQ(g.mGlobe.mAngles.vy, LevelTable[c.to].GlobeSpin) << "the model follows a frame later";
    }
}

// The wanted level changes from 1 to 0 and back to 1 while the old lines are still leaving. The
// text is replaced once, when they are out, with whatever level is pending then.
TEST_F(LevelSelect, AChangeWhileTheTitleSlidesOutOnlyUpdatesThePendingLevel)
{
    LevelSel_CurrentLevel = 0;
    LevelTitlePanel panel(56, 35, 56, 35);
    // The first texts go in, then the lines slide home.
    for (int i = 0; i < 40; i++)
        panel.update();
    // The change below has to start from rest, as setLevel during a slide takes the other path.
    ASSERT_EQ(panel.mPhase, LevelTitlePanel::kIdle);
    EXPECT_EQ(panel.mpLine1->getX(), -10);
    EXPECT_STREQ(panel.mpLine1->mpText, "Marseille");
    EXPECT_STREQ(panel.mpLine2->mpText, "France");
    // Line 1 begins at the first home; line 2 a gap after line 1's end.
    EXPECT_EQ(panel.mHomeX, panel.mpLine1->width() + 56 + 10);
    EXPECT_EQ(panel.mpLine1->mHomeX, -10);
    EXPECT_EQ(panel.mpLine2->mHomeX, 10);

    panel.setLevel(1);
    panel.update();
    panel.update();
    EXPECT_EQ(panel.mPhase, LevelTitlePanel::kSlidingOut);
    panel.setLevel(0);
    panel.update();
    panel.setLevel(1);
    std::vector<std::string> shown;
    // Ends when the lines have come to rest again, or after 40 updates if they never do. A text is
    // noted only when it differs from the one before.
    for (int i = 0; i < 40 && panel.mPhase != LevelTitlePanel::kIdle; i++) {
        panel.update();
        if (shown.empty() || shown.back() != panel.mpLine1->mpText)
            shown.push_back(panel.mpLine1->mpText);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Marseille", "Custom Park"})) << "one change of text";
    EXPECT_EQ(panel.mShownLevel, 1);
    EXPECT_STREQ(panel.mpLine2->mpText, "In memory");
}

TEST_F(LevelSelect, TheVersusPanelSplitsTheFullNameAtItsFirstBlankAndCutsWhatDoesNotFit)
{
    struct Case {
        const char* full;
        std::string first, last;
        bool overload;
    };
    // Each half keeps at most 19 characters: the 20 letters up to t lose one, the 26 letters lose
    // seven, and both cuts are logged. Without a blank the whole name is the first name and the
    // last name is empty.
    const Case cases[] = {
        {"Ann Example", "Ann", "Example", false},
        {"Ann van Example", "Ann", "van Example", false},
        {"Nameless", "Nameless", "", false},
        {"Abcdefghijklmnopqrst Short", "Abcdefghijklmnopqrs", "Short", true},
        {"Short Abcdefghijklmnopqrstuvwxyz", "Short", "Abcdefghijklmnopqrs", true},
    };
    // A local copy, so names can be swapped without touching the shared table.
    SSkaterInfo table[kNumSkaters];
    for (int i = 0; i < kNumSkaters; i++)
        table[i] = SkaterTable[i];
    Player_SetSkaterTableForTest(table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        // Starts an empty log, so a message from an earlier case cannot count for this one.
        StartTestLog();
        table[Player_GetSkater(0)].DisplayName = c.full;
        VersusPanel p(0, 427, 180, 640, 180);
        EXPECT_EQ(p.mFirstName, c.first);
        EXPECT_EQ(p.mLastName, c.last);
        EXPECT_EQ(TestLog().find("overload") != std::string::npos, c.overload);
        EXPECT_EQ(p.mNumItems, 3) << "no badge for player 0";
        EXPECT_EQ(p.mpFirstName->mHomeY, 4);
        EXPECT_EQ(p.mpLastName->mHomeY, 14);
    }
    VersusPanel second(1, 427, 180, 640, 180);
    EXPECT_EQ(second.mNumItems, 4) << "player 2's badge";
    // The local table must be out of use before it goes out of scope.
    Player_SetSkaterTableForTest(nullptr);
}

TEST_F(LevelSelect, OutsideCareerTheVersusPanelSitsLowerAndThereIsNoMedalPanel)
{
    struct Case {
        int gameType;
        bool medals;
        int versusY;
        int children;
    };
    // The medal panel is the one extra child in career, and the versus panel moves up from 180 to
    // 119 there.
    const Case cases[] = {{GAME_CAREER, true, 119, 9}, {GAME_SINGLE, false, 180, 8}, {GAME_PRACTICE, false, 180, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        FrontEnd2_GameType = c.gameType;
        LevelSelectScreen s;
        EXPECT_EQ(s.mpMedals != nullptr, c.medals);
        EXPECT_EQ(s.mpVersus->mHomeY, c.versusY);
        EXPECT_EQ(s.mpVersus->getX(), 640) << "slides in from the right";
        EXPECT_EQ(s.mpGoals->mGameType, c.gameType);
        ASSERT_EQ(s.mNumItems, c.children);
        // Prompts first, the goals window last.
        const int n = s.mNumItems;
        // Counted from the end, the last five children have the same places in every game type.
        // With 9 children the versus panel is item 4, which leaves item 3 for the medal panel,
        // right after three prompts.
        EXPECT_EQ(s.mpItems[n - 1], s.mpGoals);
        EXPECT_EQ(s.mpItems[n - 2], s.mpVideo);
        EXPECT_EQ(s.mpItems[n - 3], s.mpTitle);
        EXPECT_EQ(s.mpItems[n - 4], s.mpGlobe);
        EXPECT_EQ(s.mpItems[n - 5], s.mpVersus);
        if (c.medals) {
            EXPECT_EQ(s.mpItems[3], s.mpMedals);
        }
    }
}

TEST_F(LevelSelect, TheWindowsPicturesArriveThroughTheSpoolerWhileTheTitlePumpsIt)
{
    LevelSel_CurrentLevel = 0;
    LevelSelectScreen s;
    // Two windows with a picture for each of the two levels. The constructors only queue them; the
    // loading happens during the frames below.
    EXPECT_EQ(pSpoolManager->count, 4) << "both windows' pictures queued";
    settle(s, 40);
    EXPECT_TRUE(pSpoolManager->IsDone());
    // The queue is finished, yet none of the four handles counts as loaded, so the spooler is not
    // left holding a picture for either window.
    for (int l = 0; l < 2; l++) {
        EXPECT_FALSE(pSpoolManager->IsLoaded(s.mpVideo->mSpoolHandles[l]));
        EXPECT_FALSE(pSpoolManager->IsLoaded(s.mpGoals->mSpoolHandles[l]));
    }
    EXPECT_EQ(s.mpVideo->mState, VideoWindow::kIdle);
}

// The screen at rest, golden frames: the background's halves, the globe
// and its cross-hair, the preview in its frame, the level picture, the
// prompts; in career the medal panel and the versus panel higher up.
TEST_F(LevelSelect, GoldenFramesOfTheScreenAtRest)
{
    struct Case {
        const char* name;
        int gameType;
        int faceY; // screen rows: the versus panel's face
        uint32_t hash;
    };
    // The face follows the versus panel: from 180 to 119 is 61 design rows, 122 on screen, which
    // takes row 320 to about 200.
    const Case cases[] = {{"level_select_single", GAME_SINGLE, 320, 0x03f76d65u},
                          {"level_select_career", GAME_CAREER, 200, 0x81fb4de9u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontEnd2_GameType = c.gameType;
        LevelSel_CurrentLevel = 0;
        LevelSelectScreen s;
        settle(s);
        showFrame();
        // With the variable set, the frame is also saved as a picture to look at. The checks do
        // not depend on it.
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + c.name + ".png");
        // Screen pixels are design x 1.25, y 2.
        const uint16_t left = shown(20, 20), right = shown(620, 20);
        EXPECT_NE(left, right) << "the background's halves";
        EXPECT_NE(shown(120, 160), shown(240, 160)) << "level 0's picture (its own two halves)";
        EXPECT_NE(shown(120, 160), left);
        EXPECT_NE(shown(110, 350), shown(190, 350)) << "the preview's two halves";
        EXPECT_EQ(shown(100, 270), shown(100, 420)) << "the preview's frame";
        EXPECT_NE(shown(100, 270), left);
        // Design (367, 70) is about (458, 140) on screen. The cross-hair, 21 design rows higher at
        // row 49, comes out near row 98, and row 115 falls in the gap between the two.
        EXPECT_NE(shown(458, 140), right) << "the globe";
        EXPECT_NE(shown(458, 97), right) << "its cross-hair, 21 above its centre";
        EXPECT_NE(shown(458, 97), shown(458, 140));
        EXPECT_EQ(shown(458, 115), right) << "between them";
        EXPECT_NE(shown(550, c.faceY), right) << "player 1's face";
        // The same pixel serves both cases: it must differ from the background in career and equal
        // it in a single game.
        EXPECT_EQ(shown(490, 300) != right, c.gameType == GAME_CAREER) << "the medal panel's amounts";
        // Last, since it only tells that something differs; the pixel checks above tell which
        // element. A failure prints the new hash in hex.
        EXPECT_EQ(frameHash(), c.hash) << std::hex << frameHash();
    }
}

} // namespace
