#include "world/skater/trickscript.h"

#include "runtime/standin.h"

// No trick script runs yet.
void TrickScript_Run(CPelko*) { StandIn_Note("TrickScript_Run"); }
