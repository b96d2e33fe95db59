// The multiplayer mode select screen of the front end.
#pragma once

// Runs the screen; stores 0 (accepted) or -1 (backed out) in `*out`.
void MultiSel_DoMultiSel(const unsigned* in, unsigned* out);
