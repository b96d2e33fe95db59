/*
 * Keeps a skater's trick combo and score and draws them over the running level, with the timer,
 * icons, messages and letters. AddTrick stacks entries, LandTricks turns the stack into a landed
 * total and DropTricks throws it away; CountLandedTotal moves the landed total into the score step
 * by step. Panel_Init must run before skaters are made, since CPanelData copies the loaded fonts.
 * Panel_Display walks MechList and also advances effects, countdowns and score, so drawing changes
 * state. Game rules are reached through gHooks, where a null entry is allowed.
 */
#include "game/panel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/ob.h"
#include "pc/netgame.h"
#include "render/db.h"
#include "render/image.h"
#include "render/message.h"
#include "runtime/prim.h"
#include "world/spritetext.h"
#include "world/skater/pelko.h"
#include "world/skater/skatersounds.h"
#include "world/spool.h"

int32_t DebugReadout = 0;

namespace {

SPanelGameHooks gHooks;
// Panel_Init has loaded the fonts; a skater made before (tests, tools) keeps
// empty fonts that print nothing.
bool gReady = false;

Sprite2* gSwitchSprite = nullptr;       // riding switch
Sprite2* gNollieSprite = nullptr;       // nollie stance
Sprite2* gNollieSwitchSprite = nullptr; // nollie stance, switch
Sprite2* gHighSprite = nullptr;         // too high to land
const uint32_t* gDebugFont = nullptr;

int gLetterCountdown = 0;
int gLetterX = 532;
uint32_t gLastValue = 0; // the combo value shown last, shown again while a bail drips
int gNextBeep = 600;

// The goal-count message's text lives while the message shows.
char gGoalText[96];

constexpr const char* kTimeFont = "time.fnt";
constexpr const char* kScoreFont = "score.fnt";
constexpr const char* kTricksFont = "r7tricks.fnt";
constexpr const char* kMessageFont = "ingame1.fnt";

constexpr int kRepeatPercent[5] = {100, 75, 50, 25, 10};
constexpr const char* kFallingTexts[4] = {"Out of bounds!", "Nice one!", "You suck!", "Don't do drugs!"};
constexpr const char* kLetterTexts[5] = {"S", "K", "A", "T", "E"};

// Goal counts and steals: a message that grows in, stands a second and a half
// and leaves upward.
const SMessageProg kGoalMessage[] = {
    {10, 0, 0, 64, 256, 128, 128, 128, 128, 128, 128, 2, 2, 256, 160, 256, 160, 0, 0, 1},
    {90, 0, 0, 256, 256, 128, 128, 128, 128, 128, 128, 2, 2, 256, 160, 256, 160, 0, 0, 1},
    {15, 0, 0, 256, 64, 128, 128, 128, 64, 64, 64, 2, 2, 256, 160, 256, 120, 0, 0, 0},
};
// Steals: the thief's team colour, growing in and flashing.
const SMessageProg kBlueSteal[] = {
    {10, 0, 0, 64, 320, 80, 80, 128, 80, 80, 128, 2, 2, 256, 140, 256, 140, 0, 0, 1},
    {60, 0, 0, 320, 320, 80, 80, 128, 80, 80, 128, 2, 2, 256, 140, 256, 140, 4, 0, 0},
};
const SMessageProg kRedSteal[] = {
    {10, 0, 0, 64, 320, 128, 80, 80, 128, 80, 80, 2, 2, 256, 140, 256, 140, 0, 0, 1},
    {60, 0, 0, 320, 320, 128, 80, 80, 128, 80, 80, 2, 2, 256, 140, 256, 140, 4, 0, 0},
};

CPelko* FirstSkater() { return static_cast<CPelko*>(MechList); }

int ReplayMode(CPelko* skater) { return (skater != nullptr && gHooks.ReplayMode) ? gHooks.ReplayMode(skater) : 0; }

bool ComboDisplayOn() { return gHooks.ComboDisplayOn == nullptr || gHooks.ComboDisplayOn() != 0; }

bool ContestLevel() { return gHooks.ContestLevel != nullptr && gHooks.ContestLevel() != 0; }

// The texts are shown while the first skater's replay is not playing back.
bool TextsDrawn() { return ReplayMode(FirstSkater()) != 2; }

bool RidingSwitch(const CPelko* skater)
{
    // With stance 0 an unflipped skater counts as riding switch, with a non-zero stance a flipped
    // one does. Without the hook the stance is taken as 0.
    const bool flipped = (skater->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0;
    const int stance = gHooks.NaturalStance ? gHooks.NaturalStance(skater->mSkater) : 0;
    return flipped == (stance != 0);
}

// The skater's half-turn count brought up to date with the spin angle.
int CurrentHalfTurns(CPelko* skater)
{
    skater->mHalfTurns = skater->CountHalfTurns();
    return skater->mHalfTurns;
}

// Text colour in GRAFFITI: each player's team colour.
void TeamColour(Font& font, const CPelko* skater)
{
    if (GGame == GAME_GRAFFITI && skater->mPadNumber == 1)
        font.setRGB(128, 80, 80);
    else if (GGame == GAME_GRAFFITI)
        font.setRGB(80, 80, 128);
    else
        font.setRGB(128, 128, 128);
}

// The slot is passed by reference, so the new sprite lands in the global itself. A slot already
// filled keeps its sprite, which is returned as it is and neither leaked nor replaced.
Sprite2* MakeSprite(Sprite2*& slot, const char* name)
{
    ASSERT_HERE(slot == nullptr, "Sprite should be empty");
    if (slot != nullptr)
        return slot;
    slot = new Sprite2(const_cast<char*>(name), 1, 64, 64);
    slot->removeFromMemory();
    return slot;
}

void FreeSprite(Sprite2*& slot)
{
    ASSERT_HERE(slot != nullptr, "Sprite does not exist");
    delete slot;
    slot = nullptr;
}

void DrawSprite(Sprite2* sprite, int x, int y)
{
    ASSERT_HERE(sprite != nullptr, "No sprite");
    if (sprite != nullptr)
        sprite->draw(x, y, 0);
}

// ---- Drawing steps ----

void DrawStanceIcon(CPelko* skater, int x, int y)
{
    const bool riding = RidingSwitch(skater);
    if (skater->mNollie)
        DrawSprite(riding ? gNollieSwitchSprite : gNollieSprite, x, y);
    else if (riding)
        DrawSprite(gSwitchSprite, x, y);
}

void DrawHeightIcon(CPelko* skater, int x, int y)
{
    // The sum is fixed point with 12 fraction bits, so it is shifted down before the comparison
    // with mLandFactor.
    if (skater->mPhysicsState == PHYSICS_IN_AIR &&
        (skater->mFallDistance + skater->mGroundHeight) >> 12 > skater->mLandFactor)
        DrawSprite(gHighSprite, x, y);
}

void DrawScore(CPelko* skater, int x, int y)
{
    CPanelData& panel = skater->mPanel;
    // HORSE has no points display: the special meter is emptied, -1 marks the charge as not shown,
    // and the landed total is not counted from here.
    if (GGame == GAME_HORSE) {
        skater->mSpecial = 0;
        skater->mSpecialCharge = -1;
        if (gHooks.HorseDisplayWords)
            gHooks.HorseDisplayWords();
        return;
    }
    const bool texts = TextsDrawn();
    if (texts) {
        if (skater->mSpecialCharge != -1) {
            if (skater->mSpecial != 0) {
                // The bar is 120 wide at mSpecial 750, so 375 gives 60. f climbs from 0 to 234
                // over 40 frames and drops back, which makes the bar pulse.
                const int f = (GFrameCount % 40) * 6;
                Panel_DrawGouraudRect(x - 1, y + 10, skater->mSpecial * 120 / 750, 3, f, f, 50, f, f, 50, 0);
            } else if (skater->mSpecialCharge != 0) {
                Panel_DrawGouraudRect(x - 1, y + 10, skater->mSpecialCharge * 120 / 3000, 3, 0, 150, 0, 0, 150, 50, 0);
            }
        }
        Draw2DOrder = 1;
        int r = 255, g = 255, b = 255;
        if (GGame == GAME_GRAFFITI) {
            r = skater->mPadNumber == 1 ? 128 : 80;
            g = 80;
            b = skater->mPadNumber == 1 ? 80 : 128;
        }
        for (Sprite2* s :
             {gHooks.ScorePlate ? gHooks.ScorePlate() : nullptr, gHooks.SpecialBar ? gHooks.SpecialBar() : nullptr}) {
            if (s == nullptr)
                continue;
            s->mShaded = 1;
            s->mR = uint8_t(r), s->mG = uint8_t(g), s->mB = uint8_t(b);
        }
        DrawSprite(gHooks.ScorePlate ? gHooks.ScorePlate() : nullptr, x, y - 20);
        DrawSprite(gHooks.SpecialBar ? gHooks.SpecialBar() : nullptr, x - 4, y);
    }
    // Runs even while the texts are hidden, so a playback does not stop the counting, and the goal
    // hook comes after the score has moved. Only the drawing depends on texts.
    panel.CountLandedTotal();
    if (GGame == GAME_CAREER && !ContestLevel() && gHooks.CheckScoreGoals)
        gHooks.CheckScoreGoals();
    if (!texts)
        return;
    char text[32];
    Font& font = panel.mScoreFont;
    font.mScale = 4096;
    if (GGame == GAME_GRAFFITI) {
        TeamColour(font, skater);
        std::snprintf(text, sizeof text, "%ld", long(skater->mGraffiti));
    } else if (panel.mScore >= 10000000u) {
        font.setRGB((GFrameCount % 20) * 12, 100, 100);
        Panel_ScoreText(panel.mScore, text);
    } else {
        font.setRGB(128, 128, 128);
        Panel_ScoreText(panel.mScore, text);
    }
    font.print(x + 125, y - 4, text, 0);
}

// Shows the points of the running combo or, after a landing, the landed total. It also keeps two
// things moving: the flash countdown that CountLandedTotal waits for, and the trick text while the
// skater turns. With the combo display off neither happens.
void DrawLandedTotal(CPelko* skater, int x, int y)
{
    if (!ComboDisplayOn())
        return;
    CPanelData& panel = skater->mPanel;
    uint32_t value = 0;
    int m = 0;
    if (panel.mNumTricks > 0) {
        ASSERT_HERE(panel.mLandedFlash == 0, "Flashing whilst something on stack");
        // The factor is in halves: m is 2 for one trick and 4 for two, so m > 2 means that there
        // is a multiplier to show. With nothing stacked m stays 0.
        m = Panel_ComboFactor(panel.mNumTricks);
        value = uint32_t(panel.TotalTrickStore());
    }
    if (panel.mLandedTotal > 0) {
        ASSERT_HERE(value == 0, "Points on stack, and in mLandedTotal");
        value = panel.mLandedTotal;
    }
    // A bailed combo leaves nothing on the stack, so gLastValue is drawn while the trick text
    // breaks off (mBailFlag) and while the bail effect after it runs.
    const bool showLast = panel.mBailFlag != 0 || panel.mpCurrentEffect == &panel.mBailEffect;
    if (value != 0 || showLast) {
        const bool texts = TextsDrawn();
        char text[32];
        std::snprintf(text, sizeof text, "%ld", long(value != 0 ? value : gLastValue));
        Font& font = panel.mTrickFont;
        TeamColour(font, skater);
        font.mHAlign = m > 2 ? 2 : 1;
        if (texts) {
            panel.mBailEffect.Bind(&font);
            font.mScale = 4096;
            font.print(x, y, text, 0);
            panel.mBailEffect.Unbind(&font);
        }
        // Counted down outside the texts test, so a playback does not hold up the landed total.
        // LandTricks sets it to 40, and CountLandedTotal does nothing until it is 0.
        if (panel.mLandedFlash > 0)
            panel.mLandedFlash -= 1;
        if (m > 2 && texts) {
            Panel_MultiplierText(m, text);
            font.mHAlign = 0;
            panel.mBailEffect.Bind(&font);
            font.mScale = 4096;
            font.print(x, y, text, 0);
            panel.mBailEffect.Unbind(&font);
        }
        // Remembers the combo with its factor applied: 300 points at m = 6 give 900. The zero
        // check keeps the old number through a bail.
        if (value != 0)
            gLastValue = value * uint32_t(m) / 2;
    }
    if (panel.mNumTricks > 0) {
        const int turns = skater->mHalfTurns;
        // Rebuilds the text when the spin passes what was last shown, so 180 becomes 360 while the
        // skater turns. A lower count does not refresh it, and on PHYSICS_ON_INVISIBLE a single
        // half-turn is ignored.
        if (turns > panel.mShownHalfTurns && (skater->mPhysicsState != PHYSICS_ON_INVISIBLE || turns > 1)) {
            panel.RefreshTrickText();
            panel.mShownHalfTurns = turns;
        }
    }
}

void DrawTimer(CPelko* skater, int x, int y)
{
    if (GGame == GAME_PRACTICE || (GGame == GAME_HORSE && skater->mEndTime == 0) || ReplayMode(skater) == 2)
        return;
    const long t = LiveForever ? skater->mEndTime : NETGAME_GetLevelTime();
    // Times run at 60 ticks a second: 5400 gives 1 minute and (5400 % 3600) / 60 = 30 seconds. A
    // negative time shows as 0:00.
    long minutes = t / 3600, seconds = (t % 3600) / 60;
    if (t < 0)
        minutes = seconds = 0;
    Font& font = skater->mPanel.mTimeFont;
    font.setRGB(128, 48, 48);
    font.mScale = 4096;
    if (GGame == GAME_TAG && gHooks.TagClockDimmed && gHooks.TagClockDimmed(skater)) {
        font.setRGB(64, 64, 64);
        font.mScale = 3072;
    }
    bool shown = true;
    if (GGame == GAME_HORSE) {
        if (minutes == 0 && seconds <= 3)
            shown = GFrameCount % 30 >= 15;
    } else {
        if (minutes == 0 && seconds < 10)
            shown = GFrameCount % 60 >= 30;
        // One skater alone drives the beep, because gNextBeep is shared and a second one would
        // disturb the countdown.
        if (skater->mPadNumber == 0) {
            if (t > 0 && t < 600) {
                if (t < gNextBeep) {
                    SFX_PlayX(kSfxClockBeep, 0x2000, 0);
                    // The gap is a tenth of the threshold but at least 10 ticks, so the beeps draw
                    // closer together: 600, 540, 486, 438 and so on.
                    const int less = gNextBeep / 10 > 10 ? gNextBeep / 10 : 10;
                    gNextBeep -= less;
                }
            } else {
                gNextBeep = 600;
            }
        }
    }
    if (!shown)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, seconds);
    font.print(x, y, text, 0);
}

void DrawMessage(CPelko* skater, int x, int y)
{
    CPanelData& panel = skater->mPanel;
    // Returning before Update makes the message stand still during a pause and go on from the same
    // point afterwards.
    if (panel.mMessage == 0 || GFrozen.load() != 0 || GPaused.load() != 0)
        return;
    short dx = 0, dy = 0;
    Panel_GetViewportOffset(panel.mPlayerNum, &dx, &dy);
    const int index = panel.mMessage >= 1 && panel.mMessage <= 4 ? panel.mMessage - 1 : 0;
    panel.mMessageEffect.Update();
    Font& font = panel.mTrickFont;
    font.mHAlign = 1;
    font.setRGB(128, 128, 128);
    panel.mMessageEffect.Bind(&font);
    font.mScale = 4096;
    font.print(x + dx, y + dy, kFallingTexts[index], 0);
    panel.mMessageEffect.Unbind(&font);
    if (panel.mMessageEffect.IsDone())
        panel.mMessage = 0;
}

void DrawLetters()
{
    CPelko* first = FirstSkater();
    if (first == nullptr || first->mNextItem != nullptr)
        return;
    if (gLetterCountdown <= 0)
        return;
    // Sliding in: x falls from 532 by 4 a pass until it is 482 or less, so it stops at 480 after
    // 13 passes and holds there.
    if (gLetterCountdown > 10) {
        if (gLetterX > 482)
            gLetterX -= 4;
    } else {
        // Sliding out is worked out from the countdown: 10 gives 482 and 1 gives 518, so it
        // follows on closely from the holding place.
        gLetterX = 522 - 4 * gLetterCountdown;
    }
    gLetterCountdown -= 1;
    Mess_SetJustify(1);
    Mess_SetScale(255);
    Mess_SetRGB((GFrameCount % 20) * 12, 100, 100);
    for (int i = 0; i < 5; i++)
        if (first->mPanel.mLetters[i])
            Mess_DrawString(gLetterX, 80 + 25 * i, kLetterTexts[i]);
}

void DrawReplayHint()
{
    if (gHooks.ReplayHintWanted == nullptr || gHooks.ReplayHintWanted() == 0)
        return;
    Mess_SetJustify(0);
    Mess_SetScale(188);
    Mess_SetRGB(128, 128, 128);
    Mess_DrawString(256, SCREENHEIGHT - 30, "X to exit   Square to pause");
    Mess_DrawString(256, SCREENHEIGHT - 20, "Circle to frame adv");
}

// Primitive buffer space for one record; null when it would pass the end.
template <typename T>
T* TakePrim()
{
    if (pDoubleBuffer == nullptr || pDoubleBuffer->OT == nullptr)
        return nullptr;
    auto* p = static_cast<T*>(Prim_TakeRecord(sizeof(T)));
    // Zeroed because callers fill just some of the fields; a sprite quad without a texture, for
    // one, keeps zeros in its texture fields.
    if (p != nullptr)
        std::memset(p, 0, sizeof *p);
    return p;
}

bool LinkAt(void* record, int otIndex)
{
    // Entries outside the table would write past it.
    if (otIndex < 0 || otIndex >= Db_GetOTSize())
        return false;
    return addPrim(&pDoubleBuffer->OT[otIndex], record);
}

// Corners of a screen rectangle in the display's scale, in front of
// everything, linked at its ordering-table entry.
template <typename T>
void PlaceRect(T* p, int x, int y, int w, int h, int otIndex)
{
    // Corners run top left, top right, bottom left, bottom right. Panel_DrawGouraudRect relies on
    // this when it colours 1 and 3 as the right side.
    p->x0 = Draw_ScaleX(x), p->y0 = Draw_ScaleY(y);
    p->x1 = Draw_ScaleX(x + w), p->y1 = Draw_ScaleY(y);
    p->x2 = Draw_ScaleX(x), p->y2 = Draw_ScaleY(y + h);
    p->x3 = Draw_ScaleX(x + w), p->y3 = Draw_ScaleY(y + h);
    p->depth = -1.0f;
    LinkAt(p, otIndex);
}

} // namespace

// ---- CPanelData ----

CPanelData::CPanelData(CPelko* pelko)
    : mpPelko(pelko), mScore(0), mPlayerNum(0), mTricksLanded(0), mNumBails(0), mBestComboTricks(0),
      mBestCombo(0), mBestComboText{}, mLandedTotal(0), mLastCombo(0), mTrickTextActive(0), mBailFlag(0), mMessage(0),
      mpCurrentEffect(nullptr), mTrickStack{}, mNumTricks(0), mTrickText{}, mShownHalfTurns(0), mLetters{},
      mGoalObjects(0), mLandedFlash(0), mGap(-1)
{
    DEBUG_printf("CPanelData::CPanelData() called\n");
    if (!gReady)
        return;
    const int players = GNumberOfPlayers >= 2 ? 2 : 1;
    // The panel holds its own copy of the font settings, so a colour, scale, alignment or effect
    // set for one skater does not show in another's text.
    if (Font* f = FontManager::GetFont(kTimeFont))
        mTimeFont = *f;
    if (Font* f = FontManager::GetFont(kScoreFont))
        mScoreFont = *f;
    if (Font* f = FontManager::GetFont(kTricksFont))
        mTrickFont = *f;
    mTimeFont.setRGB(128, 48, 48);
    mScoreFont.setRGB(128, 128, 128);
    mTrickFont.setRGB(128, 128, 128);
    for (Font* f : {&mTimeFont, &mScoreFont, &mTrickFont}) {
        f->mScale = 4096;
        f->mVAlign = 2; // every panel text stands on its y
        f->mpEffect = nullptr;
    }
    mTimeFont.mHAlign = 1;
    mTimeFont.mSpacing = 2;
    mTimeFont.mDropShadow = 1;
    mTimeFont.mShadowDX = mTimeFont.mShadowDY = 2;
    mScoreFont.mHAlign = 2;
    mScoreFont.mSpacing = 2;
    mScoreFont.mDropShadow = 1;
    mScoreFont.mShadowDX = mScoreFont.mShadowDY = 2;
    mTrickFont.mHAlign = 1;
    mTrickFont.mSpacing = players == 2 ? 2 : 3;
    mTrickFont.mDropShadow = 1;
    mTrickFont.mShadowDX = mTrickFont.mShadowDY = players == 2 ? 1 : 2;
}

CPanelData::~CPanelData()
{
    // The font copies share their glyphs with the managed fonts: nothing to free.
    mpCurrentEffect = nullptr;
}

// Spin bonus in halves of a trick's points: TotalTrickStore pays points * (factor + 2) / 2, so one
// half-turn gives 1.5 times and a full turn twice the points. Past five half-turns the factor
// rises by 4 a step, from 16 for five to 20 for six.
int Panel_SpinFactor(int halfTurns)
{
    static constexpr int kSmall[6] = {0, 1, 2, 4, 8, 16};
    if (halfTurns < 0)
        return 0;
    return halfTurns <= 5 ? kSmall[halfTurns] : 4 * halfTurns - 4;
}

// Combo multiplier in halves: three tricks give 6, which is x3. From the fifteenth on a trick adds
// half a step, so 14 gives 28 (x14) and 15 gives 29 (x14.5) without a jump.
int Panel_ComboFactor(int tricks)
{
    if (tricks < 0)
        return 0;
    return tricks <= 14 ? 2 * tricks : tricks + 14;
}

// out needs room for 16 bytes. A factor of 2 or less leaves the text empty; 29 gives " x14.5", the
// odd half being written as .5.
void Panel_MultiplierText(int halves, char* out)
{
    out[0] = '\0';
    if (halves <= 2)
        return;
    if (halves & 1)
        std::snprintf(out, 16, " x%d.5", halves / 2);
    else
        std::snprintf(out, 16, " x%d", halves / 2);
}

void Panel_ScoreText(uint32_t score, char* out)
{
    // out must hold 16 bytes; a score printed as digits has at most seven of them.
    if (score >= 10000000u)
        std::snprintf(out, 16, "Yowza!");
    else
        std::snprintf(out, 16, "%ld", long(score));
}

// Stacks a trick and settles the spin of the one before. An entry of kind 0 has its half-turns
// brought up to date later, when the next trick comes or the text is rebuilt. Kind 1 takes the
// count at once, unless a kind 0 entry below it does, and closes a group for GroupHalfTurns. Kind
// 2 takes none itself.
void CPanelData::AddTrick(const char* name, int points, int kind, int decays, int gap)
{
    ASSERT_HERE(points > 0, "Trick with zero points");
    ASSERT_HERE(mNumTricks < kMaxPanelTricks, "out of trick queue slots");
    if (mNumTricks >= kMaxPanelTricks)
        return;
    if (mNumTricks == 0) {
        // A new combo banks a total still counting at once.
        mScore += mLandedTotal;
        mLandedTotal = 0;
        // The flash has to end too, since DrawLandedTotal asserts that none is left while tricks
        // are stacked.
        mLandedFlash = 0;
    }
    STrickEntry& e = mTrickStack[mNumTricks];
    e.mpName = name;
    e.mPoints = points;
    e.mSpin = 0;
    CPelko* skater = mpPelko;
    if (skater != nullptr) {
        // The turns made so far belong to the trick below, so they are stored there and the count
        // goes back to 0. The new entry keeps spin 0.
        if (mNumTricks > 0 && mTrickStack[mNumTricks - 1].mKind == 0) {
            mTrickStack[mNumTricks - 1].mSpin = skater->CountHalfTurns();
            skater->mHalfTurns = 0;
        } else if (kind != 2) {
            if (kind == 1)
                CurrentHalfTurns(skater);
            e.mSpin = skater->mHalfTurns;
        }
        e.mSwitch = RidingSwitch(skater) ? 1 : 0;
        // The history key holds the stance in bit 0 and the half-turns above it: a 360 ridden
        // switch gives 1 + 2 * 2 = 5, unlike the same trick with another spin or stance. The
        // result drives the decay in TotalTrickStore.
        e.mRepeats = skater->AddToHistory(name, e.mSwitch + 2 * e.mSpin);
    } else {
        e.mSwitch = 0;
        e.mRepeats = 1;
    }
    e.mKind = kind;
    e.mDecays = decays;
    mGap = gap;
    // The count stops one below the array size, so the index mNumTricks used above stays inside
    // mTrickStack.
    if (mNumTricks < kMaxPanelTricks - 1)
        mNumTricks += 1;
    RefreshTrickText();
}

// Adds up the spin of the whole group the entry lies in. An entry of kind 1 ends a group, so the
// walk goes back to just after the previous such entry and then forward to the next one or the
// top. With kinds 0, 0, 1 and spins 1, 2, 0 the three entries get 3 each. An index off the stack
// gives 0.
int CPanelData::GroupHalfTurns(int entry)
{
    if (entry < 0 || entry >= mNumTricks)
        return 0;
    int start = entry;
    while (start > 0 && mTrickStack[start - 1].mKind != 1)
        start--;
    int sum = 0;
    for (int j = start; j < mNumTricks; j++) {
        sum += mTrickStack[j].mSpin;
        if (mTrickStack[j].mKind == 1)
            break;
    }
    return sum;
}

// The half-turns to print before a name. The group's sum goes to its first entry alone, so the
// later tricks do not repeat it, and a first entry of kind 2 prints none.
int CPanelData::ShownHalfTurns(int entry)
{
    if (entry < 0 || entry >= mNumTricks)
        return 0;
    if (entry > 0 && mTrickStack[entry - 1].mKind != 1)
        return 0;
    if (mTrickStack[entry].mKind == 2)
        return 0;
    return GroupHalfTurns(entry);
}

// Points of the stack before the combo factor. An entry is paid with its whole group's spin, and
// the divisions cut fractions in this order: 100 points, one half-turn and a second use give 100 *
// 3 / 2 = 150, then 150 * 75 / 100 = 112. Another order of the steps would change scores.
int CPanelData::TotalTrickStore()
{
    int sum = 0;
    for (int i = 0; i < mNumTricks; i++) {
        const STrickEntry& e = mTrickStack[i];
        const int r = e.mDecays ? e.mRepeats : 1;
        ASSERT_HERE(r >= 0, "Trick nout found in TotalTrickStore, in History");
        // A first use is index 0 and pays in full; the fifth and later ones stay at the last
        // place, 10 percent.
        int index = r - 1;
        if (index < 0)
            index = 0;
        if (index > 4)
            index = 4;
        const int s = Panel_SpinFactor(GroupHalfTurns(i));
        sum += ((e.mPoints * (s + 2)) / 2) * kRepeatPercent[index] / 100;
    }
    // Applied to the whole sum: 112 becomes 168 after a clean landing and 84 after a sketchy one.
    // The flags have to be set before LandTricks asks for the total.
    if (mpPelko != nullptr && mpPelko->mCleanLanding)
        sum = sum * 150 / 100;
    if (mpPelko != nullptr && mpPelko->mSketchyLanding)
        sum = sum * 75 / 100;
    return sum;
}

int CPanelData::ComboTotal() { return TotalTrickStore() * Panel_ComboFactor(mNumTricks) / 2; }

// Writes the stack into mTrickText, breaking lines by measured width and ending in "+ ..." when
// the lines run out. The texts are cleared first, so DrawTrickText can find the last line in use
// by looking for a non-empty one. An empty stack leaves no text.
void CPanelData::BuildTrickString()
{
    std::memset(mTrickText, 0, sizeof mTrickText);
    const int mode = mPlayerNum;
    const int limit = (mode == 2 || mode == 3 || mode == 6 || mode == 7) ? 240 : 480;
    if (mNumTricks <= 0)
        return;
    CPelko* skater = mpPelko;
    STrickEntry& top = mTrickStack[mNumTricks - 1];
    // A top trick of kind 0 may still be turning, so its spin follows mHalfTurns before the
    // degrees are worked out.
    if (skater != nullptr && top.mKind == 0 && top.mSpin != skater->mHalfTurns)
        top.mSpin = skater->mHalfTurns;

    const auto name = [this](int i) { return mTrickStack[i].mpName != nullptr ? mTrickStack[i].mpName : ""; };
    const bool clean = skater != nullptr && skater->mCleanLanding;
    const bool sloppy = skater != nullptr && skater->mSketchyLanding;
    const int degrees0 = ShownHalfTurns(0) * 180;
    char* line = mTrickText[0];
    if (clean)
        degrees0 ? std::snprintf(line, kPanelLineBytes, "~PERFECT] %d %s", degrees0, name(0))
                 : std::snprintf(line, kPanelLineBytes, "~PERFECT] %s", name(0));
    else if (sloppy)
        degrees0 ? std::snprintf(line, kPanelLineBytes, "|SLOPPY] %d %s", degrees0, name(0))
                 : std::snprintf(line, kPanelLineBytes, "|SLOPPY] %s", name(0));
    else
        degrees0 ? std::snprintf(line, kPanelLineBytes, "%d %s", degrees0, name(0))
                 : std::snprintf(line, kPanelLineBytes, "%s", name(0));

    mTrickFont.mScale = GNumberOfPlayers >= 2 ? 2368 : 3008;
    int current = 0;
    for (int i = 1; i < mNumTricks; i++) {
        const int degrees = ShownHalfTurns(i) * 180;
        // Every line is cut at its 100 bytes: a name that does not fit is
        // reported and shortened, never written past the line.
        ASSERT_HERE(std::strlen(mTrickText[current]) + std::strlen(name(i)) < 96, "TEMP BUFFER TOO SMALL");
        // The lengths asked for are not needed: a line too long is cut.
        char candidate[kPanelLineBytes];
        // Built in a buffer of its own because snprintf must not read from the text it is writing,
        // and because the current line has to stay as it is if the longer one is too wide.
        int wanted =
            degrees ? std::snprintf(candidate, sizeof candidate, "%s + %d %s", mTrickText[current], degrees, name(i))
                    : std::snprintf(candidate, sizeof candidate, "%s + %s", mTrickText[current], name(i));
        if (mTrickFont.getWidth(candidate) > limit) {
            if (current + 1 >= kPanelTrickLines) {
                wanted = std::snprintf(candidate, sizeof candidate, "%s + ...", mTrickText[current]);
                std::memcpy(mTrickText[current], candidate, sizeof candidate);
                (void)wanted;
                return;
            }
            current += 1;
            degrees ? std::snprintf(mTrickText[current], kPanelLineBytes, "+ %d %s", degrees, name(i))
                    : std::snprintf(mTrickText[current], kPanelLineBytes, "+ %s", name(i));
        } else {
            std::memcpy(mTrickText[current], candidate, sizeof candidate);
        }
    }
}

// Starts the trick effect anew for the current stack and takes over from a bail effect still
// running from the combo before. With no trick stacked the text is left as it was.
void CPanelData::RefreshTrickText()
{
    mTrickTextActive = 1;
    mBailEffect.Disable();
    mTrickEffect.Start();
    mpCurrentEffect = &mTrickEffect;
    ASSERT_HERE(mNumTricks > 0, "Why wouldn't there be a trick here?");
    if (mNumTricks <= 0)
        return;
    BuildTrickString();
}

// Order matters: the total, the best combo and the trick gap search read the stack, so mNumTricks
// is cleared after them. The points go to mLandedTotal and not straight to the score;
// CountLandedTotal moves them on.
void CPanelData::LandTricks()
{
    mTrickTextActive = 0;
    CPelko* skater = mpPelko;
    if (mNumTricks > 0) {
        mTricksLanded = uint16_t(mTricksLanded + mNumTricks);
        mLastCombo = uint32_t(ComboTotal());
        mLandedTotal += mLastCombo;
        if (mLastCombo > mBestCombo) {
            mBestCombo = mLastCombo;
            mBestComboTricks = uint16_t(mNumTricks);
            std::memcpy(mBestComboText, mTrickText, sizeof mBestComboText);
        }
        const char* gapName = nullptr;
        // A negative value means that no gap is pending. Otherwise the goal of type 7 gives the
        // trick wanted, and the gap is achieved when Str_FindNoCase finds that trick in one of the
        // stacked names.
        const int gap = (skater != nullptr && gHooks.PendingTrickGap) ? gHooks.PendingTrickGap(skater, &gapName) : -1;
        if (gap >= 0) {
            int value = 0;
            const char* trick = nullptr;
            const int slot = gHooks.GoalSlotOfType ? gHooks.GoalSlotOfType(7, &value, &trick) : -1;
            ASSERT_HERE(slot >= 0, "Trick gap found %s, but no matching goal", gapName ? gapName : "");
            if (slot >= 0) {
                ASSERT_HERE(trick != nullptr, "NULL Trick name for trick gap");
                bool found = false;
                for (int i = 0; i < mNumTricks && trick != nullptr && !found; i++)
                    found = mTrickStack[i].mpName != nullptr && Str_FindNoCase(mTrickStack[i].mpName, trick) != nullptr;
                if (found && gHooks.TrickGapAchieved)
                    gHooks.TrickGapAchieved(gap);
            }
        }
        if (skater != nullptr && gHooks.ClearPendingTrickGap)
            gHooks.ClearPendingTrickGap(skater);
        mNumTricks = 0;
        // DrawLandedTotal counts the flash down but returns at once when the combo display is off.
        // A flash of 40 would then stand and hold the points back from the score, so it is 0 in
        // that case.
        mLandedFlash = ComboDisplayOn() ? 40 : 0;
        // In practice the score starts again from zero, so it comes to show the combo just landed
        // and not a sum.
        if (GGame == GAME_PRACTICE && mLastCombo > 0)
            mScore = 0;
    }
    if (skater != nullptr && gHooks.ReplayAddHighlight)
        gHooks.ReplayAddHighlight(skater, int(mLandedTotal));
}

void CPanelData::DropTricks()
{
    mNumBails = uint16_t(mNumBails + 1);
    CPelko* skater = mpPelko;
    // Has to come before mNumTricks is cleared, since ComboTotal reads the stack. The lost points
    // are passed as a negative value.
    if (skater != nullptr && gHooks.ReplayAddHighlight)
        gHooks.ReplayAddHighlight(skater, -ComboTotal());
    if (mTrickTextActive) {
        mTrickTextActive = 0;
        // A text still running is made to break off. mBailFlag tells DrawTrickText that
        // mBailEffect follows, and DrawLandedTotal to keep the last value up.
        if (!mTrickEffect.IsDone()) {
            mTrickEffect.Bail();
            mBailFlag = 1;
        }
    }
    if (GGame != GAME_PRACTICE && skater != nullptr)
        for (int i = 0; i < mNumTricks; i++)
            skater->RemoveFromHistory(mTrickStack[i].mpName, mTrickStack[i].mSwitch + 2 * mTrickStack[i].mSpin);
    mNumTricks = 0;
}

void CPanelData::SetPlayerNum(int num)
{
    ASSERT_HERE(num < 2, "player num out of bounds");
    mPlayerNum = uint16_t(num);
}

void CPanelData::StartFallingText()
{
    mMessage = 1 + Utils_Random(4);
    mMessageEffect.Start();
    mMessageEffect.SetBlood(0);
}

void CPanelData::ShowSteal()
{
    if (mpPelko != nullptr && mpPelko->mPadNumber == 1)
        Mess_New("red steals!", kRedSteal, 0, 0, 0);
    else
        Mess_New("blue steals!", kBlueSteal, 0, 0, 0);
}

void CPanelData::CountLandedTotal()
{
    if (GGame == GAME_HORSE || mLandedTotal == 0 || mLandedFlash != 0)
        return;
    if (GGame == GAME_GRAFFITI) {
        mLandedTotal = 0;
        return;
    }
    // The step shrinks with the remainder, so large totals do not take long. From 1130 it takes
    // 100 twice, down to 930, then 25 thirty-seven times, down to 5, and the last 5 at once.
    uint32_t step = mLandedTotal;
    if (mLandedTotal > 100000)
        step = 2500;
    else if (mLandedTotal > 10000)
        step = 1000;
    else if (mLandedTotal > 1000)
        step = 100;
    else if (mLandedTotal > 25)
        step = 25;
    mLandedTotal -= step;
    mScore += step;
    if (mScore > 0x70000000u)
        mScore = 0;
}

// Draws the text from the bottom up and moves the effects on. The last line in use stands at y,
// and the ones before it go above, each raised by the height of the line below plus 5. Nothing is
// drawn while mpCurrentEffect is null.
void CPanelData::DrawTrickText(int x, int y)
{
    if (mpCurrentEffect == nullptr)
        return;
    Font& font = mTrickFont;
    if (mpPelko != nullptr)
        TeamColour(font, mpPelko);
    font.mHAlign = 1;
    const bool known = mpCurrentEffect == &mTrickEffect || mpCurrentEffect == &mBailEffect;
    ASSERT_HERE(known, "Unrecognized text effect");
    if (!known)
        return;
    mpCurrentEffect->Bind(&font);
    int last = 0;
    for (int i = kPanelTrickLines - 1; i > 0; i--)
        if (mTrickText[i][0] != '\0') {
            last = i;
            break;
        }
    for (int i = last; i >= 1; i--) {
        font.print(x, y, mTrickText[i], 0);
        y -= font.getHeight(mTrickText[i]) + 5;
    }
    mBailEffect.FadeBlood();
    font.print(x, y, mTrickText[0], 0);
    mpCurrentEffect->Unbind(&font);
    // When the broken-off trick effect ends, the bail effect starts at the font's scale and
    // becomes current. When that ends too, the pointer goes to null and the text is gone until
    // RefreshTrickText.
    if (mpCurrentEffect == &mTrickEffect && mTrickEffect.IsDone()) {
        ASSERT_HERE(mBailFlag != 0, "Bail flag was not set");
        mBailEffect.Start();
        mBailEffect.SetScale(font.mScale);
        mBailFlag = 0;
        mpCurrentEffect = &mBailEffect;
    } else if (mpCurrentEffect == &mBailEffect && mBailEffect.IsDone()) {
        mpCurrentEffect = nullptr;
    }
}

// ---- The skater's calls ----

void Panel_StartCombo(CPelko* pelko)
{
    if (pelko == nullptr)
        return;
    // With 0 as the count shown, DrawLandedTotal refreshes the text at an early half-turn of the
    // new combo.
    pelko->mPanel.mShownHalfTurns = 0;
    if (gHooks.ClearPendingTrickGap)
        gHooks.ClearPendingTrickGap(pelko);
    if (gHooks.ReplayMarkHighlightStart)
        gHooks.ReplayMarkHighlightStart(pelko);
}

void Panel_LandCombo(CPelko* pelko)
{
    if (pelko != nullptr)
        pelko->mPanel.LandTricks();
}

void Panel_DropCombo(CPelko* pelko)
{
    if (pelko != nullptr)
        pelko->mPanel.DropTricks();
}

void Panel_TweakTrick(CPelko* pelko, int points)
{
    if (pelko == nullptr)
        return;
    CPanelData& panel = pelko->mPanel;
    ASSERT_HERE(panel.mNumTricks > 0, "Tweaking trick, but nothing on stack");
    if (panel.mNumTricks <= 0)
        return;
    // Changes a trick already stacked. BuildTrickString is called and not RefreshTrickText, so the
    // effect does not start over.
    panel.mTrickStack[panel.mNumTricks - 1].mPoints += points;
    panel.BuildTrickString();
}

void Panel_SetPlayerNum(int num, CPelko* pelko)
{
    ASSERT_HERE(num < 2, "player num out of bounds");
    // The number comes from the place in MechList, 0 for its head and 1 otherwise; num is just
    // range checked. The skater must be in the list before the call.
    if (pelko != nullptr)
        pelko->mPanel.mPlayerNum = static_cast<CBody*>(pelko) == MechList ? 0 : 1;
}

// The letters are kept on the first skater. An n outside 0 to 4 stores nothing but still reports
// whether the set is complete; with all five held a call returns 1 and asks for the goal award,
// also when it was asked for before.
int Panel_CollectLetter(int n)
{
    CPelko* first = FirstSkater();
    if (first == nullptr)
        return 0;
    if (n >= 0 && n <= 4) {
        first->mPanel.mLetters[n] = 1;
        gLetterCountdown = 40;
        gLetterX = 532;
    }
    for (uint8_t l : first->mPanel.mLetters)
        if (!l)
            return 0;
    if (gHooks.AwardGoalOfType)
        gHooks.AwardGoalOfType(2);
    return 1;
}

void Panel_CountGoalObject()
{
    if (GGame != GAME_CAREER)
        return;
    CPelko* first = FirstSkater();
    int target = 0;
    const char* text = nullptr;
    // The goal of type 6 gives target and text. With a target of 5 the first four objects show "1
    // OF 5" to "4 OF 5", and the fifth awards the goal and puts the count at 99.
    const int slot = gHooks.GoalSlotOfType ? gHooks.GoalSlotOfType(6, &target, &text) : -1;
    if (slot < 0 || first == nullptr)
        return;
    CPanelData& panel = first->mPanel;
    panel.mGoalObjects += 1;
    if (panel.mGoalObjects >= target) {
        panel.mGoalObjects = 99;
        if (gHooks.AwardGoalOfType)
            gHooks.AwardGoalOfType(6);
    } else {
        std::snprintf(gGoalText, sizeof gGoalText, "%d OF %d %s", panel.mGoalObjects, target, text ? text : "");
        Mess_New(gGoalText, kGoalMessage, 0, 0, 0);
    }
}

// ---- Level set-up ----

void Panel_Init()
{
    if (GAutoTest && gHooks.ShowInfo)
        gHooks.ShowInfo();
    gDebugFont = Spool_FindSequencerAnim("Font");
    DEBUG_printf("Panel_Init()\n");
    FontManager::LoadFont(kTimeFont);
    FontManager::LoadFont(kScoreFont);
    FontManager::LoadFont(kTricksFont);
    Mess_LoadFont(kMessageFont, 2, 2);
    MakeSprite(gSwitchSprite, "r7switch.bmp");
    MakeSprite(gNollieSprite, "r7icon8.bmp");
    MakeSprite(gNollieSwitchSprite, "r7icon9.bmp");
    MakeSprite(gHighSprite, "r7icon10.bmp");
    TextEffect_LoadBloodSprite();
    gLetterCountdown = 0;
    gLetterX = 532;
    gLastValue = 0;
    gNextBeep = 600;
    // Set last, because the CPanelData constructor copies the fonts when this is true, and they
    // have to be loaded by then.
    gReady = true;
}

void Panel_Uninit()
{
    DEBUG_printf("Panel_Uninit()\n");
    gReady = false;
    FontManager::UnloadFont(kTimeFont);
    FontManager::UnloadFont(kScoreFont);
    FontManager::UnloadFont(kTricksFont);
    Mess_SetCurrentFont(kMessageFont);
    Mess_UnloadFont();
    FreeSprite(gSwitchSprite);
    FreeSprite(gNollieSprite);
    FreeSprite(gNollieSwitchSprite);
    FreeSprite(gHighSprite);
    TextEffect_FreeBloodSprite();
}

void Panel_Update()
{
    if (!DebugReadout)
        return;
    CPelko* first = FirstSkater();
    if (first != nullptr) {
        // Positions are fixed point with 12 fraction bits and are printed in whole units.
        Font_PrintNumber(23, 205, first->mPos.vx >> 12, 128, 128, 128, false);
        Font_PrintNumber(90, 205, first->mPos.vy >> 12, 128, 128, 128, false);
        Font_PrintNumber(152, 205, first->mPos.vz >> 12, 128, 128, 128, false);
    }
    Font_PrintNumber(49, 217, Mem_GetFree(1) / 1024, 128, 128, 128, false);
    Font_Print(124, 215, __DATE__, 128, 128, 128, false);
    Font_Print(124, 222, __TIME__, 128, 128, 128, false);
    if (LowMemory) {
        static char low[32];
        std::snprintf(low, sizeof low, "low mem %d", Mem_GetFree(1) / 1024);
        Font_Print(307, 190, low, 128, 128, 128, false);
    }
}

// Effects are updated before they are drawn. DrawLandedTotal comes before DrawTrickText and
// DrawScore, since it may rebuild the trick text and ticks the flash that the score counting waits
// for. A second call in one frame would run the countdowns and the score at double speed.
void Panel_Display()
{
    DrawReplayHint();
    if (gHooks.TagStartSequence)
        gHooks.TagStartSequence();
    for (CBody* body = MechList; body != nullptr; body = static_cast<CBody*>(body->mNextItem)) {
        auto* skater = static_cast<CPelko*>(body);
        CPanelData& panel = skater->mPanel;
        panel.mBailEffect.Update();
        panel.mTrickEffect.Update();
        DrawMessage(skater, 256, 90);
        DrawLetters();
        if (GPaused.load() != 0) {
            // The letters were drawn just above, so holding the countdown at 30 keeps them up for
            // the whole pause and 30 passes beyond it, 20 in place and 10 sliding out. The return
            // skips score, timer and the remaining skaters.
            gLetterCountdown = 30;
            return;
        }
        ASSERT_HERE(panel.mPlayerNum <= 1, "bad mPlayerNum");
        const int mode = panel.mPlayerNum;
        if (mode == 8 || mode == 9) {
            ASSERT_HERE(false, "Obsolete viewport mode");
            continue;
        }
        if (mode > 1)
            continue; // split views are not laid out
        if (gHooks.TrickTipsDisplay)
            gHooks.TrickTipsDisplay();
        DrawStanceIcon(skater, 430, 30);
        DrawHeightIcon(skater, 200, 80);
        DrawLandedTotal(skater, 256, 224);
        if (TextsDrawn() && ComboDisplayOn())
            panel.DrawTrickText(256, 205);
        if (NETGAME_IsRemoteSkater(skater))
            DrawScore(skater, 358, 45);
        else
            DrawScore(skater, 25, 45);
        DrawTimer(skater, 256, 48);
    }
}

// ---- 2D routines ----

LINE_F2* Panel_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    auto* p = TakePrim<LINE_F2>();
    if (p == nullptr)
        return nullptr;
    // The top byte is the line command and the colour fills the lower three. The mask keeps a top
    // byte in colour from changing the command.
    Prim_SetCommandWord(p, 0x40000000u | (colour & 0x00FFFFFFu));
    p->x0 = Draw_ScaleX(x0), p->y0 = Draw_ScaleY(y0);
    p->x1 = Draw_ScaleX(x1), p->y1 = Draw_ScaleY(y1);
    p->depth = -1.0f;
    LinkAt(p, 0);
    return p;
}

POLY_F4* Panel_DrawFlatRect(int x, int y, int w, int h, int r, int g, int b, int otIndex)
{
    auto* p = TakePrim<POLY_F4>();
    if (p == nullptr)
        return nullptr;
    setPolyF4(p);
    setRGB0(p, uint8_t(r), uint8_t(g), uint8_t(b));
    PlaceRect(p, x, y, w, h, otIndex);
    return p;
}

POLY_G4* Panel_DrawGouraudRect(int x, int y, int w, int h, int rightR, int rightG, int rightB, int leftR, int leftG,
                               int leftB, int otIndex)
{
    auto* p = TakePrim<POLY_G4>();
    if (p == nullptr)
        return nullptr;
    setPolyG4(p);
    setRGB0(p, uint8_t(leftR), uint8_t(leftG), uint8_t(leftB));
    // Corners 1 and 3 are the right edge, 0 and 2 the left, so the shade runs across the width.
    // The right side's colour comes first in the arguments.
    p->r1 = uint8_t(rightR), p->g1 = uint8_t(rightG), p->b1 = uint8_t(rightB);
    p->r2 = uint8_t(leftR), p->g2 = uint8_t(leftG), p->b2 = uint8_t(leftB);
    p->r3 = uint8_t(rightR), p->g3 = uint8_t(rightG), p->b3 = uint8_t(rightB);
    PlaceRect(p, x, y, w, h, otIndex);
    return p;
}

// The quad is neither placed nor linked: the caller has to set its corners, for instance with
// Panel_PlaceSpritePoly, and add it to the ordering table. A frame without a texture still gives a
// quad.
POLY_FT4* Panel_AllocSpritePoly(const SSpriteFrame* frame)
{
    ASSERT_HERE(frame != nullptr, "NULL pFrame");
    if (frame == nullptr)
        return nullptr;
    auto* p = TakePrim<POLY_FT4>();
    if (p == nullptr)
        return nullptr;
    setPolyFT4(p);
    setRGB0(p, 128, 128, 128);
    if (Texture* t = Texture_FromRef(frame->texture)) {
        Prim_SetTextureCorners(p, *t);
        Prim_SetTexture(p, t);
    }
    p->depth = -1.0f;
    return p;
}

void Panel_PlaceSpritePoly(int x, int y, POLY_FT4* quad, const SSpriteFrame* frame)
{
    ASSERT_HERE(frame != nullptr, "NULL pFrame");
    ASSERT_HERE(quad != nullptr, "NULL pPol");
    if (frame == nullptr || quad == nullptr)
        return;
    // Horizontal frame values are stretched from a width of 320 to one of 512, so 20 becomes 32.
    // Vertical ones are taken as they are.
    const int x0 = x + frame->xOffset * 512 / 320, y0 = y + frame->yOffset;
    const int w = frame->width * 512 / 320, h = frame->height;
    quad->x0 = int16_t(x0), quad->y0 = int16_t(y0);
    quad->x1 = int16_t(x0 + w), quad->y1 = int16_t(y0);
    quad->x2 = int16_t(x0), quad->y2 = int16_t(y0 + h);
    quad->x3 = int16_t(x0 + w), quad->y3 = int16_t(y0 + h);
}

void Panel_DrawVerticalGauge(int value, int range, int half, int x, int y, uint32_t frame, uint32_t mark)
{
    // The mark moves in proportion from the middle: value 50 of range 100 with half 40 puts it 20
    // below y, a negative value above it. Values beyond the range are not clamped, and range 0
    // gives the middle instead of a division by zero.
    const int m = range != 0 ? y + value * half / range : y;
    Panel_DrawLine(x, m, x + 6, m, mark);
    // An eighth of each colour part: 0x808080 gives 0x101010. The mask drops the bits that the
    // shift pushes from one part into the next.
    const uint32_t shadow = (frame >> 3) & 0x1F1F1F;
    for (int s = 0; s <= 1; s++) {
        const uint32_t c = s == 0 ? frame : shadow;
        const int tick = s == 0 ? 6 : 7;
        Panel_DrawLine(x + s, y - half + s, x + s, y + half + s, c);
        Panel_DrawLine(x + s, y - half + s, x + tick, y - half + s, c);
        Panel_DrawLine(x + s, y + s, x + tick, y + s, c);
        Panel_DrawLine(x + s, y + half + s, x + tick, y + half + s, c);
    }
}

void Panel_GetViewportOffset(int mode, short* dx, short* dy)
{
    ASSERT_HERE(dx != nullptr, "null pointer to offset x");
    ASSERT_HERE(dy != nullptr, "null pointer to offset y");
    short x = 0, y = 0;
    switch (mode) {
    case 0:
    case 1: break;
    case 2: x = 128; break;
    case 3: x = -128; break;
    case 4: y = short(SCREENHEIGHT / 2 - 60); break;
    case 5: y = -60; break;
    case 6: x = 128, y = short(SCREENHEIGHT / 2 - 60); break;
    case 7: x = -128, y = -60; break;
    default:
        // The callers draw at what they get: a mode that names no viewport
        // gives no offset rather than whatever they held.
        ASSERT_HERE(false, "Invalid viewport");
        break;
    }
    if (dx != nullptr)
        *dx = x;
    if (dy != nullptr)
        *dy = y;
}

// Copies the hooks, so the caller's struct need not live on. Entries may be null, as the panel
// tests them before a call.
void Panel_SetGameHooks(const SPanelGameHooks& hooks) { gHooks = hooks; }

void Panel_ResetForTest()
{
    gHooks = {};
    gReady = false;
    // The sprites' memory lies in the game heap and goes with it.
    gSwitchSprite = gNollieSprite = gNollieSwitchSprite = gHighSprite = nullptr;
    BloodSprite = nullptr;
    gDebugFont = nullptr;
    gLetterCountdown = 0;
    gLetterX = 532;
    gLastValue = 0;
    gNextBeep = 600;
    DebugReadout = 0;
}
