#include "runtime/standin.h"
#include "world/skater/pelko.h"

// Grinding arrives with its own change: until then the skater finds no rail
// and makes no rail sound or rail gap.
void CPelko::DoPhysicsOnRail() { StandIn_Note("CPelko::DoPhysicsOnRail"); }
void CPelko::CheckGrind() { StandIn_Note("CPelko::CheckGrind"); }
void CPelko::RailExitSound() { StandIn_Note("CPelko::RailExitSound"); }
void CPelko::CheckRailGap() { StandIn_Note("CPelko::CheckRailGap"); }
