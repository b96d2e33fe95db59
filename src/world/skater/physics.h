// The skater's physics frame: the fixed order of a frame step, the state
// machine, bails, braking, the combo calls, loop sounds and the speed limit
// (the CPelko members are declared in skater/pelko.h), the collision passes
// around it (ground probe, alignment, skater against skater, triggers) and the
// small geometry helpers the state steps share.
#pragma once

#include <cstdint>

#include "runtime/vector.h"

class CPelko;
struct SCollisionLine;

// The physics' state as at program start. Other modules read it under the
// names below, which are its fields.
struct SPhysicsState {
    // World up (0, -4096, 0), set again at the start of every frame step, and a
    // vector 8 units down that the platforms use.
    CVector PhysicsWorldUp{0, -4096, 0};
    CVector PhysicsPlatformDown{0, 32768, 0};
    // What the state steps read of the face a line hit (Physics_ReadFaceFlags).
    int32_t FaceIsVert = 0;      // 0x40 when the face has the vert flag, else 0
    int32_t FaceNotWall = 0;     // 1 when the wall flag is clear
    int32_t FaceWallridable = 0; // 1 when the no-wallride flag is clear
    int32_t FaceSolidVert = 0;   // bit 0x80 of the face's first word
    int32_t FaceTerrain = 0;     // 0..15
};
extern SPhysicsState gPhysics;

extern CVector& PhysicsWorldUp;
extern CVector& PhysicsPlatformDown;
extern int32_t& FaceIsVert;
extern int32_t& FaceNotWall;
extern int32_t& FaceWallridable;
extern int32_t& FaceSolidVert;
extern int32_t& FaceTerrain;

// Copies the properties of the face the line hit into the globals above;
// nothing when it hit none.
void Physics_ReadFaceFlags(const SCollisionLine* line);

// A triangle wave between low and high on the game clock, `rate` rises a second.
int Physics_PingPong(int low, int high, int rate);
// Takes the vector's component along a direction whose x and y are packed in
// the low and high halves of `xy` and whose z is `z` (4096 = 1.0).
void Physics_RemoveComponent(CVector* v, int32_t xy, int32_t z);
// out = source without its component along direction, scaled back to the
// source's length (left unscaled when the result is zero).
void Physics_ProjectKeepLength(const CVector* source, const CVector* direction, CVector* out);
// value moved toward target by 1, 3 or 5 as they are near or far.
int Physics_Spread(int value, int target);

// Which side of the line from a to b the point p lies on in the x-z plane
// (positive on the left), scaled by the line's length.
int Physics_SignedDistance(int ax, int az, int bx, int bz, int px, int pz);
// Where the line through a and b meets the line through c and d (x-z plane).
// Parallel lines log "Zero\n" and answer 0 without dividing; else 1.
int Physics_LineIntersect(int ax, int az, int bx, int bz, int cx, int cz, int dx, int dz, int* outX, int* outZ);

// The ground probe at the start of a frame step, with the recovery that puts a
// skater over nothing back on firm ground; `label` names the caller.
void Physics_ProbeGround(CPelko* skater, CVector point, const char* label);

// Speed measure: isqrt(vel . vel) << 6.
int Physics_Speed(const CVector& vel);

// The skater's player's Autokick option (in HORSE the player whose turn it
// is); on when the settings give no answer.
int Physics_AutokickOn(const CPelko* skater);

// The riding steps (skater/ride.cpp) and the collision move as the frame step
// calls them: through this table, so that a test can put doubles in their
// place and check the frame around them. Each takes the skater it steps.
struct SRideSteps {
    void (*updateRotation)(CPelko*);
    void (*push)(CPelko*);
    void (*doJumps)(CPelko*);
    void (*doPhysicsOnGround)(CPelko*);
    void (*updateManualBalance)(CPelko*);
    void (*doPhysicsInAir)(CPelko*);
    void (*doPhysicsWallride)(CPelko*);
    void (*doPhysicsFootplant)(CPelko*);
    void (*doPhysicsHandplant)(CPelko*);
    void (*moveTo)(CPelko*, int x, int y, int z);
    void (*bounceOffWall)(CPelko*, CSVector normal, int angle);
    int (*sideProbe)(CPelko*, int side, int distance, int bounce);
};
// The steps the frame step calls now: the real ones unless a test set others.
const SRideSteps& Physics_RideSteps();

// Tests: the frame step calls `steps` from now on; the reset puts the real
// steps back.
void Physics_SetRideStepsForTest(const SRideSteps& steps);

// Tests: the globals as at start, the real riding steps.
void Physics_ResetForTest();
