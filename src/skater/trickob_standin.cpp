/*
 * Passes each call's own name to StandIn_Note and does no other work.
 */
#include "skater/trickob.h"

#include "base/standin.h"

// No trick objects exist yet.
void TrickOb_UpdateColours() { StandIn_Note("TrickOb_UpdateColours"); }

void TrickOb_DeleteAll() { StandIn_Note("TrickOb_DeleteAll"); }

void TrickOb_Cleanup() { StandIn_Note("TrickOb_Cleanup"); }
