/*
 * Keeps the score side of a skater's combo: tricks are stacked with the half turns and repeat
 * count they earned, laid out as text, and valued when the combo lands. Panel_StartCombo opens a
 * combo, AddTrick and Panel_TweakTrick fill it, and Panel_LandCombo or Panel_DropCombo empties the
 * stack. A landed value waits in mLandedTotal until CountLandedTotal moves it into mScore step by
 * step. Stacking also writes the skater's trick history, which a dropped combo has to give back.
 * Landings, trick gaps and letters leave as world events for other code to act on.
 */
#include "world/skater/panel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/utils.h"
#include "platform/reset.h"
#include "render/font.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/events.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"

namespace {

struct State {
    // Panel_Init has loaded the fonts; a skater made before (tests, tools)
    // keeps empty fonts that print nothing.
    bool fontsLoaded = false;
};
State gState;

constexpr const char* kTimeFont = "time.fnt";
constexpr const char* kScoreFont = "score.fnt";
constexpr const char* kTricksFont = "r7tricks.fnt";

// Indexed by the repeat count less 1 and clamped at the end, so the fifth use of a decaying trick
// and every later one earn 10 percent.
constexpr int kRepeatPercent[5] = {100, 75, 50, 25, 10};

// Steals: the thief's team colour, growing in and flashing.
const SMessageProg kBlueSteal[] = {
    {10, 0, 0, 64, 320, 80, 80, 128, 80, 80, 128, 2, 2, 256, 140, 256, 140, 0, 0, 1},
    {60, 0, 0, 320, 320, 80, 80, 128, 80, 80, 128, 2, 2, 256, 140, 256, 140, 4, 0, 0},
};
const SMessageProg kRedSteal[] = {
    {10, 0, 0, 64, 320, 128, 80, 80, 128, 80, 80, 2, 2, 256, 140, 256, 140, 0, 0, 1},
    {60, 0, 0, 320, 320, 128, 80, 80, 128, 80, 80, 2, 2, 256, 140, 256, 140, 4, 0, 0},
};

// The skater's half-turn count brought up to date with the spin angle.
int CurrentHalfTurns(CPelko* skater)
{
    // The fresh count is stored on the skater because AddTrick reads mHalfTurns right after this
    // call.
    skater->mHalfTurns = skater->CountHalfTurns();
    return skater->mHalfTurns;
}

} // namespace

void Panel_SetTeamColour(Font& font, const CPelko* skater)
{
    if (GGame == GAME_GRAFFITI && skater->mPadNumber == 1)
        font.setRGB(128, 80, 80);
    else if (GGame == GAME_GRAFFITI)
        font.setRGB(80, 80, 128);
    else
        font.setRGB(128, 128, 128);
}

bool Panel_RidingSwitch(const CPelko* skater)
{
    // A skater with stance 0 rides switch while its animation is not flipped, one with a nonzero
    // stance while it is. CPelko::GetStat applies the same test for its penalty, so the two must
    // change together.
    const bool flipped = (skater->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0;
    SPelkoSkaterInfo row{};
    WorldServices().skaterInfo(skater->mSkater, &row);
    return flipped == (row.Stance != 0);
}

void Panel_FontsLoaded(bool loaded) { gState.fontsLoaded = loaded; }

// ---- CPanelData ----

CPanelData::CPanelData(CPelko* pelko)
    : mpPelko(pelko), mScore(0), mPlayerNum(0), mTricksLanded(0), mNumBails(0), mBestComboTricks(0),
      mBestCombo(0), mBestComboText{}, mLandedTotal(0), mLastCombo(0), mTrickTextActive(0), mBailFlag(0), mMessage(0),
      mpCurrentEffect(nullptr), mTrickStack{}, mNumTricks(0), mTrickText{}, mShownHalfTurns(0), mLetters{},
      mGoalObjects(0), mLandedFlash(0), mGap(-1)
{
    DEBUG_printf("CPanelData::CPanelData() called\n");
    // Returning here leaves the three fonts as their default constructors made them, without
    // colour, scale or alignment.
    if (!gState.fontsLoaded)
        return;
    const int players = GNumberOfPlayers >= 2 ? 2 : 1;
    // A font the manager does not find leaves the default one in place; the settings below are
    // applied either way.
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
    // With two players the trick line is set tighter and its shadow drawn closer.
    mTrickFont.mSpacing = players == 2 ? 2 : 3;
    mTrickFont.mDropShadow = 1;
    mTrickFont.mShadowDX = mTrickFont.mShadowDY = players == 2 ? 1 : 2;
}

CPanelData::~CPanelData()
{
    // The font copies share their glyphs with the managed fonts: nothing to free.
    mpCurrentEffect = nullptr;
}

// The factor is in halves beyond the basic two, and TotalTrickStore multiplies by (factor + 2) /
// 2. No spin gives x1, one half turn x1.5, two x2, three x3 and five x9.
int Panel_SpinFactor(int halfTurns)
{
    static constexpr int kSmall[6] = {0, 1, 2, 4, 8, 16};
    if (halfTurns < 0)
        return 0;
    // Both branches give 16 at five half turns, so the curve has no jump; six half turns give 20,
    // which is x11.
    return halfTurns <= 5 ? kSmall[halfTurns] : 4 * halfTurns - 4;
}

// Each of the first 14 tricks adds a whole multiplier, each later one a half: 14 tricks give 28
// halves (x14), 15 give 29 (x14.5).
int Panel_ComboFactor(int tricks)
{
    if (tricks < 0)
        return 0;
    return tricks <= 14 ? 2 * tricks : tricks + 14;
}

void Panel_MultiplierText(int halves, char* out)
{
    out[0] = '\0';
    // Two halves are x1, which is left unprinted; the caller gets an empty string.
    if (halves <= 2)
        return;
    if (halves & 1)
        std::snprintf(out, 16, " x%d.5", halves / 2);
    else
        std::snprintf(out, 16, " x%d", halves / 2);
}

void Panel_ScoreText(uint32_t score, char* out)
{
    // Below this limit a score has at most seven digits, which fits the 16 bytes the caller
    // provides.
    if (score >= 10000000u)
        std::snprintf(out, 16, "Yowza!");
    else
        std::snprintf(out, 16, "%ld", long(score));
}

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
        mLandedFlash = 0;
    }
    STrickEntry& e = mTrickStack[mNumTricks];
    e.mpName = name;
    e.mPoints = points;
    e.mSpin = 0;
    CPelko* skater = mpPelko;
    if (skater != nullptr) {
        // Turns made since an air trick belong to that trick, not to the one now being stacked.
        // They are credited to the previous entry and the counter starts again at zero, so the new
        // entry keeps a spin of 0.
        if (mNumTricks > 0 && mTrickStack[mNumTricks - 1].mKind == 0) {
            mTrickStack[mNumTricks - 1].mSpin = skater->CountHalfTurns();
            skater->mHalfTurns = 0;
        } else if (kind != 2) {
            // A trick that ends a spin group takes the turns as they stand now, so the count is
            // refreshed first; an air trick takes the stored count.
            if (kind == 1)
                CurrentHalfTurns(skater);
            e.mSpin = skater->mHalfTurns;
        }
        e.mSwitch = Panel_RidingSwitch(skater) ? 1 : 0;
        // The returned count includes this use, so a first use stores 1 and is worth its full
        // value.
        e.mRepeats = skater->AddToHistory(name, e.mSwitch + 2 * e.mSpin);
    } else {
        // Without a skater there is neither stance nor history, so the trick counts as a regular
        // first use.
        e.mSwitch = 0;
        e.mRepeats = 1;
    }
    e.mKind = kind;
    e.mDecays = decays;
    mGap = gap;
    if (mNumTricks < kMaxPanelTricks - 1)
        mNumTricks += 1;
    RefreshTrickText();
}

// A group runs from just after the previous entry of kind 1 through the next entry of kind 1, or
// to the top of the stack. With kinds 0, 0, 1, 0 and spins 1, 2, 1, 2, entries 0 to 2 answer 4 and
// entry 3 answers 2, so each trick of a group is valued with the spin of the whole group.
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

// Only the first entry of a group answers its spin, so the text names the degrees once per group.
// A group that opens with kind 2 shows none, though its tricks are still valued with the spin.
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

int CPanelData::TotalTrickStore()
{
    int sum = 0;
    for (int i = 0; i < mNumTricks; i++) {
        const STrickEntry& e = mTrickStack[i];
        // A trick that does not decay is treated as a first use however often it was done.
        const int r = e.mDecays ? e.mRepeats : 1;
        ASSERT_HERE(r >= 0, "Trick nout found in TotalTrickStore, in History");
        int index = r - 1;
        if (index < 0)
            index = 0;
        if (index > 4)
            index = 4;
        const int s = Panel_SpinFactor(GroupHalfTurns(i));
        // Spin is applied before the repeat percentage, with integer division at each step. For
        // 200 points, two half turns and a second use this is 200 * 4 / 2 = 400, then 75 percent,
        // so 300.
        sum += ((e.mPoints * (s + 2)) / 2) * kRepeatPercent[index] / 100;
    }
    // The landing flags change the whole sum, not single tricks, and one after the other if both
    // are set.
    if (mpPelko != nullptr && mpPelko->mCleanLanding)
        sum = sum * 150 / 100;
    if (mpPelko != nullptr && mpPelko->mSketchyLanding)
        sum = sum * 75 / 100;
    return sum;
}

// The factor is in halves, hence the division: a store of 300 from three tricks is 300 * 6 / 2 =
// 900.
int CPanelData::ComboTotal() { return TotalTrickStore() * Panel_ComboFactor(mNumTricks) / 2; }

void CPanelData::BuildTrickString()
{
    // Unused lines have to be empty, because DrawTrickText finds the last line by its first byte.
    std::memset(mTrickText, 0, sizeof mTrickText);
    const int mode = mPlayerNum;
    const int limit = (mode == 2 || mode == 3 || mode == 6 || mode == 7) ? 240 : 480;
    if (mNumTricks <= 0)
        return;
    CPelko* skater = mpPelko;
    STrickEntry& top = mTrickStack[mNumTricks - 1];
    // Building the text also changes the stack: an air trick on top takes the skater's current
    // half turns, and a later ComboTotal values it with them.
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

    // The scale is set before the loop, which measures the lines with this same font.
    mTrickFont.mScale = GNumberOfPlayers >= 2 ? 2368 : 3008;
    int current = 0;
    for (int i = 1; i < mNumTricks; i++) {
        const int degrees = ShownHalfTurns(i) * 180;
        // Every line is cut at its 100 bytes: a name that does not fit is
        // reported and shortened, never written past the line.
        ASSERT_HERE(std::strlen(mTrickText[current]) + std::strlen(name(i)) < 96, "TEMP BUFFER TOO SMALL");
        // The lengths asked for are not needed: a line too long is cut.
        char candidate[kPanelLineBytes];
        int wanted =
            degrees ? std::snprintf(candidate, sizeof candidate, "%s + %d %s", mTrickText[current], degrees, name(i))
                    : std::snprintf(candidate, sizeof candidate, "%s + %s", mTrickText[current], name(i));
        // The trick is first tried at the end of the current line; if that is too wide it opens
        // the next line with a leading plus sign.
        if (mTrickFont.getWidth(candidate) > limit) {
            // With all five lines in use the last one ends in dots. The tricks left out stay on
            // the stack and still count for the value.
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

void CPanelData::RefreshTrickText()
{
    mTrickTextActive = 1;
    // A falling text from an earlier bail is cut off here, since the new combo uses the same lines
    // of text.
    mBailEffect.Disable();
    mTrickEffect.Start();
    mpCurrentEffect = &mTrickEffect;
    ASSERT_HERE(mNumTricks > 0, "Why wouldn't there be a trick here?");
    if (mNumTricks <= 0)
        return;
    BuildTrickString();
}

void CPanelData::LandTricks()
{
    mTrickTextActive = 0;
    CPelko* skater = mpPelko;
    // The crowd, the career and the replays read the landing from the event.
    SWorldEvent landed;
    landed.type = EVENT_COMBO_LANDED;
    landed.skater = skater;
    if (mNumTricks > 0) {
        mTricksLanded = uint16_t(mTricksLanded + mNumTricks);
        // The value, the gap search and the event's trick list all read the stack, so they have to
        // come before mNumTricks is set to 0.
        mLastCombo = uint32_t(ComboTotal());
        mLandedTotal += mLastCombo;
        // A tie keeps the earlier combo and its text.
        if (mLastCombo > mBestCombo) {
            mBestCombo = mLastCombo;
            mBestComboTricks = uint16_t(mNumTricks);
            std::memcpy(mBestComboText, mTrickText, sizeof mBestComboText);
        }
        // The gap crossed during the combo is only reported if one of the stacked names matches
        // the trick asked for by the goal; -1 means no gap is waiting.
        const int gap = skater != nullptr ? skater->mPendingTrickGap : -1;
        if (gap >= 0) {
            STrigGap g{};
            WorldServices().gapRecord(gap, &g);
            int value = 0;
            const char* trick = nullptr;
            const int slot = WorldServices().goalSlotOfType(7, &value, &trick);
            ASSERT_HERE(slot >= 0, "Trick gap found %s, but no matching goal", g.name ? g.name : "");
            if (slot >= 0) {
                ASSERT_HERE(trick != nullptr, "NULL Trick name for trick gap");
                bool found = false;
                for (int i = 0; i < mNumTricks && trick != nullptr && !found; i++)
                    found = mTrickStack[i].mpName != nullptr && Str_FindNoCase(mTrickStack[i].mpName, trick) != nullptr;
                if (found) {
                    SWorldEvent e;
                    e.type = EVENT_TRICK_GAP;
                    e.skater = skater;
                    e.gap = gap;
                    Events_Post(e);
                }
            }
        }
        if (skater != nullptr)
            skater->mPendingTrickGap = -1;
        // The event carries at most kMaxEventTricks names, as pointers and not as copies, while
        // mTricksLanded has counted the full stack.
        landed.numTricks = mNumTricks < kMaxEventTricks ? mNumTricks : kMaxEventTricks;
        for (int i = 0; i < landed.numTricks; i++)
            landed.tricks[i] = mTrickStack[i].mpName;
        landed.value = int(mLastCombo);
        mNumTricks = 0;
        // While this is nonzero CountLandedTotal does nothing, so the landed total stays on show
        // before it runs into the score.
        mLandedFlash = WorldServices().comboDisplayOn() ? 40 : 0;
        // In practice the score starts again from zero at each scoring landing, and the new total
        // then counts into it.
        if (GGame == GAME_PRACTICE && mLastCombo > 0)
            mScore = 0;
    }
    // The event is posted for an empty stack too; landed then holds whatever total is still
    // waiting to be counted.
    landed.landed = int(mLandedTotal);
    Events_Post(landed);
}

void CPanelData::DropTricks()
{
    mNumBails = uint16_t(mNumBails + 1);
    CPelko* skater = mpPelko;
    if (mTrickTextActive) {
        mTrickTextActive = 0;
        // A trick text still running is told to bail, and the flag lets DrawTrickText go over to
        // the falling effect once the trick effect is done.
        if (!mTrickEffect.IsDone()) {
            mTrickEffect.Bail();
            mBailFlag = 1;
        }
    }
    // A dropped trick must not lower the value of the next attempt. The spin may have changed
    // since stacking, but History_Hash uses only the lowest bit of this number, the switch flag,
    // so the entry is still found.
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
    // Shifted by one because 0 means that no message is falling.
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
    // Graffiti throws the landed points away here, so they never reach mScore by this path.
    if (GGame == GAME_GRAFFITI) {
        mLandedTotal = 0;
        return;
    }
    // The step shrinks with what is left, and a rest of 25 or less goes at once, so the unsigned
    // total cannot pass below zero. From 1130 it goes to 1030 and 930, then by 25 down to 5, then
    // to 0.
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

void CPanelData::DrawTrickText(int x, int y)
{
    if (mpCurrentEffect == nullptr)
        return;
    Font& font = mTrickFont;
    if (mpPelko != nullptr)
        Panel_SetTeamColour(font, mpPelko);
    font.mHAlign = 1;
    const bool known = mpCurrentEffect == &mTrickEffect || mpCurrentEffect == &mBailEffect;
    ASSERT_HERE(known, "Unrecognized text effect");
    if (!known)
        return;
    // The effect is tied to the font only while these lines print; Unbind below has to follow on
    // the same effect before mpCurrentEffect changes.
    mpCurrentEffect->Bind(&font);
    int last = 0;
    for (int i = kPanelTrickLines - 1; i > 0; i--)
        if (mTrickText[i][0] != '\0') {
            last = i;
            break;
        }
    // The last line stands on y and each earlier one is placed above it, so the text grows upward
    // and the first line ends on top.
    for (int i = last; i >= 1; i--) {
        font.print(x, y, mTrickText[i], 0);
        y -= font.getHeight(mTrickText[i]) + 5;
    }
    mBailEffect.FadeBlood();
    font.print(x, y, mTrickText[0], 0);
    mpCurrentEffect->Unbind(&font);
    // The trick effect hands over to the falling one, and when that is done the null pointer hides
    // the text until the next trick is stacked.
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
    pelko->mPanel.mShownHalfTurns = 0;
    // A gap left over from an earlier combo must not count for this one.
    pelko->mPendingTrickGap = -1;
    SWorldEvent e;
    e.type = EVENT_COMBO_STARTED;
    e.skater = pelko;
    Events_Post(e);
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
    // Only the base points of the top trick grow; its repeat count and the running effect stay as
    // they are, unlike with a new AddTrick.
    panel.mTrickStack[panel.mNumTricks - 1].mPoints += points;
    panel.BuildTrickString();
}

void Panel_SetPlayerNum(int num, CPelko* pelko)
{
    ASSERT_HERE(num < 2, "player num out of bounds");
    if (pelko != nullptr)
        pelko->mPanel.mPlayerNum = static_cast<CBody*>(pelko) == MechList ? 0 : 1;
}

int Panel_CollectLetter(int n)
{
    CPelko* first = static_cast<CPelko*>(MechList);
    if (first == nullptr)
        return 0;
    // A number outside the five letters marks nothing, but the event below is still posted with
    // the state of the set.
    if (n >= 0 && n <= 4)
        first->mPanel.mLetters[n] = 1;
    bool complete = true;
    for (uint8_t l : first->mPanel.mLetters)
        complete = complete && l != 0;
    // The panel shows the letter, the career awards a whole word.
    SWorldEvent e;
    e.type = EVENT_LETTER;
    e.skater = first;
    e.letter = n;
    e.complete = complete;
    Events_Post(e);
    return complete ? 1 : 0;
}

void Panel_ResetForTest() { gState = {}; }
CORVEL_RESET("panel", 510, Panel_ResetForTest)
