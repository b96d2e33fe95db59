/*
 * Describes the game's movies in a table and releases what a playing movie holds.
 * GameFMV_CheckMovies scans the table for in-level movies that are too wide, and GameFMV_Stop
 * frees the buffers and clears the movie's rectangle. The playing flag and the buffer pointers
 * live together in gGameFMV.
 */
#include "game/gamefmv.h"

#include <cstddef>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "base/mem.h"
#include "pc/pclibgpu.h"
#include "runtime/prim.h"

namespace {

constexpr int kMaxColumnBuffers = 11; // width / 16 of the widest in-level movie

// Full-screen movies: 320 x 240, 24-bit, 48 sectors of ring buffer.
constexpr SGameFMVInfo FullScreen(const char* file, const char* title, uint16_t frames)
{
    // 153600 is 320 x 240 x 2; the Wide entry keeps the same ratio with 92160 for 320 x 144.
    return {file, title, 320, 240, frames, 153600, 48, 1, {1, 1, 128}};
}
// In-level movies: 176 x 48, 16-bit.
constexpr SGameFMVInfo InLevel(const char* file, uint16_t frames)
{
    // Here 33792 is 176 x 48 x 4, and there is no title.
    return {file, nullptr, 176, 48, frames, 33792, 48, 0, {0, 1, 128}};
}

} // namespace

// The extra last row has a null file name, which ends a scan of the table.
const SGameFMVInfo GameFMVTable[kNumGameFMVs + 1] = {
    FullScreen("\\MOVIES\\INTRO.STR;1", "Intro", 2700),
    FullScreen("\\MOVIES\\CREDITS.STR;1", "Credits", 5400),
    FullScreen("\\MOVIES\\REEL01.STR;1", "Reel 1", 1800),
    FullScreen("\\MOVIES\\REEL02.STR;1", "Reel 2", 1800),
    FullScreen("\\MOVIES\\REEL03.STR;1", "Reel 3", 1800),
    FullScreen("\\MOVIES\\REEL04.STR;1", "Reel 4", 1800),
    FullScreen("\\MOVIES\\REEL05.STR;1", "Reel 5", 1800),
    FullScreen("\\MOVIES\\REEL06.STR;1", "Reel 6", 1800),
    FullScreen("\\MOVIES\\REEL07.STR;1", "Reel 7", 1800),
    FullScreen("\\MOVIES\\REEL08.STR;1", "Reel 8", 1800),
    FullScreen("\\MOVIES\\REEL09.STR;1", "Reel 9", 1800),
    FullScreen("\\MOVIES\\REEL10.STR;1", "Reel 10", 1800),
    FullScreen("\\MOVIES\\REEL11.STR;1", "Reel 11", 1800),
    FullScreen("\\MOVIES\\REEL12.STR;1", "Reel 12", 1800),
    {"\\MOVIES\\WIDE.STR;1", "Wide", 320, 144, 1800, 92160, 48, 1, {1, 1, 128}},
    FullScreen("\\MOVIES\\ENDING.STR;1", "Ending", 3600),
    InLevel("\\MOVIES\\SCREEN1.STR;1", 900),
    InLevel("\\MOVIES\\SCREEN2.STR;1", 900),
    InLevel("\\MOVIES\\SCREEN3.STR;1", 900),
    InLevel("\\MOVIES\\SCREEN4.STR;1", 900),
    InLevel("\\MOVIES\\SCREEN5.STR;1", 900),
    InLevel("\\MOVIES\\SCREEN6.STR;1", 900),
    {nullptr, nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
};

SGameFMVModuleState gGameFMV;
// These names are references into gGameFMV, so assigning a fresh state to it resets them as well.
int& InLevelMoviePlaying = gGameFMV.InLevelMoviePlaying;
SGameFMVState& GameFMVState = gGameFMV.GameFMVState;

void GameFMV_CheckMovies()
{
    int count = 0;
    while (GameFMVTable[count].FileName != nullptr)
        count++;
    // A width of 176 needs 11 columns and passes; 192 needs 12 and is reported. The check only
    // logs.
    for (int i = 0; i < count; i++) {
        const SGameFMVInfo& m = GameFMVTable[i];
        // Each 16 pixels of an in-level movie need a column buffer.
        if (m.Is24Bit == 0 && m.Width / 16 > kMaxColumnBuffers)
            DEBUG_printf("Movie %s is too wide!", m.FileName);
    }
}

void GameFMV_Update(int)
{
    // No path of this build starts an in-level movie.
    if (!InLevelMoviePlaying || GameFMVState.ScreenX == -1)
        return;
}

void GameFMV_Stop()
{
    SGameFMVState& s = GameFMVState;
    s.NumScreens = 0;
    InLevelMoviePlaying = 0;
    // The count and the flag above are cleared in any case, but the buffers are released only for
    // an active movie, so a repeated call ends here.
    if (!s.Active)
        return;
    for (void*& b : s.FrameBuffers) {
        if (b != nullptr)
            Mem_Delete(b);
        // The loop variable is a reference, so this clears the stored pointer and a later stop
        // cannot free it twice.
        b = nullptr;
    }
    if (s.RingBuffer != nullptr)
        Mem_Delete(s.RingBuffer);
    s.RingBuffer = nullptr;
    for (void*& b : s.ColumnBuffers) {
        if (b != nullptr)
            Mem_Delete(b);
        b = nullptr;
    }
    // A ScreenX of -1 means there is no rectangle to clear.
    if (s.ScreenX != -1) {
        RECT16 r{int16_t(s.ScreenX), int16_t(s.ScreenY), int16_t(s.Width), int16_t(s.Height)};
        PSXSTUB_ClearRect(&r, 0, 0, 0);
    }
    s.Active = 0;
}

// Drops the buffer pointers without freeing them; releasing is left to GameFMV_Stop.
void GameFMV_ResetForTest() { gGameFMV = {}; }
CORVEL_RESET("gamefmv", 610, GameFMV_ResetForTest)
