#include "world/objects/exp.h"

#include "runtime/standin.h"

// Exploding items arrive with their own module; until then nothing breaks.
void Exp_ExplodeEnvItem(CItem*, SFace*, int) { StandIn_Note("Exp_ExplodeEnvItem"); }
