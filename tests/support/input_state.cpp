#include "support/input_state.h"

#include "base/debug.h"
#include "base/pad.h"
#include "base/globals.h"
#include "pc/netgame.h"
#include "pc/pcinput.h"
#include "platform/input.h"

void ResetInputStateForTest()
{
    DEBUG_ResetForTest();
    plat::ResetInputForTest();
    PCINPUT_ResetForTest();
    Pad_ResetForTest();
    NetLocalPlayer = 0;
    GAutoTest = 0;
}
