// The skater's score panel: only what the script objects use so far.
#pragma once
#include <cstdint>

// Career games: one more object for the level's goal of type 6.
void Panel_CountGoalObject();

// One skater's panel, held by value in the skater.
class CPanelData {
public:
    int32_t mScore;       // the run's score
    int32_t mLandedTotal; // landed points not yet counted into mScore

    // The falling-text effect of a skater put back at a restart point.
    void StartFallingText();
};

// Sets the panel up for a level: its fonts and sprites.
void Panel_Init();
void Panel_Update();
void Panel_Display();
void Panel_Uninit();
void Panel_DrawVerticalGauge(int value, int range, int width, int x, int y, uint32_t colour1, uint32_t colour2);
