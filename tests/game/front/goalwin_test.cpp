/*
 * Drives a goal window through changes of level: setLevel files a request, the next idle frame
 * starts the old picture flying out, and after a short settling the window is idle again, with a
 * notice if the new level is locked. The fixture supplies pictures, a font and a level table,
 * which the tests edit to lock levels. Pictures start from a placeholder and are replaced when the
 * spooler delivers the real ones, so a test starts the spooler or leaves it stopped to decide
 * which is present.
 */
#include "game/front/goalwin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/globals.h"
#include "runtime/prim.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/trickfile.h"
#include "world/spooler.h"

namespace {

constexpr int kGoalW = 40, kGoalH = 30;

class GoalWindows : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        Init_InstallServices();
        writeData("tricks.bin", fixture::StandardTrickFile().bytes());
        // A private copy of the table lets a test change what a level asks for. It is read in
        // place, so an edit made after SetUp takes effect at once.
        for (int i = 0; i < kNumLevels; i++)
            levels_[i] = LevelTable[i];
        Level_SetTableForTest(levels_);
        Career_New();
        // Glyphs 8 high: the notice's lines sit 4 + 2 above and below the middle.
        writeData("r7font2.fnt", fixture::Fnt(fixture::SimpleFont(75)));
        FontManager::LoadFont("r7font2.fnt");
        // r7levl00 is the placeholder read while a window is constructed, and r7levl10 is spooled
        // in for picture 1. The equal sizes matter: a spooled picture of another height is
        // refused.
        writeData("r7levl00.bmp", fixture::TwoColourPicture(kGoalW, kGoalH, 0x808080, 0x404040));
        writeData("r7levl01.bmp", fixture::TwoColourPicture(kGoalW, kGoalH, 0xFF0000, 0x00FF00));
        writeData("r7levl10.bmp", fixture::TwoColourPicture(kGoalW, kGoalH, 0x0000FF, 0xFFFF00));
    }
    void TearDown() override
    {
        FontManager::UnloadFont("r7font2.fnt");
        // levels_ belongs to the fixture, so the table must stop pointing at it before the fixture
        // goes.
        Level_SetTableForTest(nullptr);
        FrontManagersTest::TearDown();
    }
    static void frame(GoalWindow& w)
    {
        Db_FlipClear();
        pSpoolManager->Update();
        w.update();
        w.draw(0, 0);
    }
    // A change to `level` played through to the idle window.
    static void changeTo(GoalWindow& w, int level, bool stepBack)
    {
        w.setLevel(level, stepBack);
        frame(w);
        ASSERT_EQ(w.mState, GoalWindow::kFlyingOut);
        for (int i = 0; i < 100 && w.mState != GoalWindow::kIdle; i++)
            frame(w);
        ASSERT_EQ(w.mState, GoalWindow::kIdle);
    }
    SLevelInfo levels_[kNumLevels] = {};
};

TEST_F(GoalWindows, TheEditedParkIsClosedOnlyInCareerAndALevelNeedsEveryLevelBeforeIt)
{
    for (int type : {int(GAME_PRACTICE), int(GAME_SINGLE), int(GAME_TRICK), 2})
        EXPECT_TRUE(GoalWin_IsLevelOpen(1, type)) << type;
    EXPECT_FALSE(GoalWin_IsLevelOpen(1, GAME_CAREER));
    EXPECT_TRUE(GoalWin_IsLevelOpen(0, GAME_CAREER));
    // A fresh career has not earned 1000, so level 0 closes, and level 2 with it because level 0
    // comes before it.
    levels_[0].CareerTotalRequired = 1000;
    // The career decides for the regular levels, whatever the game type.
    EXPECT_FALSE(GoalWin_IsLevelOpen(0, GAME_CAREER));
    EXPECT_FALSE(GoalWin_IsLevelOpen(0, GAME_SINGLE));
    EXPECT_FALSE(GoalWin_IsLevelOpen(2, GAME_SINGLE)) << "level 0 before it is closed";
    EXPECT_TRUE(GoalWin_IsLevelOpen(1, GAME_SINGLE)) << "the park does not ask the career";
}

TEST_F(GoalWindows, TheLockNoticeSaysWhatOpensTheLevel)
{
    struct Case {
        const char* what;
        int gameType, level;
        int careerTotal, medals; // what level 0 asks for
        bool shown;
        std::string line1, line2;
    };
    const Case cases[] = {
        {"the park in career", GAME_CAREER, 1, 0, 0, true, "can't play custom park", "in career mode"},
        {"the park outside career", GAME_SINGLE, 1, 0, 0, false, "", ""},
        {"one medal", GAME_CAREER, 0, 0, 1, true, "need 1 medal", "to unlock level"},
        {"three medals", GAME_CAREER, 0, 0, 3, true, "need 3 medals", "to unlock level"},
        {"money", GAME_CAREER, 0, 25000, 0, true, "need 25000 dollars", "to unlock level"},
        {"money outside career", GAME_SINGLE, 0, 25000, 0, true, "need 25000 dollars", "to unlock level"},
        {"an open level", GAME_CAREER, 0, 0, 0, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levels_[0].CareerTotalRequired = c.careerTotal;
        levels_[0].MedalsRequired = c.medals;
        pSpoolManager->Reset();
        // Starts on the other of the two levels, since a request for the level already shown would
        // be dropped. mGameType is set before the change because the park's notice depends on it.
        GoalWindow w(1 - c.level, 65, 46, 65, 46);
        EXPECT_EQ(w.mGameType, 2) << "until the owner sets it";
        w.mGameType = c.gameType;
        pSpoolManager->Start();
        frame(w);
        EXPECT_FALSE(w.mNoticeShown) << "no notice before the first change";
        changeTo(w, c.level, c.level == 0);
        EXPECT_EQ(w.mNoticeShown, c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(w.mNotice[0], c.line1);
        EXPECT_EQ(w.mNotice[1], c.line2);
        // Positions are relative to the picture: both lines have x at 20, and with text 8 high
        // their y values are 15 - 4 - 2 = 9 and 15 + 4 + 2 = 21.
        EXPECT_EQ(w.mNoticeX[0], kGoalW / 2);
        EXPECT_EQ(w.mNoticeX[1], kGoalW / 2);
        EXPECT_EQ(w.mNoticeY[0], kGoalH / 2 - (w.mFont.getHeight(w.mNotice[0]) >> 1) - 2);
        EXPECT_EQ(w.mNoticeY[1], kGoalH / 2 + (w.mFont.getHeight(w.mNotice[1]) >> 1) + 2);
    }
}

TEST_F(GoalWindows, TheOldPictureFliesOutFasterAndGrowsEachFrame)
{
    struct Case {
        bool stepBack;
        std::vector<int> speeds;
    };
    // Both rows fit speed + (speed >> 1) with 1 taken off or added: -3 gives -3 - 2 - 1 = -6,
    // while 4 gives 4 + 2 + 1 = 7. The shift rounds down, which is why the negative row grows
    // faster.
    const Case cases[] = {{false, {-1, -3, -6, -10, -16}}, {true, {1, 2, 4, 7, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepBack ? "stepping left" : "stepping right");
        pSpoolManager->Reset();
        GoalWindow w(0, 65, 46, 65, 46);
        w.setLevel(1, c.stepBack);
        // This frame starts the fly-out without moving or growing the picture, so the loop below
        // catches the first speed.
        frame(w);
        ASSERT_EQ(w.mState, GoalWindow::kFlyingOut);
        EXPECT_EQ(w.mPreviousLevel, 0);
        EXPECT_EQ(w.mCurrentLevel, 1);
        std::vector<int> speeds;
        int offset = 0;
        for (size_t i = 0; i < c.speeds.size(); i++) {
            frame(w);
            speeds.push_back(w.mOffset - offset);
            offset = w.mOffset;
            EXPECT_EQ(w.mpPictures[0]->mScale, 4096 + 400 * int(i + 1));
        }
        EXPECT_EQ(speeds, c.speeds);
        // Out past the grown picture's half and the window's half: settled
        // two frames later.
        int frames = 0;
        while (w.mState == GoalWindow::kFlyingOut && frames++ < 20)
            frame(w);
        ASSERT_EQ(w.mState, GoalWindow::kSettling);
        // Scale times width over 8192 is half the grown width; half the window adds another 20.
        // After the five listed frames stepping right the offset is -36 against 29 + 20 = 49, so
        // the picture is still partly in view.
        const int a = (w.mpPictures[0]->mScale * kGoalW >> 13) + kGoalW / 2;
        EXPECT_GT(std::abs(w.mOffset), a);
        frame(w);
        EXPECT_EQ(w.mState, GoalWindow::kSettling);
        frame(w);
        EXPECT_EQ(w.mState, GoalWindow::kIdle);
        EXPECT_EQ(w.mpPictures[0]->mScale, 4096) << "back to its size";
    }
}

TEST_F(GoalWindows, ARequestDuringTheFlyOutWaitsAndOneForTheCurrentLevelIsDropped)
{
    GoalWindow w(0, 65, 46, 65, 46);
    w.setLevel(0, false);
    EXPECT_EQ(w.mRequestedLevel, -1);
    frame(w);
    EXPECT_EQ(w.mState, GoalWindow::kIdle);
    w.setLevel(1, false);
    frame(w);
    ASSERT_EQ(w.mState, GoalWindow::kFlyingOut);
    // Made while the window is busy, this request waits in mRequestedLevel; the frame that reaches
    // idle leaves it there, and the one after starts it.
    w.setLevel(0, true);
    EXPECT_EQ(w.mRequestedLevel, 0);
    for (int i = 0; i < 100 && w.mState != GoalWindow::kIdle; i++) {
        frame(w);
        EXPECT_EQ(w.mCurrentLevel, 1) << "served only when idle";
    }
    ASSERT_EQ(w.mState, GoalWindow::kIdle);
    frame(w);
    EXPECT_EQ(w.mState, GoalWindow::kFlyingOut);
    EXPECT_EQ(w.mCurrentLevel, 0);
    EXPECT_EQ(w.mPreviousLevel, 1);
    EXPECT_EQ(w.mSpeed, 1) << "leaving to the right";
}

TEST_F(GoalWindows, DrawsThePicturesCentredInTheWindowAndTheOldOneAtItsOffset)
{
    GoalWindow w(0, 65, 46, 65, 46);
    EXPECT_EQ(w.mWidth, kGoalW);
    EXPECT_EQ(w.mHeight, kGoalH);
    Db_FlipClear();
    w.draw(0, 0);
    auto quads = [&] {
        std::vector<const POLY_FT4*> out;
        for (P_TAG* p : overlay())
            if ((getcode(p) & ~3) == 0x2C) // textured quads only, not the drawing areas
                out.push_back(reinterpret_cast<const POLY_FT4*>(p));
        return out;
    };
    auto idle = quads();
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0]->x0, Draw_ScaleX(65));
    EXPECT_EQ(idle[0]->y0, Draw_ScaleY(46));
    w.setLevel(1, false);
    frame(w);
    frame(w);
    Db_FlipClear();
    w.draw(0, 0);
    auto flying = quads();
    ASSERT_EQ(flying.size(), 2u);
    EXPECT_EQ(Prim_GetTexture(flying[0]), &w.mpPictures[1]->mTexture) << "the new picture, drawn last";
    EXPECT_EQ(Prim_GetTexture(flying[1]), &w.mpPictures[0]->mTexture);
    // Of the two frames above, the first starts the fly-out and the second moves it by -1 and
    // grows it to 4496. 20 * 4496 >> 12 is 21, so the left edge lies at 65 + 20 - 1 - 21 = 63
    // before scaling to the display.
    const int grownHalf = (kGoalW / 2) * w.mpPictures[0]->mScale >> 12;
    EXPECT_EQ(flying[1]->x0, Draw_ScaleX(65 + kGoalW / 2 + w.mOffset - grownHalf));
}

TEST_F(GoalWindows, LockedPicturesAreOnlyReportedForGreying)
{
    // Set before construction, as the window checks the lock while it is built.
    levels_[0].CareerTotalRequired = 1000;
    GoalWindow w(0, 65, 46, 65, 46);
    EXPECT_NE(log().find("Sprite2::GrayClut called"), std::string::npos) << "level 0 is locked";
    EXPECT_EQ(w.mpPictures[0]->mR, 128) << "the picture is drawn as it is";
}

TEST_F(GoalWindows, WithoutItsPlaceholderTheWindowHasNoPicturesAndChangesAllTheSame)
{
    // Both pictures depend on this one file. Without them the size stays 0, yet the change of
    // level, the notice and the taking of spooled blocks must still work.
    std::filesystem::remove(dir_.path() / "data" / "r7levl00.bmp");
    GoalWindow w(0, 65, 46, 65, 46);
    EXPECT_NE(log().find("couldn't load"), std::string::npos);
    EXPECT_EQ(w.mpPictures[0], nullptr);
    EXPECT_EQ(w.mpPictures[1], nullptr);
    EXPECT_EQ(w.mWidth, 0);
    pSpoolManager->Start();
    w.mGameType = GAME_CAREER;
    changeTo(w, 1, false);
    EXPECT_TRUE(w.mNoticeShown);
    EXPECT_FALSE(pSpoolManager->IsLoaded(w.mSpoolHandles[1])) << "taken and dropped";
}

TEST_F(GoalWindows, AnArrivedPictureThatCannotBeUsedIsReportedAndTheOldPictureStays)
{
    struct Case {
        const char* what;
        fixture::Bytes levl10; // empty: the entry is made to have arrived without a block
        const char* logged;
    };
    const Case cases[] = {
        {"another size", fixture::TwoColourPicture(kGoalW, kGoalH + 2, 0x0000FF, 0xFFFF00),
         "data height 32 does not match image height 30"},
        {"no block", "", "no file data found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pSpoolManager->Reset();
        if (!c.levl10.empty())
            writeData("r7levl10.bmp", c.levl10);
        GoalWindow w(0, 65, 46, 65, 46);
        const void* before = w.mpPictures[1]->mTexture.d3dTexture;
        if (c.levl10.empty()) {
            // Fakes an arrival: the entry is marked loaded with no block behind it, and the
            // spooler is not started in this case.
            SSpoolEntry& e = pSpoolManager->entries[w.mSpoolHandles[1]];
            e.loaded = 1;
            e.buffer = nullptr;
        } else {
            pSpoolManager->Start();
        }
        for (int i = 0; i < 10; i++)
            frame(w);
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        EXPECT_EQ(w.mpPictures[1]->mTexture.d3dTexture, before);
        EXPECT_EQ(w.mpPictures[1]->mHeight, kGoalH);
        EXPECT_EQ(pPendingTextureEntry, nullptr);
    }
}

TEST_F(GoalWindows, GoingAwayDropsTheLoadsStillQueued)
{
    // Allocated by hand so that the destructor runs at a chosen point. The spooler has not been
    // started, so both picture requests are still queued and must go with the window.
    auto* w = new GoalWindow(0, 65, 46, 65, 46);
    EXPECT_EQ(pSpoolManager->count, 2);
    delete w;
    EXPECT_EQ(pSpoolManager->count, 0);
}

} // namespace
