// Puts the input devices, the key lists and the pads back to their state at
// program start, with pad words going to player 0 and no automatic mode.
#pragma once

void ResetInputStateForTest();
