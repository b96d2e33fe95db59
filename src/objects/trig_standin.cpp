#include "objects/trig.h"

#include "base/standin.h"

// No trigger file is loaded yet.
void Trig_ParseNodes() { StandIn_Note("Trig_ParseNodes"); }

void Trig_DoRestart() { StandIn_Note("Trig_DoRestart"); }

void Trig_FreeCommandPoints() { StandIn_Note("Trig_FreeCommandPoints"); }

void Trig_UnloadFile() { StandIn_Note("Trig_UnloadFile"); }

void Trig_ClearRestartPoints() { StandIn_Note("Trig_ClearRestartPoints"); }
