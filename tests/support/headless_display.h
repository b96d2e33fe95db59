// Brings the display up on the headless backend as start-up does, with fatal
// exits trapped (they throw ExitCalled), and takes it down again.
#pragma once

// Resets what the headless display offers, sets the screen size and renderer,
// installs the exit trap, then runs InitDirectDraw7 and Direct3D_Init(true).
void StartHeadlessDisplay(int width, int height, bool software);
// D3D_ShutDown(true), checks that no surface or display object outlives it, restores the exit
// function and puts the display globals back.
void StopHeadlessDisplay();
