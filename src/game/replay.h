// Replays: each skater's recorder and player.
#pragma once

#include <cstdint>

#include "runtime/gte.h"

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

// Widest frame the recorder writes, in bits; the recorder stops while fewer
// than kReplayStopMargin bytes are left, so such a frame always fits.
constexpr int kReplayStreamBytes = 24000;
constexpr int kReplayMaxFrameBits = 177;
constexpr int kReplayStopMargin = 24;
constexpr int kReplayHighlightCap = 3599;

// The replay state of a skater (the head of MechList has the first).
struct SReplayState {
    int32_t VMode; // 0 idle, 1 recording, 2 playback
    uint8_t* pBuffer;
    uint8_t* pStream;
    // The stream position: the next 32-bit word (bytes from pStream), the
    // word being filled or emptied, and its bits left (32 an empty word when
    // writing, 0 nothing loaded when reading).
    int32_t WordPos;
    uint32_t BitBuffer;
    int32_t BitsLeft;
    // A read went past the end of the stream.
    int32_t Overrun;
    int32_t FrameCount;
    int32_t FramesToPlay;
    int32_t NextHighlight;
    SReplayHighlight Highlights[5];
    // The last coded physics state, animation and frame.
    int32_t LastState, LastAnim, LastFrame;
    // Orientation angles (4096 a turn) and whole-unit positions: current, previous.
    int32_t Angle[3], PrevAngle[3];
    int32_t Pos[3], PrevPos[3];
    int32_t LastFlipAngle, LastFlipResidual;
    // The recorder's last time stamp and the player's clock, in game ticks.
    int32_t RecordStamp, PlayClock;
    // The player's clock when the playback started.
    int32_t StartClock;
};

// One queued sound command: type 1 start, 2 stop.
struct SReplaySound {
    int32_t Type;
    int32_t Sound;
};
constexpr int kReplaySoundQueue = 30;

// The replays' state as at program start: each skater's record and what the
// next level start plays. Other modules read it under the names below, which
// are its fields.
struct SReplayModuleState {
    SReplayState ReplayStates[2] = {};
    // What the next level start plays: 0 nothing (record), -1 the whole replay,
    // k >= 1 highlight k and the ones after it.
    int32_t GReplaySegment = 0;
    uint8_t GReplayGoalFlags = 0;
    // Playback paused by the player, and the frame-step timer.
    int32_t GReplayPaused = 0;
    int32_t StepTimer = 0;
    // Per skater (the head of MechList first): a blood splat's body part and
    // a trick object's index waiting for the skater's next frame; -1 none.
    int32_t PendingBodyPart[2] = {-1, -1};
    int32_t PendingTrickOb[2] = {-1, -1};
    SReplaySound Sounds[kReplaySoundQueue] = {};
    int32_t SoundRead = 0, SoundWrite = 0;
    // The combo being marked as a highlight.
    int32_t MarkPending = 0;
    int32_t MarkStartFrame = 0, MarkStartY = 0, MarkEndFrame = 0, MarkEndY = 0;
};
extern SReplayModuleState gReplay;

extern SReplayState (&ReplayStates)[2];
extern int32_t& GReplaySegment;
extern uint8_t& GReplayGoalFlags;
extern int32_t& GReplayPaused;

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
// Prepares the first state's highlights for playback: ends inside the
// recording, ordered by start, close ones merged.
void Replay_SortHighlights();
// Plays, unseen, the frames up to the highlight GReplaySegment names.
void Replay_SkipToHighlight();
void Replay_SkipFrames(int n);
// The skater's frame: recorded, or played back in place of its physics.
void Replay_UpdateRecord(CPelko* skater);
void Replay_UpdatePlayback(CPelko* skater);
// Once a frame: pause and frame step, and the buttons that end a demo.
void Replay_UpdatePause();
// One frame of the stream: recorded from the skater, or played onto it (mode
// 1 shown, -1 skipped). Playing answers false, changing nothing, when the
// stream has no room left for a frame.
void Replay_RecordFrame(CPelko* skater);
bool Replay_PlayFrame(CPelko* skater, int mode);

// The skater's mode: 0 idle, 1 recording, 2 playing back.
int Replay_Mode(CPelko* skater);
bool Replay_Playing();

// Tests: no buffers, nothing to play.
void Replay_ResetForTest();

// Highlights: a combo opens (the start is marked once), and a combo landed
// with its score or bailed with minus its score.
void Replay_MarkHighlightStart(CPelko* skater);
void Replay_AddHighlight(CPelko* skater, int score);

// Events of the frame being recorded: a blood splat's body part (0..3), a
// trick object hit by skater 1 (the head of MechList) or 2, by its place in
// the trick-object list; and sound commands.
void Replay_RecordBodyPart(CPelko* skater, int part);
void Replay_RecordTrickObHit(int skater, int index);
void Replay_RecordSoundStart(int sound);
void Replay_RecordSoundStop(int sound);

// The header of state `which` (0 or 1) for a saved replay.
void Replay_BuildSaveHeader(SReplayHeader* header, int which);
// A header's 56 little-endian bytes at `at`.
void Replay_ReadHeader(const uint8_t* at, SReplayHeader* header);
void Replay_WriteHeader(uint8_t* at, const SReplayHeader& header);
// A replay file from the data folder that holds one or two images of
// imageBytes: its bytes (the caller frees them) and size; null, logged, when
// the file is missing or of another size.
uint8_t* Replay_LoadFile(const char* name, int imageBytes, int* size);
// A loaded file's first header for the next level start: players, skater ids,
// level and game type, and the frame count and highlights into the first
// state. Returns the players; 0, taking nothing, when it cannot be played.
int Replay_TakeHeader(const uint8_t* header, const char* name);

// The stream's bits, least significant first in little-endian words.
void Replay_WriteBits(SReplayState* state, int value, int n);
uint32_t Replay_ReadBits(SReplayState* state, int n);
int32_t Replay_ReadSignedBits(SReplayState* state, int n);
int Replay_ReadBit(SReplayState* state);
void Replay_FlushBits(SReplayState* state);
// Two's-complement width of a value, at least 2.
int Replay_BitsNeeded(int value);
// The angles X, Y, Z (0..4095) that RotMatrixYXZ turns back into the matrix.
void Replay_MatrixToEuler(const MATRIX* m, int* x, int* y, int* z);

// The playback's button hint is due: the first skater's replay plays back
// outside a demo and the front end, paused or in its first 90 ticks.
bool Replay_ShowButtonHint();
