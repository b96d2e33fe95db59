// Doubles of the skater's riding steps for tests of the frame around them:
// the test binary links with CORVEL_RIDE_WRAPS (tests/CMakeLists.txt), so the
// frame's calls into the steps land here. Each notes its name through the
// stand-in recorder and does nothing else; SideProbe finds no wall.
// Include it in exactly one file of the test binary.
#pragma once

#include "runtime/standin.h"
#include "runtime/vector.h"
#include "world/skater/pelko.h"

extern "C" {
void __wrap__ZN6CPelko14UpdateRotationEv(CPelko*) { StandIn_Note("CPelko::UpdateRotation"); }
void __wrap__ZN6CPelko4PushEv(CPelko*) { StandIn_Note("CPelko::Push"); }
void __wrap__ZN6CPelko7DoJumpsEv(CPelko*) { StandIn_Note("CPelko::DoJumps"); }
void __wrap__ZN6CPelko17DoPhysicsOnGroundEv(CPelko*) { StandIn_Note("CPelko::DoPhysicsOnGround"); }
void __wrap__ZN6CPelko19UpdateManualBalanceEv(CPelko*) { StandIn_Note("CPelko::UpdateManualBalance"); }
void __wrap__ZN6CPelko14DoPhysicsInAirEv(CPelko*) { StandIn_Note("CPelko::DoPhysicsInAir"); }
void __wrap__ZN6CPelko17DoPhysicsWallrideEv(CPelko*) { StandIn_Note("CPelko::DoPhysicsWallride"); }
void __wrap__ZN6CPelko18DoPhysicsFootplantEv(CPelko*) { StandIn_Note("CPelko::DoPhysicsFootplant"); }
void __wrap__ZN6CPelko18DoPhysicsHandplantEv(CPelko*) { StandIn_Note("CPelko::DoPhysicsHandplant"); }
void __wrap__ZN6CPelko13BounceOffWallE8CSVectori(CPelko*, CSVector, int) { StandIn_Note("CPelko::BounceOffWall"); }
int __wrap__ZN6CPelko9SideProbeEiii(CPelko*, int, int, int)
{
    StandIn_Note("CPelko::SideProbe");
    return 0;
}
}
