// The movie table, its start-up check, and stopping with and without a movie.
#include "game/gamefmv.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "base/services.h"

namespace {

// Checks the movie table against fixed sizes, then drives the stop routine directly and through
// the hook that the file loader calls. The movie state is global, so each test sets the fields it
// needs and reads the same fields back after the stop. Members are built in declaration order: the
// directory must exist before the heap scope that takes it, and the heap scope goes first at the
// end.
class Movies : public ::testing::Test {
protected:
    TempDir dir_;
    ResetScope reset_;
    GameHeapScope heap_{dir_};
};

TEST_F(Movies, TheTableHoldsSixteenFullScreenAndSixInLevelMoviesAndTheCheckLogsNothing)
{
    int count = 0;
    // A row with a null FileName ends the table and is not counted. The count is asserted, not
    // just expected, because the loop below uses it as its bound.
    while (GameFMVTable[count].FileName != nullptr)
        count++;
    ASSERT_EQ(count, kNumGameFMVs);
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        const SGameFMVInfo& m = GameFMVTable[i];
        const bool fullScreen = i < 16;
        EXPECT_EQ(m.Is24Bit, fullScreen ? 1 : 0);
        EXPECT_EQ(m.Title != nullptr, fullScreen);
        EXPECT_EQ(m.RingBufferSize, 48u);
        if (fullScreen) {
            EXPECT_EQ(m.Width, 320);
            EXPECT_TRUE(m.Height == 240 || m.Height == 144);
            // The size is width * height * 2: 320 * 240 * 2 = 153600 and 320 * 144 * 2 = 92160.
            // The in-level rows have 4 bytes a pixel instead: 176 * 48 * 4 = 33792.
            EXPECT_EQ(m.FrameBufferSize, m.Height == 240 ? 153600u : 92160u);
        } else {
            EXPECT_EQ(m.Width, 176);
            EXPECT_EQ(m.Height, 48);
            EXPECT_EQ(m.FrameBufferSize, 33792u);
        }
        EXPECT_EQ(m.Extra[0], fullScreen ? 1 : 0);
        EXPECT_EQ(m.Extra[1], 1);
        EXPECT_EQ(m.Extra[2], 128);
    }
    StartTestLog();
    GameFMV_CheckMovies();
    EXPECT_EQ(TestLog(), "");
}

TEST_F(Movies, StopResetsTheScreensAndFreesAnActiveMoviesBuffers)
{
    // Without a movie only the count and the flag go back.
    GameFMVState.NumScreens = 3;
    InLevelMoviePlaying = 1;
    GameFMV_Stop();
    EXPECT_EQ(GameFMVState.NumScreens, 0);
    EXPECT_EQ(InLevelMoviePlaying, 0);
    EXPECT_EQ(GameFMVState.ScreenX, -1);
    EXPECT_EQ(GameFMVState.Track, 2);

    // An active movie's buffers go back to the heap.
    const int before = int(Mem_GetFree(1));
    GameFMVState.Active = 1;
    GameFMVState.FrameBuffers[0] = Mem_New(33792, 1, 1, nullptr);
    GameFMVState.FrameBuffers[1] = Mem_New(33792, 1, 1, nullptr);
    GameFMVState.RingBuffer = Mem_New(48 * 2048, 1, 1, nullptr);
    GameFMVState.ColumnBuffers[0] = Mem_New(16 * 48 * 2, 1, 1, nullptr);
    // Free memory has to drop first, or the equality after the stop would hold without anything
    // having been freed.
    EXPECT_LT(int(Mem_GetFree(1)), before);
    GameFMV_Stop();
    EXPECT_EQ(int(Mem_GetFree(1)), before);
    EXPECT_EQ(GameFMVState.Active, 0);
    EXPECT_EQ(GameFMVState.RingBuffer, nullptr);
    EXPECT_EQ(GameFMVState.FrameBuffers[0], nullptr);
    EXPECT_EQ(GameFMVState.ColumnBuffers[0], nullptr);
}

TEST_F(Movies, TheFileChannelStopsTheMovieBeforeALoad)
{
    FileIO_Init();
    SBaseServices services;
    services.stopMovie = GameFMV_Stop;
    Base_InstallServices(services);
    InLevelMoviePlaying = 1;
    GameFMVState.NumScreens = 2;
    dir_.write("data/a.bin", std::string(16, 'a'));
    // Only the side effect of the load matters, so the returned buffer is freed at once.
    Mem_Delete(FileIO_OpenLoad("a.bin", 1));
    EXPECT_EQ(InLevelMoviePlaying, 0);
    EXPECT_EQ(GameFMVState.NumScreens, 0);
    Base_InstallServices({});
}

} // namespace
