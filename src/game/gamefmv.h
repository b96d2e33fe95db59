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

// The movie state, as at program start; nothing in this build starts a movie,
// so it only ever holds what the stops leave.
struct SGameFMVState {
    int32_t Active = 0;
    int32_t NumScreens = 0; // registered movie screens, 0..8
    int32_t ScreenX = -1, ScreenY = 0;
    int32_t Track = 2;
    int32_t Width = 0, Height = 0, Frames = 0;
    int32_t FrameBufferSize = 0, RingBufferSize = 0, Is24Bit = 0;
    void* FrameBuffers[2] = {};
    void* RingBuffer = nullptr;
    void* ColumnBuffers[16] = {};
};

// The movie module's state as at program start: the in-level flag and the
// movie record. Other modules read it under the names below, which are its
// fields.
struct SGameFMVModuleState {
    // 1 while an in-level movie plays.
    int InLevelMoviePlaying = 0;
    SGameFMVState GameFMVState;
};
extern SGameFMVModuleState gGameFMV;

extern int& InLevelMoviePlaying;
extern SGameFMVState& GameFMVState;

// Start-up check of the table: an in-level record too wide for the column
// buffers is logged.
void GameFMV_CheckMovies();
// One step of the in-level movie; `screenSeen` when a movie face was drawn.
void GameFMV_Update(int screenSeen);
// Stops a playing movie and frees its buffers.
void GameFMV_Stop();

// Tests: no movie, the state as at program start (buffers are not freed:
// they go with the game heap).
void GameFMV_ResetForTest();
