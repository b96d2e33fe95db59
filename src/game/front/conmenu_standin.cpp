#include "game/front/conmenu.h"

#include "runtime/standin.h"

// No control configuration screen yet: backed out at once.
int ControlMenu_Main()
{
    StandIn_Note("ControlMenu_Main");
    return -1;
}
