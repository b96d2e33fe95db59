#include "game/front/vidmenu.h"

#include "runtime/standin.h"

// No display configuration screen yet: backed out at once.
int VidMenu_Main()
{
    StandIn_Note("VidMenu_Main");
    return -1;
}
