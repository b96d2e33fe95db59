#include "game/front/tricksel.h"

#include "runtime/standin.h"

// No trick selection yet: backed out at once.
void TrickSel_DoTrickSel(const unsigned*, unsigned* out)
{
    StandIn_Note("TrickSel_DoTrickSel");
    if (out != nullptr)
        *out = unsigned(-1);
}
