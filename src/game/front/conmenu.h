// The control configuration screen of the front end.
#pragma once

// Runs the screen; returns -1 when backed out.
int ControlMenu_Main();
