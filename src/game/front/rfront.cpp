/*
 * Times the menu highlight's repeat on the vertical-blank counter, converts the save name to and
 * from two-byte card text, and holds a few values for the rest of the front end.
 * RFront_GetUpDownRepeat merges both pads and asks RFront_RepeatDue whether the hold is due a
 * move. The two text routines mirror each other, except that encoding also trims the shared name
 * in place.
 */
#include "game/front/rfront.h"

#include <cstdint>

#include "game/main.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "runtime/debug.h"

SRFrontState gRFront;
// A reference into gRFront, so it stays valid when RFront_ResetForTest assigns a fresh state over
// the struct.
char (&RFront_SaveName)[kSaveNameLength + 1] = gRFront.RFront_SaveName;

namespace {

struct State {
    SRFrontRepeat repeat; // up or down held
};
State gState;

constexpr uint8_t kSjisLetterLead = 0x82;
constexpr uint8_t kSjisSymbolLead = 0x81;
constexpr uint8_t kSjisBlankTrail = 0x40;
// Full-width letters and digits sit 31 above their ASCII codes.
constexpr int kSjisOffset = 31;

// A frame of the game is two vertical blanks; the repeat starts after 16
// frames of a hold and comes every 4 from then on.
constexpr uint32_t kVblanksPerFrame = 2;
constexpr uint32_t kRepeatDelayFrames = 16;
constexpr uint32_t kRepeatEveryFrames = 4;

bool IsTitleCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

bool RFront_RepeatDue(SRFrontRepeat* repeat, bool held)
{
    if (!held) {
        repeat->held = false;
        return false;
    }
    const uint32_t now = Vblanks.load();
    if (!repeat->held) {
        *repeat = {true, now, kRepeatDelayFrames};
        return true;
    }
    // Unsigned subtraction keeps the length of the hold right even when the counter wraps past
    // zero.
    const uint32_t frames = (now - repeat->start) / kVblanksPerFrame;
    if (frames < repeat->nextMove)
        return false;
    // Steps to the first multiple of 4 beyond this call, which drops missed repeats. Due at 16 but
    // called at frame 27: 16 + 4 * (11 / 4 + 1) = 28.
    repeat->nextMove += kRepeatEveryFrames * ((frames - repeat->nextMove) / kRepeatEveryFrames + 1);
    return true;
}

int RFront_GetUpDownRepeat()
{
    const bool up = Pad[0].Up.IsDown || Pad[1].Up.IsDown;
    const bool down = Pad[0].Down.IsDown || Pad[1].Down.IsDown;
    // Both directions share one timer, so rolling from up to down without letting go waits for the
    // next repeat instead of moving at once. A move is also used up by the call that gets it.
    if (!RFront_RepeatDue(&gState.repeat, up || down))
        return 0;
    return up ? -1 : 1;
}

void RFront_AsciiToSjis(char* out)
{
    char* name = RFront_SaveName;
    name[kSaveNameLength] = '\0';
    // Stops at index 1, so an entirely blank name keeps one character and becomes one full-width
    // blank. Zero bytes before the last kept character turn into blanks, otherwise they would end
    // the text early.
    int last = kSaveNameLength - 1;
    for (; last >= 1 && (name[last] == ' ' || name[last] == '\0'); --last)
        name[last] = '\0';
    for (int i = last; i >= 0; --i)
        if (name[i] == '\0')
            name[i] = ' ';
    int o = 0;
    for (int i = 0; i < kSaveNameLength && name[i] != '\0'; ++i) {
        if (IsTitleCharacter(name[i])) {
            out[o++] = char(kSjisLetterLead);
            // 'A' (0x41) gives the trail byte 0x60 and '0' (0x30) gives 0x4F.
            out[o++] = char(name[i] + kSjisOffset);
        } else if (name[i] == ' ') {
            out[o++] = char(kSjisSymbolLead);
            out[o++] = char(kSjisBlankTrail);
        }
    }
    out[o] = '\0';
}

void RFront_SjisToAscii(const char* in, char* out)
{
    // Each pass reads one pair of the 20-byte name part and nothing beyond it.
    int o = 0;
    bool bad = false;
    for (int i = 0; i < kSaveNameLength; ++i) {
        if (bad) {
            ASSERTER(false, "error");
            continue;
        }
        const uint8_t lead = uint8_t(in[2 * i]);
        if (lead == 0)
            break;
        if (lead == kSjisLetterLead) {
            out[o++] = char(uint8_t(in[2 * i + 1]) - kSjisOffset);
        } else if (lead == kSjisSymbolLead) {
            out[o++] = ' ';
        } else {
            // From the first unknown lead byte on nothing more is decoded; `out` keeps the
            // characters read before it.
            bad = true;
            ASSERTER(false, "error");
        }
    }
    out[o] = '\0';
}

void RFront_ClearReplayHeader() { GReplayInfo = {0, {-1, -1}, -1, -1}; }

void RFront_SetValue(int value) { gRFront.Value = value; }

void RFront_ResetForTest()
{
    gRFront = {};
    gState = {};
}
CORVEL_RESET("rfront", 625, RFront_ResetForTest)
