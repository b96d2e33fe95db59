#include "game/tricktips.h"

#include "runtime/standin.h"

// No tips are shown yet.
void TrickTips_Update() { StandIn_Note("TrickTips_Update"); }

void TrickTips_Reset() { StandIn_Note("TrickTips_Reset"); }

void TrickTips_Display() { StandIn_Note("TrickTips_Display"); }
