#include "game/front/netmenu.h"

#include "runtime/standin.h"

// No network menu yet: backed out at once.
int NetMenu_Main(int)
{
    StandIn_Note("NetMenu_Main");
    return -1;
}
