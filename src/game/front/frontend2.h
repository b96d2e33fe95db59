// The front-end shell: runs the menu screens until the player quits.
#pragma once

int FrontEnd2_Main();

// The level the front end starts next; the new-level screen sets it.
struct SFrontEnd2State {
    int FrontEnd2_Level = 0;
};
extern SFrontEnd2State gFrontEnd2;
extern int& FrontEnd2_Level;
