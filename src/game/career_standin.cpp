#include "game/career.h"

#include "base/standin.h"

// The career keeps nothing yet.
void Career_InitSettings() { StandIn_Note("Career_InitSettings"); }

void Career_New() { StandIn_Note("Career_New"); }
