/*
 * Tests the window that shows a level's picture in the front end, from the spooler queue it fills
 * to the quads it draws. Constructing a window queues both levels' files; the spooler must then be
 * started and pumped before the window's update can take the pictures. The frame helper runs these
 * steps in order, and the tests follow the window through loading, settling, counting down and
 * idle, where a requested level is taken. The spooler is shared by all windows, so tests that
 * build several reset it before each.
 */
#include "game/front/videowin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/pad.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/prim.h"
#include "support/bmpfile.h"
#include "support/front_env.h"
#include "world/spooler.h"

namespace {

// The size both level pictures must have. The tests of unusable pictures depart from it by 8 in
// width or 4 in height.
constexpr int kVideoW = 32, kVideoH = 24;

class VideoWindows : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        writeData("r7rend01.bmp", fixture::TwoColourPicture(kVideoW, kVideoH, 0x808080, 0x404040));
        writeData("levna.bmp", fixture::TwoColourPicture(kVideoW, kVideoH, 0xFF0000, 0x00FF00));
        writeData("r7win5.bmp", fixture::TwoColourPicture(8, 8, 0xFFFFFF, 0xFFFFFF));
    }
    // One front-end frame as the level select runs it: the spooler pumped,
    // then the window's update and draw. Returns the state after the draw.
    static int frame(VideoWindow& w)
    {
        Db_FlipClear();
        // Pumped ahead of the update, so that a file arriving in this frame can be taken in the
        // same frame.
        pSpoolManager->Update();
        w.update();
        // The draw changes the state too, as when the count runs out and the window goes idle, so
        // the state is read only after it.
        w.draw(0, 0);
        return w.mState;
    }
    static void untilIdle(VideoWindow& w)
    {
        // A started window needs 35 frames to become idle. The limit of 200 makes one that never
        // gets there fail the test instead of hanging it.
        for (int i = 0; i < 200 && w.mState != VideoWindow::kIdle; i++)
            frame(w);
        ASSERT_EQ(w.mState, VideoWindow::kIdle);
    }
    static std::vector<std::string> queued()
    {
        std::vector<std::string> names;
        for (int i = 0; i < pSpoolManager->count; i++)
            names.push_back(pSpoolManager->entries[i].name);
        return names;
    }
};

TEST_F(VideoWindows, QueuesTheShownLevelsPictureFirst)
{
    struct Case {
        int level;
        std::vector<std::string> order;
        int handle0, handle1;
    };
    // Handles are places in the queue, kept by level. With level 1 shown, levna.bmp is entry 0, so
    // level 1 has handle 0 and level 0 has handle 1.
    const Case cases[] = {{1, {"levna.bmp", "r7rend01.bmp"}, 1, 0}, {0, {"r7rend01.bmp", "levna.bmp"}, 0, 1}};
    for (const Case& c : cases) {
        // Empties the queue, or the entries of the window before would come first and shift the
        // handles.
        pSpoolManager->Reset();
        VideoWindow w(c.level, true, 61, 126, -128, 126);
        EXPECT_EQ(queued(), c.order) << c.level;
        EXPECT_EQ(w.mSpoolHandles[0], c.handle0);
        EXPECT_EQ(w.mSpoolHandles[1], c.handle1);
        EXPECT_EQ(w.mShownLevel, c.level);
        EXPECT_EQ(w.mState, VideoWindow::kLoading);
        EXPECT_EQ(w.mCountdown, 32);
        // The picture's place relative to the window's own position, not to the screen.
        EXPECT_EQ(w.mOffsetX, 10);
        EXPECT_EQ(w.mOffsetY, 19);
        EXPECT_NE(w.mpFrame, nullptr);
        EXPECT_EQ(w.mNumItems, 1) << "the frame is the only child";
    }
    pSpoolManager->Reset();
    VideoWindow bare(0, false, 0, 0, 0, 0);
    EXPECT_EQ(bare.mpFrame, nullptr);
    EXPECT_EQ(bare.mNumItems, 0);
}

TEST_F(VideoWindows, LoadingLastsThirtyTwoFramesAndUntilEveryFileHasArrived)
{
    VideoWindow w(0, true, 61, 126, -128, 126);
    // Not started: the files never arrive and loading never ends.
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(frame(w), VideoWindow::kLoading) << i;

    pSpoolManager->Reset();
    VideoWindow started(0, true, 61, 126, -128, 126);
    pSpoolManager->Start();
    for (int i = 1; i < 32; i++)
        EXPECT_EQ(frame(started), VideoWindow::kLoading) << i;
    // The files arrived before the 32 frames were over, so up to here it was the countdown alone
    // that kept the window loading.
    EXPECT_TRUE(pSpoolManager->IsDone());
    EXPECT_EQ(frame(started), VideoWindow::kSettle) << "the 32nd frame";
    // Settle, then two frames of counting; the third frame's draw makes it idle.
    EXPECT_EQ(frame(started), VideoWindow::kCountDown);
    EXPECT_EQ(frame(started), VideoWindow::kCountDown);
    EXPECT_EQ(frame(started), VideoWindow::kIdle);
}

TEST_F(VideoWindows, TakesEachArrivedPictureIntoItsLevelsPicture)
{
    VideoWindow w(0, true, 61, 126, -128, 126);
    // Both pictures start on a placeholder texture; a changed pointer below shows that the arrived
    // file has replaced it.
    const void* placeholder[2] = {w.mpPictures[0]->mTexture.d3dTexture, w.mpPictures[1]->mTexture.d3dTexture};
    pSpoolManager->Start();
    untilIdle(w);
    for (int l = 0; l < 2; l++) {
        EXPECT_NE(w.mpPictures[l]->mTexture.d3dTexture, placeholder[l]) << l;
        EXPECT_EQ(w.mpPictures[l]->mWidth, kVideoW);
        // Taking a picture also takes its block from the spooler, so the entry no longer counts as
        // loaded.
        EXPECT_FALSE(pSpoolManager->IsLoaded(w.mSpoolHandles[l])) << "taken";
    }
    for (const char* report : {"does not match", "no file data found", "couldn't"})
        EXPECT_EQ(log().find(report), std::string::npos) << log();
}

TEST_F(VideoWindows, ARequestIsTakenOnlyWhenIdleAndTheLastOneWins)
{
    struct Case {
        const char* what;
        bool duringLoading;
        std::vector<int> requests;
        int shown;
    };
    const Case cases[] = {
        {"a change while loading shows after loading", true, {1}, 1},
        {"changes while loading: the last one", true, {1, 0, 1}, 1},
        {"two requests in one idle frame: the last one", false, {1, 0}, 0},
        {"the shown level again", false, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pSpoolManager->Reset();
        VideoWindow w(0, true, 61, 126, -128, 126);
        pSpoolManager->Start();
        if (!c.duringLoading)
            untilIdle(w);
        for (int level : c.requests)
            w.setLevel(level);
        std::vector<int> states;
        if (c.duringLoading) {
            // This loop has no limit of its own and ends only because the spooler was started
            // above.
            while (w.mState == VideoWindow::kLoading) {
                EXPECT_EQ(w.mShownLevel, 0) << "the first picture stays while loading";
                frame(w);
            }
            // The request is still waiting when the window first becomes idle. The next frame
            // takes it, and its state 4 is the first one collected below.
            untilIdle(w);
        }
        for (int i = 0; i < 6; i++)
            states.push_back(frame(w));
        // One switch only: 4, 1, 2, then idle from the third frame of counting.
        EXPECT_EQ(states, (std::vector<int>{4, 1, 2, 2, 3, 3}));
        EXPECT_EQ(w.mShownLevel, c.shown);
        EXPECT_EQ(w.mRequestedLevel, -1);
    }
}

TEST_F(VideoWindows, DrawsTheShownPictureAtItsOffsetUnderTheFrame)
{
    VideoWindow w(1, true, 61, 126, 61, 126);
    Db_FlipClear();
    w.draw(0, 0);
    // The picture, then the frame, each one quad at the front.
    const auto records = overlay();
    // The list runs from the newest record to the oldest: the frame is drawn last and so is record
    // 0, the picture record 1.
    ASSERT_EQ(records.size(), 2u);
    const auto* frameQuad = reinterpret_cast<const POLY_FT4*>(records[0]);
    const auto* pictureQuad = reinterpret_cast<const POLY_FT4*>(records[1]);
    EXPECT_EQ(pictureQuad->x0, Draw_ScaleX(61 + 10));
    EXPECT_EQ(pictureQuad->y0, Draw_ScaleY(126 + 19));
    EXPECT_EQ(Prim_GetTexture(pictureQuad), &w.mpPictures[1]->mTexture);
    EXPECT_EQ(frameQuad->x0, Draw_ScaleX(61));
}

TEST_F(VideoWindows, LayoutMovesThePictureWhileCircleIsHeld)
{
    VideoWindow w(0, true, 61, 126, 61, 126);
    Font font;
    Pad[0].Right.IsDown = 1;
    Pad[0].Right.Triggered = 1;
    w.layout(&font);
    EXPECT_EQ(w.mOffsetX, 10) << "circle not held";
    Pad[0].Circle.IsDown = 1;
    struct Case {
        // A reference into the pad, so that the test can see the press being cleared there by the
        // layout.
        SButton& button;
        int x, y;
    };
    // One step each way round a square, from 10,19 by way of 11,20 back to the start. Each press
    // moves the picture by one and is used up.
    const Case cases[] = {{Pad[0].Right, 11, 19}, {Pad[0].Down, 11, 20}, {Pad[0].Left, 10, 20}, {Pad[0].Up, 10, 19}};
    for (const Case& c : cases) {
        c.button.IsDown = 1;
        c.button.Triggered = 1;
        w.layout(&font);
        EXPECT_EQ(w.mOffsetX, c.x);
        EXPECT_EQ(w.mOffsetY, c.y);
        EXPECT_EQ(c.button.IsDown, 0);
        EXPECT_EQ(c.button.Triggered, 0);
    }
    EXPECT_NE(log().find("video window at 11,20"), std::string::npos);
}

// Pictures from the data folder that cannot be used are reported, and the
// window keeps what it has (or nothing) instead.
TEST_F(VideoWindows, AMissingPlaceholderLeavesTheWindowWithoutPictures)
{
    // Removed before the window is constructed, because that is when the placeholder is loaded. It
    // serves both levels, so neither gets a picture, even though levna.bmp itself is present.
    std::filesystem::remove(dir_.path() / "data" / "r7rend01.bmp");
    VideoWindow w(1, true, 61, 126, 61, 126);
    EXPECT_NE(log().find("couldn't load"), std::string::npos);
    EXPECT_EQ(w.mpPictures[0], nullptr);
    EXPECT_EQ(w.mpPictures[1], nullptr);
    pSpoolManager->Start();
    for (int i = 0; i < 40; i++)
        frame(w);
    EXPECT_FALSE(pSpoolManager->IsLoaded(w.mSpoolHandles[1])) << "levna.bmp arrived and was dropped";
    Db_FlipClear();
    w.draw(0, 0);
    EXPECT_EQ(overlay().size(), 1u) << "only the frame";
}

TEST_F(VideoWindows, AnArrivedPictureThatCannotBeUsedLeavesTheOldOne)
{
    struct Case {
        const char* what;
        fixture::Bytes levna; // empty: the entry is made to have arrived without a block
        const char* logged;
    };
    // The arrived data is measured against the picture already there: 32 + 8 gives width 40
    // against 32, 24 - 4 gives height 20 against 24.
    const Case cases[] = {
        {"another width", fixture::TwoColourPicture(kVideoW + 8, kVideoH, 0xFF0000, 0x00FF00),
         "data width 40 does not match image width 32"},
        {"another height", fixture::TwoColourPicture(kVideoW, kVideoH - 4, 0xFF0000, 0x00FF00),
         "data height 20 does not match image height 24"},
        {"no block", "", "no file data found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pSpoolManager->Reset();
        if (!c.levna.empty())
            writeData("levna.bmp", c.levna);
        VideoWindow w(0, true, 61, 126, 61, 126);
        const void* before = w.mpPictures[1]->mTexture.d3dTexture;
        // Without a file to write, the entry is marked as arrived by hand with a null block, and
        // the spooler is left unstarted so that it does not load the previous case's levna.bmp.
        if (c.levna.empty()) {
            SSpoolEntry& e = pSpoolManager->entries[w.mSpoolHandles[1]];
            e.loaded = 1;
            e.buffer = nullptr;
        } else {
            pSpoolManager->Start();
        }
        // Past the 32 frames of loading and the few that follow, so the window has had its chance
        // to take the file.
        for (int i = 0; i < 40; i++)
            frame(w);
        EXPECT_EQ(w.mpPictures[1]->mTexture.d3dTexture, before);
        EXPECT_EQ(w.mpPictures[1]->mWidth, kVideoW);
        EXPECT_EQ(w.mpPictures[1]->mHeight, kVideoH);
        EXPECT_EQ(pPendingTextureEntry, nullptr);
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
}

} // namespace
