// Stand-in definitions until the game globals and the network layer land.
#include "pc/input_externs.h"

int GAutoTest = 0;
int NetLocalPlayer = 0;
