// In-level movies: faces of a level that show a streamed movie. The same table
// also lists the front end's full-screen movies.
#pragma once

#include <cstdint>

// One movie of the table. The front end lists the records that have a title.
struct SGameFMVInfo {
    const char* FileName;
    const char* Title; // null for an in-level movie
    uint16_t Width, Height;
    uint16_t Frames;
    uint32_t FrameBufferSize; // bytes of one decoded frame
    uint32_t RingBufferSize;  // 2048-byte sectors
    uint8_t Is24Bit;          // 1: full-screen, 24 bits a pixel
    int32_t Extra[3];
};

// 22 records, then one whose file name is null.
constexpr int kNumGameFMVs = 22;
extern const SGameFMVInfo GameFMVTable[kNumGameFMVs + 1];

// 1 while an in-level movie plays.
extern int InLevelMoviePlaying;

// The movie state; nothing in this build starts a movie, so it only ever
// holds what the stops leave.
struct SGameFMVState {
    int32_t Active;
    int32_t NumScreens; // registered movie screens, 0..8
    int32_t ScreenX, ScreenY;
    int32_t Track;
    int32_t Width, Height, Frames;
    int32_t FrameBufferSize, RingBufferSize, Is24Bit;
    void* FrameBuffers[2];
    void* RingBuffer;
    void* ColumnBuffers[16];
};
extern SGameFMVState GameFMVState;

// Start-up check of the table: an in-level record too wide for the column
// buffers is logged.
void GameFMV_CheckMovies();
// One step of the in-level movie; `screenSeen` when a movie face was drawn.
void GameFMV_Update(int screenSeen);
// Stops a playing movie and frees its buffers.
void GameFMV_Stop();

// Tests: no movie, the state as at load.
void GameFMV_ResetForTest();
