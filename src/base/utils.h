// Small game-wide utilities: random numbers, distances and angles in the game's
// fixed-point units, turning, the frame-pause hook, the light list and a
// case-insensitive string comparison. Game thread only.
#pragma once

#include "runtime/vector.h"

// Random numbers. Each draw steps the generator once and returns
// (n * (s & 0xFFFF)) >> 16: 0..n-1 for 0 < n <= 32768 (larger n can give negative
// values, as the 32-bit product overflows).
constexpr int kUtilsLevelSeed = 312921176; // per-level initialisation, load, cleanup
constexpr int kUtilsSecondSeed = 652973;   // start-up seed of the second generator
void Utils_SeedRandom(int seed);
// The generator itself, for modules that keep one of their own (the CD music).
struct SUtilsGenerator {
    uint32_t s;
    uint32_t m;
    uint32_t a;
};
SUtilsGenerator Utils_SeededGenerator(int seed);
int Utils_DrawGenerator(SUtilsGenerator& g, int n);
int Utils_Random(int n);
// The second generator: the same steps on its own state; starts seeded with
// kUtilsSecondSeed.
void Utils_SeedRandom2(int seed);
int Utils_Random2(int n);
// The two generators as they stand, for the digest of the game's state.
SUtilsGenerator Utils_RandomState();
SUtilsGenerator Utils_Random2State();

// Rotation about the vertical axis; dst and src must be distinct.
void Utils_RotateY(CVector* dst, const CVector* src, int angle);
// dst = src scaled so 4096 = 1.0; the zero vector (length under one unit) gives 0.
void Utils_Normalize(CVector* dst, const CVector* src);
// A vector of length n whole units along pitch angles->vx and yaw angles->vy.
void Utils_VectorFromAngles(CVector* out, int n, const CSVector* angles);
// Distances in whole units.
int Utils_Dist(const CVector* a, const CVector* b);
int Utils_DistXZ(const CVector* a, const CVector* b);
int Utils_ApproxDist(const CVector* a, const CVector* b);
// Pitch and yaw (12-bit) facing from `from` to `to`; returns the horizontal distance.
int Utils_AnglesTo(CSVector* out, const CVector* from, const CVector* to);
// Sets the angular acceleration toward `target` (pitch and yaw), or stops the
// angular velocity when already there.
void Utils_TurnTowards(CSVector current, CSVector* angVel, CSVector* angAcc, CSVector target, int gain);
// Arc cosine of c / 4096 in 12-bit angle units (0..2048).
int Utils_ArcCos(int c);
// Rises from 0 to amplitude at half the period and falls back; 0 outside [0, period).
int Utils_TriangleWave(int t, int period, int amplitude);

// Helpers nothing calls yet.
// Utils_RotateY in whole units: components shifted right by 12 before the
// products, no final shift (so the result is in 20.12 again).
void Utils_RotateYWhole(CVector* dst, const CVector* src, int angle);
// The cosine (4096 = 1.0) of the angle at `at` between `a` and `b`; 10000 when
// either distance is beyond 40000 units or 0 (no angle to measure).
int Utils_CosAngleAt(const CVector* a, const CVector* at, const CVector* b);
// From `from` to `to` eased by sin² of the angle (0 at 0, all the way at 1024).
int Utils_EaseInt(int from, int to, int angle);
void Utils_EaseVector(CVector* out, const CVector* from, const CVector* to, int angle);
// A plain string copy; returns dst.
char* Utils_StrCpy(char* dst, const char* src);
// Shuffles n shorts in place with Utils_Random (each position from the last
// down swaps with one drawn from those up to it).
void Utils_Shuffle(int16_t* values, int n);

// Called by every frame loop after waiting for the previous frame's drawing.
void Pause(int n);

// The light list: at most three lights, replaced by priority once full.
constexpr int kUtilsMaxLights = 3;
struct SUtilsLight {
    CVector mPos;
    int mP1;
    int mP2;
    int mP3;
    int mPriority;
};
void Utils_ClearLights();
void Utils_AddLight(const CVector* pos, int p1, int p2, int p3, int priority);
// A stored light is an explosion to the level's objects (the base services'
// lightAdded).

// True when both are null, or the strings match (A-Z folded to a-z) for n
// characters or up to a common end; n <= 0 compares whole strings.
bool Utils_StrNEqualNoCase(const char* a, const char* b, int n);

// Busy-waits until Vblanks has advanced by n from its value at the call;
// returns the target count. Advances the clock fallback while it waits, so
// the wait also ends when no timer thread runs.
uint32_t Utils_WaitVblanks(unsigned n);

// The console's per-vertical-blank routine. Nothing registers it here (the
// vertical-blank timer keeps time instead); it counts one blank of all time
// and, unless paused or frozen, of game time, runs the display-buffer service
// and, while enabled, the screen flash.
void Utils_VblankCallback();
// The callback's screen flash: while `mEnabled`, each blank with `mCount`
// non-zero counts it down and draws a full-screen semi-transparent quad,
// (0, 0, 8) on odd counts and (8, 8, 0) on even ones; each blank with
// `mSoundCount` non-zero counts that down too.
struct SUtilsVblankFlash {
    int32_t mCount = 0;
    int32_t mEnabled = 0;
    int32_t mSoundCount = 0;
};

// What other modules read, as at program start: no lights, no flash.
struct SUtilsState {
    int LightCount = 0;
    SUtilsLight Lights[kUtilsMaxLights];
    SUtilsVblankFlash VblankFlash;
};
extern SUtilsState gUtils;

extern int& Utils_LightCount;
extern SUtilsLight (&Utils_Lights)[kUtilsMaxLights];
extern SUtilsVblankFlash& Utils_VblankFlash;

// World queries over the level and the object lists (module objquery).
class CItem;
// The horizontal distance (whole units, at least 1) from the viewer to the
// target when the target lies within range and within the yaw and pitch
// limits of the viewer's facing (mAngles); 0 otherwise.
int Utils_InViewCone(const CItem* viewer, const CVector* target, int yawLimit, int pitchLimit, int range);
// 1 when the collision line between the two positions hits nothing that
// blocks sight, else 0.
int Utils_LineOfSight(const CVector* from, const CVector* to);
// The floor height (y, 20.12) that a vertical probe from up units above the
// position to down units below it meets, or -1 when it meets none or the face
// is steeper than about 41 degrees.
int Utils_FindGround(const CVector* pos, int up, int down);
// Kills what lies in the box (every axis, bounds included) on the baddy,
// environment-object and pick-up lists, deletes it from the suspended list;
// returns how many.
int Utils_KillObjectsInBox(const CVector* min, const CVector* max);
// Shows or hides the items, pick-ups, suspended and environment objects
// inside the box (inside set) or outside it on all three axes at once.
void Utils_SetBoxVisibility(const CVector* min, const CVector* max, int show, int inside);

// Tests: both random generators, the light list and the flash as at program start.
void Utils_ResetForTest();
