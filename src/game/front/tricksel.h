// The trick selection screen of the front end.
#pragma once

// Runs the screen; stores 0 (accepted) or -1 (backed out) in `*out`.
void TrickSel_DoTrickSel(const unsigned* in, unsigned* out);
