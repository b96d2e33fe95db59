#include "game/crowd.h"

#include "base/standin.h"

// No crowd sounds yet.
void Crowd_Update() { StandIn_Note("Crowd_Update"); }

void Crowd_Stop() { StandIn_Note("Crowd_Stop"); }

void Crowd_Start() { StandIn_Note("Crowd_Start"); }
// The crowd does not react yet.
void Crowd_ReactToCombo(int) { StandIn_Note("Crowd_ReactToCombo"); }
void Crowd_ReactToBail(int) { StandIn_Note("Crowd_ReactToBail"); }
void Crowd_ReactToImpact(int) { StandIn_Note("Crowd_ReactToImpact"); }
