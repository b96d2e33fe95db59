// Small routines the front end shares with the game flow: the up/down key
// repeat that moves a menu's highlight, the save name and its full-width
// memory-card title, the reset of the loaded replay's header, and a value the
// front end keeps across a level.
#pragma once

#include <cstdint>

constexpr int kSaveNameLength = 10;
// A card title's name part: two bytes a character, no terminator of its own.
constexpr int kSjisTitleBytes = 2 * kSaveNameLength;

// What other modules read and write, as at program start.
struct SRFrontState {
    // The name of the save being written: ten characters and a terminator.
    char RFront_SaveName[kSaveNameLength + 1] = "          ";
    // The value RFront_SetValue keeps.
    int Value = 0;
};
extern SRFrontState gRFront;

extern char (&RFront_SaveName)[kSaveNameLength + 1];

// A held direction's auto-repeat, timed in frames of two vertical blanks of
// the all-time counter rather than counted in calls: the loops that ask (the
// level loop's in-game menus) run as fast as the display flips, so a count of
// calls would repeat sooner the faster the machine shows frames. A move at the
// first held call, then once the hold reaches 16 frames, then every 4 frames;
// a call that comes late moves once, not once for every repeat it missed.
struct SRFrontRepeat {
    bool held = false;
    uint32_t start = 0;    // Vblanks at the first held call
    uint32_t nextMove = 0; // frames of the hold at which the next repeat is due
};
// True when a move is due at this call; `held` says whether the direction is
// held now (letting go starts the timing again).
bool RFront_RepeatDue(SRFrontRepeat* repeat, bool held);

// -1 (move up), +1 (move down) or 0 this frame, from up and down held on
// either pad, repeated as RFront_RepeatDue times it. Up wins over down.
int RFront_GetUpDownRepeat();
// Trims RFront_SaveName in place and writes it into `out` (room for 21 bytes)
// as full-width text: letters and digits, blanks; anything else is dropped.
void RFront_AsciiToSjis(char* out);
// Reads the full-width name part of a title (the 20 bytes at `in`, which need
// not be terminated) back into ASCII in `out` (room for 11 bytes).
void RFront_SjisToAscii(const char* in, char* out);
// Forgets the loaded replay, so the next game starts none.
void RFront_ClearReplayHeader();
void RFront_SetValue(int value);

// Tests: every value as at program start.
void RFront_ResetForTest();
