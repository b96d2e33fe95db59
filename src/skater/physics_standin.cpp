#include "base/standin.h"
#include "skater/pelko.h"

// The riding steps arrive with their own change: until then the skater does
// not steer, push, jump, ride, grind or plant, and the collision move places
// it at its new position without testing the way there.
void CPelko::UpdateRotation() { StandIn_Note("CPelko::UpdateRotation"); }
void CPelko::Push() { StandIn_Note("CPelko::Push"); }
void CPelko::DoJumps() { StandIn_Note("CPelko::DoJumps"); }
void CPelko::DoPhysicsOnGround() { StandIn_Note("CPelko::DoPhysicsOnGround"); }
void CPelko::UpdateManualBalance() { StandIn_Note("CPelko::UpdateManualBalance"); }
void CPelko::DoPhysicsInAir() { StandIn_Note("CPelko::DoPhysicsInAir"); }
void CPelko::DoPhysicsOnRail() { StandIn_Note("CPelko::DoPhysicsOnRail"); }
void CPelko::DoPhysicsWallride() { StandIn_Note("CPelko::DoPhysicsWallride"); }
void CPelko::DoPhysicsFootplant() { StandIn_Note("CPelko::DoPhysicsFootplant"); }
void CPelko::DoPhysicsHandplant() { StandIn_Note("CPelko::DoPhysicsHandplant"); }
void CPelko::MoveTo(int x, int y, int z)
{
    StandIn_Note("CPelko::MoveTo");
    mPos.Set(x, y, z);
}
void CPelko::BounceOffWall(CSVector, int) { StandIn_Note("CPelko::BounceOffWall"); }
int CPelko::SideProbe(int, int, int)
{
    StandIn_Note("CPelko::SideProbe");
    return 0;
}
void CPelko::CheckGrind() { StandIn_Note("CPelko::CheckGrind"); }
void CPelko::BeginTrick(const char*) { StandIn_Note("CPelko::BeginTrick"); }
