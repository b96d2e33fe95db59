// Trick tips: short hints shown during career runs, one general hint at the
// start of each run and a few prompted by what the player keeps doing wrong.
// Which hints were shown lives in the career save block.
#pragma once

#include <cstdint>

#include "base/cclass.h"

class CPelko;

constexpr int kNumTrickTips = 22;
// A tip stays on screen this many frames.
constexpr int kTrickTipFrames = 200;
// After an attempt to show a tip, no other is tried for this many frames.
constexpr int kTrickTipGap = 600;

struct STrickTip {
    int32_t Kind; // 0 a general tip shown at run start, else an event tip
    int32_t Count;
    const char* Lines[3]; // a missing line is null
};
extern const STrickTip TrickTipTable[kNumTrickTips];

// The watcher of the first skater's play.
class CTrickTipWatcher : public CClass {
public:
    int32_t mFrame = 0;       // frames of the run watched
    int32_t mLastAttempt = 0; // frame of the last attempt to show a tip
    CPelko* mpSkater = nullptr;
    const char* mpPrefix = nullptr; // null: no tip showing
    const char* mpLines[3] = {};
    int32_t mFramesLeft = 0;
    int32_t mLastWeakJumps = 0;
    int32_t mLastRailBails = 0;
    int32_t mWeakJumps = 0; // since their tip was last tried
    int32_t mRailBails = 0;
    int32_t mForwardHeld = 0; // frames
};

// The module's state as at program start.
struct STrickTipsState {
    CTrickTipWatcher Watcher;
};
extern STrickTipsState gTrickTips;

// Per frame from the level update: watches the first skater and tries tips.
void TrickTips_Update();
// A new run: the watcher starts from frame 0.
void TrickTips_Reset();
// Tries to show a tip (0..21); a negative tip does nothing.
void TrickTips_ShowTip(int tip);
// For kind 0 the first general tip not yet shown, else -1.
int TrickTips_FirstUnseenTip(int kind);
// Per frame from the panel: draws the tip showing.
void TrickTips_Display();
// Draws the tip showing at (x, y) and counts its frames down.
void TrickTips_Draw(int x, int y);

// Tests: the watcher as at program start.
void TrickTips_ResetForTest();
