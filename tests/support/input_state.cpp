/*
 * Runs the resets of the debug log, platform input, key and pad modules, then zeroes two globals
 * directly.
 */
#include "support/input_state.h"

#include "base/debug.h"
#include "base/pad.h"
#include "game/globals.h"
#include "net/netgame.h"
#include "pc/pcinput.h"
#include "platform/input.h"

void ResetInputStateForTest()
{
    DEBUG_ResetForTest();
    plat::Input_ResetForTest();
    PCINPUT_ResetForTest();
    Pad_ResetForTest();
    NetLocalPlayer = 0;
    GAutoTest = 0;
}
