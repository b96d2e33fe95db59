/*
 * Watches career play for habits that call for a tip, and shows the tip as sliding text.
 * TrickTips_Update counts frames, held input and the skater's mishaps, then asks
 * TrickTips_ShowTip, which decides whether the tip may appear and fills the watcher with its
 * lines. TrickTips_Draw shows those lines and counts down their time. The watcher is shared by all
 * three, while the record of tips already shown lives in CareerSave.
 */
#include "game/tricktips.h"

#include <cstdint>

#include "game/career.h"
#include "game/competition.h"
#include "game/leveltable.h"
#include "game/replay.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"

// A tip's index is also its bit in the CareerSave masks and in each level's TipSuppression, and
// the kTip constants refer to it. Moving an entry would therefore change which tips count as shown
// or suppressed. A null line is skipped when drawing.
const STrickTip TrickTipTable[kNumTrickTips] = {
    {0, 0, {"HOLD X TO", "CROUCH AND", "GO FASTER"}},
    {2, 0, {"DONT HOLD FORWARD", "UNLESS YOU WANT", "TO LEAVE RAMPS"}},
    {2, 0, {"HOLD JUMP LONGER", "TO OLLIE HIGHER", nullptr}},
    {2, 0, {"RELEASE JUMP AT", "THE TOP OF RAMPS", "FOR BIG AIR"}},
    {2, 0, {"HOLD FORWARD TO", "GET OVER POOL LIP", nullptr}},
    {1, 0, {"USE LEFT AND", "RIGHT TO BALANCE", "WHILE GRINDING"}},
    {2, 0, {"PRESS JUMP WHILE", "GRINDING TO OLLIE OUT", nullptr}},
    {0, 0, {"PRESS X AT", "IMPACT TO", "LAND BIG DROPS"}},
    {0, 0, {"USE R2 TO", "SWITCH OR", "UNSWITCH"}},
    {0, 0, {"HIT BUTTONS", "TO GET UP", "FASTER"}},
    {0, 0, {"TAP UP THEN", "DOWN TO", "MANUAL"}},
    {0, 0, {"SCORE POINTS", "TO FILL YOUR", "SPECIAL BAR"}},
    {0, 0, {"TRY SPECIAL", "TRICKS WHEN", "POWERED UP"}},
    {0, 0, {"EARN MONEY", "BY COMPLETING", "LEVEL GOALS"}},
    {0, 0, {"SPEND CASH ON", "STATS, TRICKS", "AND DECKS"}},
    {0, 0, {"HOLD UP TO", "ROLL OVER", "HUMPS, RAMPS"}},
    {0, 0, {"TAP UP", "THEN JUMP", "TO NOLLIE"}},
    {0, 0, {"DOUBLE TAP UP", "THEN JUMP", "TO BONELESS"}},
    {0, 0, {"USE SWITCH", "TRICKS FOR", "HIGHER SCORES"}},
    {0, 0, {"OLLIE INTO WALL", "AND HIT GRIND", "TO WALLRIDE"}},
    {0, 0, {"HOLD GRIND", "AND DIRECTION", "FOR LIP TRICKS"}},
    {0, 0, {"USE R1 AND L1", "TO SPIN FASTER", nullptr}},
};

STrickTipsState gTrickTips;

namespace {

CTrickTipWatcher& W() { return gTrickTips.Watcher; }

constexpr int kForwardFrames = 150; // held longer than this asks for tip 1
constexpr int kWeakJumpsForTip = 5;
constexpr int kRailBailsForTip = 3;
constexpr int kTipForward = 1;
constexpr int kTipWeakJump = 2;
constexpr int kTipRailBail = 5;

// The word of a 64-bit mask that holds the tip's bit; -1 for a tip past it.
int MaskWord(int tip)
{
    // Tip 5 is bit 5 of word 0, and tip 32 would be bit 0 of word 1. The tip must not be negative,
    // since the callers shift by tip % 32; TrickTips_ShowTip rejects such values first.
    const int word = tip / 32;
    ASSERT_HERE(word <= 1, "trick tip mask out of bounds");
    return word <= 1 ? word : -1;
}

// The save block's 64-bit masks of tips shown once and shown twice.
bool MaskBit(const int32_t (&mask)[2], int tip)
{
    const int word = MaskWord(tip);
    return word >= 0 && (uint32_t(mask[word]) >> (tip % 32) & 1u) != 0;
}

void SetMaskBit(int32_t (&mask)[2], int tip)
{
    const int word = MaskWord(tip);
    if (word >= 0)
        mask[word] = int32_t(uint32_t(mask[word]) | 1u << (tip % 32));
}

bool SuppressedOnLevel(int tip)
{
    // A level outside the table suppresses nothing.
    if (GLevel < 0 || GLevel >= kNumLevels)
        return false;
    const int word = MaskWord(tip);
    return word >= 0 && (uint32_t(LevelTable[GLevel].TipSuppression[word]) >> (tip % 32) & 1u) != 0;
}

bool ReplayPlaying()
{
    for (const SReplayState& r : ReplayStates)
        if (r.VMode == 2)
            return true;
    return false;
}

// One event counter: a rise of the skater's count (by any amount) in a frame
// is one event; at `needed` events the tip is tried and the count restarts.
void CountEvents(int32_t now, int32_t last, int32_t& events, int needed, int tip)
{
    // The count moves only on a frame with a rise, and it restarts even when TrickTips_ShowTip
    // turns the tip down. A fall in the skater's count adds no event.
    if (now > last && ++events >= needed) {
        TrickTips_ShowTip(tip);
        events = 0;
    }
}

} // namespace

// Replaces the watcher only; the shown-tip masks in CareerSave are kept.
void TrickTips_Reset() { W() = CTrickTipWatcher{}; }

void TrickTips_Update()
{
    // Leaving here also stops mFrame, so the gap between tips is measured in watched frames only.
    if (Competition_IsActive() || ReplayPlaying() || DemoMode || GGame != GAME_CAREER)
        return;
    CTrickTipWatcher& w = W();
    // Only a skater keeps the counters watched; any other body at the head is none.
    w.mpSkater = dynamic_cast<CPelko*>(MechList);
    if (w.mpSkater == nullptr)
        return;
    // Runs on the watcher's first frame only. When no unseen tip is left the answer is -1, which
    // TrickTips_ShowTip ignores.
    if (w.mFrame == 0)
        TrickTips_ShowTip(TrickTips_FirstUnseenTip(0));
    w.mFrame++;

    if (Pad[0].Up.IsDown || Pad[1].Up.IsDown)
        w.mForwardHeld++;
    else
        w.mForwardHeld = 0;
    // Either pad counts, and the tip is asked for on the 151st frame in a row. Holding on starts a
    // new count.
    if (w.mForwardHeld > kForwardFrames) {
        TrickTips_ShowTip(kTipForward);
        w.mForwardHeld = 0;
    }

    const CPelko& skater = *w.mpSkater;
    CountEvents(skater.mWeakJumpCount, w.mLastWeakJumps, w.mWeakJumps, kWeakJumpsForTip, kTipWeakJump);
    CountEvents(skater.mRailBailCount, w.mLastRailBails, w.mRailBails, kRailBailsForTip, kTipRailBail);
    // Stored only after both comparisons; any earlier and no rise would be seen.
    w.mLastWeakJumps = skater.mWeakJumpCount;
    w.mLastRailBails = skater.mRailBailCount;
}

void TrickTips_ShowTip(int tip)
{
    ASSERT_HERE(tip < kNumTrickTips, "bad trick tip number");
    // Past the table there are no lines to show.
    if (tip < 0 || tip >= kNumTrickTips)
        return;
    CTrickTipWatcher& w = W();
    // The gap does not apply on frame 0, so the opening tip is not held back by it.
    if (w.mFrame > 0 && w.mFrame - w.mLastAttempt < kTrickTipGap)
        return;
    // Marked before the checks below, so an attempt that shows nothing still delays the next tip.
    // One refused by the gap leaves the mark alone.
    w.mLastAttempt = w.mFrame;
    if (CareerSave.TipsOn == 0 || SuppressedOnLevel(tip))
        return;
    // Must be read before the bit is set. The first showing finds it clear and uses "TIP: ", the
    // second finds it set and uses "REMEMBER: " and sets the second mask, and a third returns
    // early.
    const bool seen = MaskBit(CareerSave.TipsShownOnce, tip);
    SetMaskBit(CareerSave.TipsShownOnce, tip);
    if (MaskBit(CareerSave.TipsShownTwice, tip))
        return;
    if (seen) {
        w.mpPrefix = "REMEMBER: ";
        SetMaskBit(CareerSave.TipsShownTwice, tip);
    } else {
        w.mpPrefix = "TIP: ";
    }
    for (int i = 0; i < 3; i++)
        w.mpLines[i] = TrickTipTable[tip].Lines[i];
    w.mFramesLeft = kTrickTipFrames;
}

int TrickTips_FirstUnseenTip(int kind)
{
    // These kinds have no opening tip, so they get -1 without the assertion that other unknown
    // kinds raise.
    if (kind == 1 || kind == 2)
        return -1;
    if (kind != 0) {
        ASSERT_HERE(false, "bad tip occurance");
        return -1;
    }
    for (int tip = 0; tip < kNumTrickTips; tip++)
        if (TrickTipTable[tip].Kind == 0 && !MaskBit(CareerSave.TipsShownOnce, tip))
            return tip;
    return -1;
}

void TrickTips_Display() { TrickTips_Draw(20, 100); }

void TrickTips_Draw(int x, int y)
{
    CTrickTipWatcher& w = W();
    // A null prefix is the sign that no tip is showing.
    if (w.mpPrefix == nullptr)
        return;
    // Slides in from the left edge over the first 10 frames, out over the last 10.
    const int left = w.mFramesLeft;
    // With 0 frames elapsed the text is 400 to the left, so x = 20 starts at -380 and moves 40 a
    // frame. On the way out, 9 frames left shifts it by 40 and 1 frame left by 360.
    const int elapsed = kTrickTipFrames - left;
    if (elapsed < 10)
        x -= (10 - elapsed) * 40;
    if (left < 10)
        x -= (10 - left) * 40;
    constexpr int kScale = 220;
    Mess_SetJustify(1);
    Mess_SetScale(kScale);
    Mess_SetRGB(128, 128, 0);
    Mess_DrawString(x, y, w.mpPrefix);
    for (int i = 0; i < 3; i++)
        if (w.mpLines[i] != nullptr)
            Mess_DrawString(x, y + (i + 1) * 20 * kScale / 220, w.mpLines[i]);
    // The countdown runs here, so a tip ages only when it is drawn, and a second draw in one frame
    // would halve its time.
    if (--w.mFramesLeft <= 0) {
        w.mpPrefix = nullptr;
        for (const char*& line : w.mpLines)
            line = nullptr;
        w.mFramesLeft = 0;
    }
}

void TrickTips_ResetForTest() { gTrickTips = {}; }
CORVEL_RESET("tricktips", 565, TrickTips_ResetForTest)
