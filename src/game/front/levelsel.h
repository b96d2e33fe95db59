// The level-select screen of the front end.
#pragma once

// The screen's cursor: the level it shows first when it opens.
struct SLevelSelState {
    int LevelSel_CurrentLevel = 0;
};
extern SLevelSelState gLevelSel;
extern int& LevelSel_CurrentLevel;

// Runs the screen; stores the chosen level, or -1 when backed out, in `*out`.
void LevelSel_DoLevelSel(const unsigned* in, unsigned* out);
