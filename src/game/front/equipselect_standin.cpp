#include "game/front/equipselect.h"

#include "runtime/standin.h"

// No board shop yet: backed out at once.
int EquipSelect_Main(int, int)
{
    StandIn_Note("EquipSelect_Main");
    return -1;
}
