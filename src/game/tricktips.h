// Trick tips shown to the player during a run.
#pragma once

void TrickTips_Update();
// A new run: the watcher starts from frame 0.
void TrickTips_Reset();
// Per frame from the panel: draws the tip showing.
void TrickTips_Display();
