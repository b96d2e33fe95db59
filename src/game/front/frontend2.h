// The front-end shell: runs the menu screens until the player quits.
#pragma once

int FrontEnd2_Main();
// Sets a value the front end keeps across a level.
void RFront_SetValue(int value);
