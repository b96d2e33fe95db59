// The skater's score panel: only what the script objects use so far.
#pragma once
#include <cstdint>

// Career games: one more object for the level's goal of type 6.
void Panel_CountGoalObject();

class CPelko;

// One trick of the open combo.
struct STrickEntry {
    const char* mpName;
    int32_t mPoints;
    int32_t mSpin;
    int32_t mKind; // 0 air, 1 ends a spin group, 2 no spin of its own
    int32_t mDecays;
    int32_t mRepeats;
    int32_t mSwitch;
};

constexpr int kMaxPanelTricks = 20;

// One skater's panel, held by value in the skater.
class CPanelData {
public:
    int32_t mScore;       // the run's score
    int32_t mLandedTotal; // landed points not yet counted into mScore
    uint32_t mLastCombo;  // value of the combo landed last
    STrickEntry mTrickStack[kMaxPanelTricks];
    int32_t mNumTricks;

    // Stacks a trick of the open combo; gap is a gap-table index or -1.
    void AddTrick(const char* name, int points, int kind, int decays, int gap);
    void BuildTrickString();
    // The open combo's value with its multiplier.
    int ComboTotal();
    void LandTricks();
    void DropTricks();
    // The falling-text effect of a skater put back at a restart point.
    void StartFallingText();
};

// Sets the panel up for a level: its fonts and sprites.
void Panel_Init();
// The skater's combo calls reach the panel through these.
void Panel_StartCombo(CPelko* pelko);
void Panel_LandCombo(CPelko* pelko);
void Panel_DropCombo(CPelko* pelko);
void Panel_TweakTrick(CPelko* pelko, int points);
void Panel_SetPlayerNum(int num, CPelko* pelko);

void Panel_Update();
void Panel_Display();
void Panel_Uninit();
void Panel_DrawVerticalGauge(int value, int range, int width, int x, int y, uint32_t colour1, uint32_t colour2);
