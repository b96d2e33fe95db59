#include "game/front/playsel.h"

#include "runtime/standin.h"

// No skater select yet: accepted at once, player 1 keeping his skater.
void PlaySel_DoPlaySel(const unsigned*, unsigned* out)
{
    StandIn_Note("PlaySel_DoPlaySel");
    if (out != nullptr)
        *out = 0;
}
