// HORSE: the word entry, the turn intro and the turn result with its letters
// and falling text, run by the in-game menus.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/sfx.h"
#include "game/career.h"
#include "game/front.h"
#include "game/front/rfront.h"
#include "game/frontmenu.h"
#include "game/main.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "render/message.h"
#include "render/textfx.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"

// One record holds the turn state of HORSE. The names below are references to its fields, so
// assigning a fresh record in ResetHorse changes what other modules read through them.
SHorseState gHorse;
int& GHorseClearInput2 = gHorse.GHorseClearInput2;
int (&GHorseLetters)[2] = gHorse.GHorseLetters;
int& GHorseMode = gHorse.GHorseMode;
int& GHorseScore = gHorse.GHorseScore;
int& GHorseCursorPos = gHorse.GHorseCursorPos;
int& GHorseWaitTime = gHorse.GHorseWaitTime;

namespace {

constexpr int kJustifyCentre = 0;
constexpr short kVolume = 8192;
constexpr int kSoundSelect = 5, kSoundLetter = 17, kSoundFall = 42;
constexpr int kInputGuardFrames = 10;
// The result screen's countdown. DrawResultLines puts it back to 45 while its text still grows or
// falls, so it runs out only once the text is done.
constexpr int kWaitFrames = 45;
constexpr int kMinLetters = 3, kMaxLetters = 10;

// The result's falling text, kept for the whole program.
FallingTextEffect gFalling;

void Play(int id) { SFX_PlayX(id, kVolume, 0); }

void Text(int x, int y, const char* text) { Mess_DrawString(x, y, text); }

void PlayerColour(int player)
{
    if (player == 0)
        Mess_SetRGB(80, 80, 128);
    else
        Mess_SetRGB(128, 80, 80);
}

char* Word() { return CareerSave.HorseWord; }

bool Blank(char c) { return c == ' ' || c == 0; }

// Counts up to the first empty slot, so letters behind a gap are not part of the word: "AB D"
// counts 2. Ten full slots give 10 without a look at an eleventh.
int LetterCount(const char* word)
{
    for (int i = 0; i < kMaxLetters; i++)
        if (Blank(word[i]))
            return i;
    return kMaxLetters;
}

// The word's letter count as the settings hold it, kept in range.
int WordLength() { return std::clamp(int(CareerSave.HorseLength), kMinLetters, kMaxLetters); }

// One pass of the word entry: change the letter under the cursor, recount the word, move the
// cursor, then accept. The recount stands before the move because the cursor may go as far as the
// first empty slot, which a changed letter may just have shifted.
void StateWordEntry(int select)
{
    GHorseClearInput2 = 0;
    char* word = Word();
    const int length = WordLength();
    int& cursor = GHorseCursorPos;
    cursor = std::clamp(cursor, 0, kMaxLetters - 1);
    const int step = RFront_GetUpDownRepeat();
    if (step == -1 || step == 1) {
        char& c = word[cursor];
        // Only the last letter may be turned into a blank, and only while more than three are
        // left, so blanking opens no gap and keeps the minimum. With five letters, stepping past Z
        // at cursor 4 blanks it; with three it wraps to A.
        const bool canBlank = cursor == length - 1 && length > kMinLetters;
        if (step == -1) {
            if (Blank(c))
                c = 'A';
            else if (++c > 'Z')
                c = canBlank ? ' ' : 'A';
        } else {
            if (Blank(c))
                c = 'Z';
            else if (--c < 'A')
                c = canBlank ? ' ' : 'Z';
        }
        Play(kSoundLetter);
        // DrawWordEntry uses this up by one for each slot, ten a draw: at cursor 0 the scale is
        // 346, then 286, then back at 256.
        gFront.FrontPulse = 16;
    }
    CareerSave.HorseLength = LetterCount(word);
    if (CareerSave.HorseLength < kMinLetters)
        DEBUG_printf("Not enough letters!\n");

    const int move = Front_TakeLeftRight();
    if (move != 0) {
        gFront.FrontPulse = 16;
        Play(kSoundSelect);
        // The cursor runs over the letters plus the empty slot after them, where a new letter
        // lengthens the word. With five letters it goes from 0 to 5, and left from 0 lands on 5; a
        // full word of ten stops at 9.
        const int count = CareerSave.HorseLength;
        if (move < 0)
            cursor = cursor == 0 ? std::min(count, kMaxLetters - 1) : cursor - 1;
        else if (++cursor > count || cursor >= kMaxLetters)
            cursor = 0;
    }

    if (select) {
        const int count = LetterCount(word);
        std::fill(word + count, word + kHorseWordBytes, 0);
        CareerSave.HorseLength = count;
        gCareer.Settings.HorseLength = count;
        std::memcpy(gCareer.Settings.HorseWord, word, kHorseWordBytes);
        GHorseWordChosen = 1;
        GHorseDoneStart = 0;
        Play(kSoundSelect);
    }
}

void DrawWordEntry()
{
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    Mess_SetRGB(122, 122, 122);
    Text(256, 80, "Play to:");
    const char* word = Word();
    bool ended = false;
    for (int k = 0; k < kMaxLetters; k++) {
        int& pulse = gFront.FrontPulse;
        pulse = std::max(pulse - 1, 0);
        const int x = 156 + 20 * k;
        if (k == GHorseCursorPos) {
            Mess_SetRGB(182, 132, 36);
            Mess_SetScale(256 + 6 * pulse);
        } else {
            Mess_SetRGB(122, 122, 122);
            Mess_SetScale(256);
        }
        if (word[k] == 0)
            ended = true;
        if (!ended) {
            const char letter[2] = {word[k], 0};
            Text(x, 120, letter);
        }
        Mess_SetScale(256);
        Text(x, 130, "_");
    }
    Front_DrawButtonPrompt("accept");
}

// The jump block time is stamped with the clock on every pass, the one that resumes the game
// included, so it holds the moment the player left this screen.
void StateTurnIntro(int select)
{
    GHorseClearInput2 = 1;
    if (GSkater[0] != nullptr)
        GSkater[0]->mJumpBlockTime = GClock;
    if (select)
        Front_Resume();
}

void DrawTurnIntro()
{
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    PlayerColour(GHorsePlayer);
    char text[32];
    if (GHorseMode == 0) {
        std::snprintf(text, sizeof text, "PLAYER %d SET SCORE", GHorsePlayer + 1);
        Text(256, 120, text);
    } else {
        std::snprintf(text, sizeof text, "PLAYER %d MATCH", GHorsePlayer + 1);
        Text(256, 120, text);
        std::snprintf(text, sizeof text, "%d", GHorseScore);
        Text(256, 140, text);
    }
    Horse_DisplayWords(GHorseLetters);
    Front_DrawButtonPrompt("Continue");
}

// Goes round the HORSE points: of three, 2 is followed by 0. With none it gives 0 and avoids the
// division by zero.
int NextRestart(int index) { return NumHorsePoints > 0 ? (index + 1) % NumHorsePoints : 0; }

void MakeRestartCurrent(int index)
{
    if (NumHorsePoints > 0 && index >= 0 && index < NumHorsePoints)
        Trig_FindRestart(HorsePoints[index]);
}

// The falling and growing lines of a letter or of the game over.
void DrawResultLines(const char* first, const char* second, bool gameOver)
{
    SHorseState& h = gHorse;
    // A letter's text grows by 32 a draw and reaches 512 on the sixteenth draw, after which it
    // falls. The game-over text stays at 512 until Continue sets Continued.
    const bool growing = gameOver ? !h.Continued : h.TextScale < 512;
    if (growing) {
        h.TextScale = std::min(h.TextScale + 32, 512);
        Mess_SetScale(gameOver ? h.TextScale : std::min(h.TextScale, 384));
        if (gameOver && h.TextScale >= 512)
            Mess_SetRGB(255, 48, 48);
        Text(256, 152, first);
        Mess_SetScale(std::min(h.TextScale, 512));
        Text(256, 188, second);
        Mess_SetScale(256);
        GHorseWaitTime = kWaitFrames;
        if (gameOver)
            Front_DrawButtonPrompt("Continue");
        return;
    }
    if (!h.LetterSoundPlayed) {
        Play(kSoundFall);
        h.LetterSoundPlayed = 1;
    }
    gFalling.Update();
    if (GSkater[0] != nullptr) {
        // The falling lines borrow the first skater's trick font, so its scale and alignment are
        // put back afterwards. Sizes carry on from the grown text: 8192 is twice the panel's 4096
        // as 512 is twice 256, and 6144 matches 384.
        Font& font = GSkater[0]->mPanel.mTrickFont;
        const int savedScale = font.mScale, savedAlign = font.mHAlign;
        font.mHAlign = 1;
        gFalling.Bind(&font);
        font.mScale = gameOver ? 8192 : 6144;
        font.print(256, 152, first, 0);
        font.mScale = 8192;
        font.print(256, 188, second, 0);
        gFalling.Unbind(&font);
        font.mScale = savedScale;
        font.mHAlign = savedAlign;
    }
    if (!gFalling.IsDone())
        GHorseWaitTime = kWaitFrames;
}

// Works out the next turn afresh on every draw and keeps it in the Pending fields; Continue makes
// it the current one. StateTurnResult reads PendingMode from here, so it relies on a draw having
// run.
void DrawTurnResult()
{
    SHorseState& h = gHorse;
    const CPelko* first = GSkater[0];
    const uint32_t s = first != nullptr ? first->mPanel.mLandedTotal : 0;
    h.PendingMode = GHorseMode;
    h.PendingPlayer = GHorsePlayer;
    h.PendingScore = GHorseScore;
    h.PendingRestart = GHorseRestart;
    // The letters are copied anew each draw because the loser's count is raised below: raised in
    // place, it would grow by one with every draw.
    h.PendingLetters[0] = GHorseLetters[0];
    h.PendingLetters[1] = GHorseLetters[1];
    const int other = 1 - (GHorsePlayer & 1);
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    PlayerColour(GHorsePlayer);
    char text[48];
    if (GHorseMode == 0) {
        GHorseScore = int(s);
        h.PendingScore = int(s);
        if (s != 0) {
            std::snprintf(text, sizeof text, "SCORE SET AT %d", int(s));
            Text(256, 80, text);
            h.PendingMode = 1;
        } else {
            Text(256, 80, "NO SCORE   SWITCH");
        }
        h.PendingPlayer = other;
    } else if (GHorseMode == 1) {
        if (GHorseScore == 0)
            DEBUG_printf("Was trying to match a score that was zero\n");
        std::snprintf(text, sizeof text, "GOING FOR %d", GHorseScore);
        Text(256, 80, text);
        std::snprintf(text, sizeof text, "YOU SCORED %d", int(s));
        Text(256, 104, text);
        // Going for 500: another 500 passes the same target on, 700 makes 700 the new target, and
        // 300 costs a letter.
        if (s == uint32_t(GHorseScore)) {
            Text(256, 128, "PUSH");
            h.PendingPlayer = other;
        } else if (s > uint32_t(GHorseScore)) {
            Text(256, 128, "SWITCH");
            h.PendingScore = int(s);
            h.PendingPlayer = other;
        } else {
            char word[kHorseWordBytes + 1] = {};
            const int length = Career_HorseWord(word, sizeof word);
            int& letters = h.PendingLetters[GHorsePlayer & 1];
            letters++;
            if (letters >= length) {
                // strchr also finds the terminating zero, so without the second test an empty word
                // would count as starting with a vowel.
                const bool vowel = std::strchr("AEIOU", word[0]) != nullptr && word[0] != 0;
                h.PendingMode = 2;
                DrawResultLines(vowel ? "YOU ARE AN" : "YOU ARE A", word, true);
            } else {
                const char letter[2] = {word[letters - 1], 0};
                h.PendingRestart = NextRestart(GHorseRestart);
                h.PendingPlayer = other;
                h.PendingMode = 0;
                DrawResultLines("You get the letter", letter, false);
            }
        }
    }
    Mess_SetScale(256);
    Horse_DisplayWords(h.PendingLetters);
}

void Continue()
{
    SHorseState& h = gHorse;
    Play(kSoundSelect);
    h.LetterSoundPlayed = 0;
    // At game over the pending turn is not taken over: GHorseMode stays 1, so DrawTurnResult comes
    // back to the same lines and, with Continued set, lets them fall.
    if (h.PendingMode == 2) {
        h.Continued = 1;
        GHorseRestart = 0;
        MakeRestartCurrent(0);
        return;
    }
    GHorseRestart = h.PendingRestart;
    GHorseScore = h.PendingScore;
    GHorseMode = h.PendingMode;
    GHorsePlayer = h.PendingPlayer;
    GHorseLetters[0] = h.PendingLetters[0];
    GHorseLetters[1] = h.PendingLetters[1];
    MakeRestartCurrent(GHorseRestart);
    EndCode = ENDCODE_TWEAKJUMP;
    Front_Resume();
}

void StateTurnResult(int select)
{
    SHorseState& h = gHorse;
    if (FrontStateFrames <= kInputGuardFrames) {
        FrontStateFrames++;
        return;
    }
    GHorseClearInput2 = 0;
    GHorseWaitTime--;
    // A finished turn goes on by itself when the countdown runs out; the game over waits for a
    // press.
    if (GHorseWaitTime <= 0 && h.PendingMode != 2)
        select = 1;
    if (h.PendingMode == 2 && h.Continued && gFalling.IsDone()) {
        FrontStateFrames = 0;
        Front_SetState(14);
        return;
    }
    if (select)
        Continue();
}

} // namespace

void Front_PrintHorseLetters()
{
    ASSERTER(FrontState != 43, "Front_PrintHorseLetters called twice");
    Front_SetState(43);
    Front_SwitchOn();
}

void Front_SwitchOnEndLevelMenu()
{
    ASSERTER(FrontState != 42, "Front_SwitchOnEndLevelMenu called twice");
    Front_SetState(42);
    Front_SwitchOn();
}

// Has to run before each result: without it TextScale would still be 512 from the last letter and
// the new text would fall without growing. LetterSoundPlayed is cleared by Continue instead.
void Front_StartHorseResult()
{
    gFalling.SetBlood(0);
    gFalling.Start();
    gHorse.TextScale = 0;
    GHorseWaitTime = kWaitFrames;
    gHorse.Continued = 0;
}

void Front_UpdateHorseScreens(int select)
{
    switch (FrontState) {
    case 43: StateWordEntry(select); break;
    case 42: StateTurnIntro(select); break;
    case 13: StateTurnResult(select); break;
    default: break;
    }
}

void Front_DrawHorseScreens()
{
    switch (FrontState) {
    case 43: DrawWordEntry(); break;
    case 42: DrawTurnIntro(); break;
    case 13: DrawTurnResult(); break;
    default: break;
    }
}

// Unearned letters show as dashes: with the word HORSE and two letters, "HO---". A null pointer
// counts as no letters for both players.
void Horse_DisplayWords(int* letters)
{
    char word[kHorseWordBytes + 1] = {};
    const int length = Career_HorseWord(word, sizeof word);
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    for (int i = 0; i < 2; i++) {
        char shown[kHorseWordBytes + 1] = {};
        const int earned = letters != nullptr ? letters[i] : 0;
        for (int k = 0; k < length && k < kHorseWordBytes; k++)
            shown[k] = k < earned ? word[k] : '-';
        const int x = i == 0 ? 86 : 426;
        PlayerColour(i);
        Text(x, 32, i == 0 ? "PLAYER 1" : "PLAYER 2");
        Text(x, 48, shown);
    }
}

namespace {
void ResetHorse()
{
    gHorse = {};
    gFalling = FallingTextEffect{};
}
} // namespace
CORVEL_RESET("horse", 636, ResetHorse)
