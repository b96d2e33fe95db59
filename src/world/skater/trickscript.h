// Trick scripts: the small programs of the trick file that drive a trick.
#pragma once

class CPelko;

// Runs the skater's trick script for this frame.
void TrickScript_Run(CPelko* skater);
