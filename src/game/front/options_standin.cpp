#include "game/front/options.h"

#include "runtime/standin.h"

#include "platform/reset.h"

SOptionsState gOptions;
bool& Options_ControlRequest = gOptions.Options_ControlRequest;
bool& Options_VideoRequest = gOptions.Options_VideoRequest;

namespace {
void ResetOptions() { gOptions = {}; }
} // namespace
CORVEL_RESET("options", 629, ResetOptions)

// No options screen yet: back to the main menu at once, with no request.
void Options_DoOptions(const unsigned*, unsigned* out)
{
    StandIn_Note("Options_DoOptions");
    if (out != nullptr)
        *out = 0;
}
