#include "world/skater/trickscript.h"

#include "runtime/standin.h"

// No trick script runs yet.
void TrickScript_Run(CPelko* skater) { StandIn_Note("TrickScript_Run", skater); }
