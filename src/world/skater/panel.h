// The skater's score panel: the trick stack of the open combo and what it is
// worth, the run's totals, the pick-up letters and the falling messages. The
// game draws it (game/hud.h); the skater's combo calls are the only way tricks
// reach it, and what the game acts on goes out as world events (world/events.h).
#pragma once

#include <cstdint>

#include "render/font.h"
#include "render/textfx.h"

class CPelko;

// One trick of the open combo.
struct STrickEntry {
    const char* mpName; // not owned
    int32_t mPoints;    // base points, positive
    int32_t mSpin;      // half turns credited
    int32_t mKind;      // 0 air, 1 ends a spin group, 2 no spin of its own
    int32_t mDecays;    // 1 when repeating it lowers its value
    int32_t mRepeats;   // the history's count when it was stacked
    int32_t mSwitch;    // 1 when done riding switch
};

constexpr int kMaxPanelTricks = 20;
constexpr int kPanelTrickLines = 5;
constexpr int kPanelLineBytes = 100;

// One skater's panel, held by value in the skater.
class CPanelData {
public:
    explicit CPanelData(CPelko* pelko = nullptr);
    ~CPanelData();
    CPanelData(const CPanelData&) = delete;
    CPanelData& operator=(const CPanelData&) = delete;

    CPelko* mpPelko;
    uint32_t mScore; // the run's score as shown
    uint16_t mPlayerNum;
    uint16_t mTricksLanded;
    uint16_t mNumBails;
    uint16_t mBestComboTricks;
    uint32_t mBestCombo;
    char mBestComboText[kPanelTrickLines][kPanelLineBytes];
    uint32_t mLandedTotal; // landed points not yet counted into mScore
    uint32_t mLastCombo;   // value of the combo landed last
    int32_t mTrickTextActive;
    int32_t mBailFlag;
    int32_t mMessage; // falling message 0 none, 1..4
    Font mTimeFont, mTrickFont, mScoreFont;
    FallingTextEffect mBailEffect;
    TrickTextEffect mTrickEffect;
    TextEffect* mpCurrentEffect; // the effect the trick line is drawn with; null hides it
    FallingTextEffect mMessageEffect;
    STrickEntry mTrickStack[kMaxPanelTricks];
    int32_t mNumTricks;
    char mTrickText[kPanelTrickLines][kPanelLineBytes];
    int32_t mShownHalfTurns;
    uint8_t mLetters[5];
    int32_t mGoalObjects;
    int32_t mLandedFlash; // frames the landed total shows before it counts
    int32_t mGap;         // the last stacked trick's gap; kept for nobody

    // Stacks a trick of the open combo; gap is a gap-table index or -1.
    void AddTrick(const char* name, int points, int kind, int decays, int gap);
    void BuildTrickString();
    void RefreshTrickText();
    // The combo's value before and with its multiplier.
    int TotalTrickStore();
    int ComboTotal();
    int GroupHalfTurns(int entry);
    int ShownHalfTurns(int entry);
    void LandTricks();
    void DropTricks();
    void SetPlayerNum(int num);
    // A falling message picked at random.
    void StartFallingText();
    // The graffiti steal message.
    void ShowSteal();
    // One frame of the landed total counting into the score.
    void CountLandedTotal();
    void DrawTrickText(int x, int y);
};

// Factors of the combo's value: spin by a group's half turns (in halves, less
// 2), the combo multiplier in halves by the number of tricks.
int Panel_SpinFactor(int halfTurns);
int Panel_ComboFactor(int tricks);
// The texts of the combo multiplier (" x14.5"; empty up to x1) and of the
// score ("Yowza!" from 10,000,000); out holds at least 16 bytes.
void Panel_MultiplierText(int halves, char* out);
void Panel_ScoreText(uint32_t score, char* out);

// The skater's combo calls reach the panel through these.
void Panel_StartCombo(CPelko* pelko);
void Panel_LandCombo(CPelko* pelko);
void Panel_DropCombo(CPelko* pelko);
void Panel_TweakTrick(CPelko* pelko, int points);
void Panel_SetPlayerNum(int num, CPelko* pelko);
// Power-ups: letter n (0..4) of the first skater; 1 when the set is complete.
int Panel_CollectLetter(int n);

// The panel's fonts are loaded (the game's Panel_Init): skaters made from now
// on copy them; made before, they keep empty fonts that print nothing.
void Panel_FontsLoaded(bool loaded);
// GRAFFITI's team colour of the skater's player, else grey.
void Panel_SetTeamColour(Font& font, const CPelko* skater);
// The skater rides switch: its flipped animation against its natural stance.
bool Panel_RidingSwitch(const CPelko* skater);

// Tests: no fonts loaded.
void Panel_ResetForTest();
