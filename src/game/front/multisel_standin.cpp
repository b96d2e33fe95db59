#include "game/front/multisel.h"

#include "runtime/standin.h"

// No multiplayer mode select yet: backed out at once.
void MultiSel_DoMultiSel(const unsigned*, unsigned* out)
{
    StandIn_Note("MultiSel_DoMultiSel");
    if (out != nullptr)
        *out = unsigned(-1);
}
