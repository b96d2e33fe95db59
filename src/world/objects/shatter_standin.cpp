#include "world/objects/shatter.h"

#include "runtime/standin.h"

// Nothing shatters yet.
void Shatter_PlaySound() { StandIn_Note("Shatter_PlaySound"); }
