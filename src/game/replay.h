// Replays: each skater's recorder and player.
#pragma once

#include <cstdint>

class CPelko;

// One highlight of a replay: frames counted from 1; a score of 0 is an empty slot.
struct SReplayHighlight {
    int16_t Start;
    int16_t End;
    int32_t Score;
};

// The header of a saved replay image (little-endian in files).
struct SReplayHeader {
    int32_t FrameCount;
    SReplayHighlight Highlights[5];
    int16_t Players;
    int16_t Skater;
    int16_t OtherSkater;
    int16_t Level;
    int16_t Game;
    int16_t Checksum;
};
static_assert(sizeof(SReplayHeader) == 56);

// A skater's replay buffer; a replay file holds one or two images of its
// first kReplayImageSize bytes.
constexpr int kReplayBufferSize = 24576;
constexpr int kReplayImageSize = 24064;
constexpr int kReplayGoalFlagsOffset = 568;
constexpr int kReplayStreamOffset = 576;

// The replay state of a skater (the head of MechList has the first).
struct SReplayState {
    int32_t VMode; // 0 idle, 1 recording, 2 playback
    uint8_t* pBuffer;
    uint8_t* pStream;
    int32_t FrameCount;
    int32_t FramesToPlay;
    int32_t NextHighlight;
    SReplayHighlight Highlights[5];
};

// The replays' state as at program start: each skater's record and what the
// next level start plays. Other modules read it under the names below, which
// are its fields.
struct SReplayModuleState {
    SReplayState ReplayStates[2] = {};
    // What the next level start plays: 0 nothing (record), -1 the whole replay,
    // k >= 1 highlight k and the ones after it.
    int32_t GReplaySegment = 0;
    uint8_t GReplayGoalFlags = 0;
};
extern SReplayModuleState gReplay;

extern SReplayState (&ReplayStates)[2];
extern int32_t& GReplaySegment;
extern uint8_t& GReplayGoalFlags;

// Begins recording (mode 1) or playback (mode 2) for the skater; last is
// 0x7FFFFFFF to run to the end.
void Replay_Start(CPelko* skater, int mode, int firstFrame, int lastFrame);
// Ends the skater's recording or playback.
void Replay_Stop(CPelko* skater);

// The first state's buffer always, the second's with two players.
void Replay_Init();
void Replay_Free();
void Replay_LevelInit();
void Replay_ResetModes();
void Replay_SkipToHighlight();
void Replay_UpdatePause();

// Tests: no buffers, nothing to play.
void Replay_ResetForTest();

// Highlights: a combo opens (the start is marked once), and a combo landed
// with its score or bailed with minus its score.
void Replay_MarkHighlightStart(CPelko* skater);
void Replay_AddHighlight(CPelko* skater, int score);

// The playback's button hint is due: the first skater's replay plays back
// outside a demo and the front end, paused or in its first 90 ticks.
bool Replay_ShowButtonHint();
