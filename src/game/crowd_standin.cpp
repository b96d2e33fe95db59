#include "game/crowd.h"

#include "base/standin.h"

// No crowd sounds yet.
void Crowd_Update() { StandIn_Note("Crowd_Update"); }

void Crowd_Stop() { StandIn_Note("Crowd_Stop"); }

void Crowd_Start() { StandIn_Note("Crowd_Start"); }
