#include "game/front/statedit.h"

#include "runtime/standin.h"

// No stat editor yet: backed out at once.
void StatEdit_DoStatEdit(const unsigned*, unsigned* out)
{
    StandIn_Note("StatEdit_DoStatEdit");
    if (out != nullptr)
        *out = unsigned(-1);
}
