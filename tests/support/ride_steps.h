// Doubles of the skater's riding steps for tests of the frame step around
// them: each notes its name through the stand-in recorder and does nothing
// else; SideProbe finds no wall. The collision move stays the real one.
#pragma once

#include "runtime/standin.h"
#include "world/skater/physics.h"

// The steps in place (the real ones after a reset) with the riding steps
// replaced by the noting doubles; a test installs them, or a copy with more
// doubles, with Physics_SetRideStepsForTest.
inline SRideSteps NotingRideSteps()
{
    SRideSteps steps = Physics_RideSteps();
    steps.updateRotation = [](CPelko*) { StandIn_Note("CPelko::UpdateRotation"); };
    steps.push = [](CPelko*) { StandIn_Note("CPelko::Push"); };
    steps.doJumps = [](CPelko*) { StandIn_Note("CPelko::DoJumps"); };
    steps.doPhysicsOnGround = [](CPelko*) { StandIn_Note("CPelko::DoPhysicsOnGround"); };
    steps.updateManualBalance = [](CPelko*) { StandIn_Note("CPelko::UpdateManualBalance"); };
    steps.doPhysicsInAir = [](CPelko*) { StandIn_Note("CPelko::DoPhysicsInAir"); };
    steps.doPhysicsWallride = [](CPelko*) { StandIn_Note("CPelko::DoPhysicsWallride"); };
    steps.doPhysicsFootplant = [](CPelko*) { StandIn_Note("CPelko::DoPhysicsFootplant"); };
    steps.doPhysicsHandplant = [](CPelko*) { StandIn_Note("CPelko::DoPhysicsHandplant"); };
    steps.bounceOffWall = [](CPelko*, CSVector, int) { StandIn_Note("CPelko::BounceOffWall"); };
    steps.sideProbe = [](CPelko*, int, int, int) {
        StandIn_Note("CPelko::SideProbe");
        return 0;
    };
    return steps;
}
