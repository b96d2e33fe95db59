#include "objects/shatter.h"

#include "base/standin.h"

// Nothing shatters yet.
void Shatter_PlaySound() { StandIn_Note("Shatter_PlaySound"); }
