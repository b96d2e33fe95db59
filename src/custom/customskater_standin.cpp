#include "custom/customskater.h"

#include "base/standin.h"

// No custom skater exists yet.
void CustomSkater_Delete(int) { StandIn_Note("CustomSkater_Delete"); }
