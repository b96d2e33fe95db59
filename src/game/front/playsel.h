// The skater select screen of the front end.
#pragma once

// Runs the screen for the game type `*in`; stores 0 (accepted) or -1 (backed
// out) in `*out`. The screen may set the shell's next screen itself.
void PlaySel_DoPlaySel(const unsigned* in, unsigned* out);
