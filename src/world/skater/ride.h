// The skater's riding steps: steering, spin and lean; the ground states with
// pushing, the fall-line turn and the manual balance; the air with landings
// and the bails they lead to; jumps, wallrides and plants. The steps are
// CPelko members (skater/pelko.h); the arithmetic of a jump is here.
#pragma once

class CPelko;

// One frame's move: mPos += ((mAcc x TimeScaleSquared) >> 8) / 2 +
// ((mVel x TimeScale) >> 8), by the frame scale.
void Ride_Integrate(CPelko* p);

// Frames of jump charge that make a full jump, for the jump stats 0 and 2
// (at least 1).
int Ride_FullCharge(int stat0, int stat2);
// The upward impulse (negative) of a jump with `charge` frames of `full`,
// for the stat value and its factor (2 and 50 standing, 0 and 30 tilted).
int Ride_JumpImpulse(int stat, int factor, int charge, int full);
// A tilted jump after a climb of `climb` whole units above the last upright
// point: more than 500 units multiply it, by about 3 falling to 1.5 at 700.
int Ride_ClimbBoost(int impulse, int climb);
