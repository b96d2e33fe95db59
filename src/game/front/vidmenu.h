// The display configuration screen: the rendering driver, the screen
// resolution and five further display rows. Accepting applies the choice to
// the display (the renderer or the display mode may change); nothing is
// written to a file, and every visit starts from the reset values.
#pragma once

#include "game/front/frontloop.h"

constexpr int kVidMenuRows = 7;
// Row 2 ("GAMMA") chooses among the numbers 0 to 9.
constexpr int kGammaChoices = 10;

class VidMenuScreen : public SettingsScreen {
public:
    VidMenuScreen();
    ~VidMenuScreen() override = default;

    void update() override;
    // Moves a row's value by `step` (else sets it to `set` when that is
    // nonzero), wrapping within its choices, and shows it.
    void UpdateRow(int row, int step, int set);
    // Row 1's choices from the driver in row 0; the resolution becomes choice 2.
    void BuildResolutionList();
};

void VidMenu_DoVidMenu(const unsigned* in, unsigned* out);
// 1 when accepted (cross or start; the table is applied), -1 when backed out
// (triangle; nothing applied).
int VidMenu_Main();
