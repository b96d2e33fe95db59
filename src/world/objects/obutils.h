// Game utilities over the object lists: searches by direction, distance and
// radius, radius damage, and membership of the environment item list. Nothing
// calls them yet. Game thread only; the searches skip dying bodies
// (CBODY_ZOMBIE), which their list deletes on the next frame.
#pragma once

#include "runtime/vector.h"

class CBody;
class CItem;

// Bodies nearer than this (whole units) win a yaw search at once, whatever
// their bearing.
constexpr int kUtilsPointBlank = 400;

// The body of `list` nearest in yaw to `yaw`, as seen from `from`, within
// maxDist whole units and maxAngle of yaw (both inclusive); the first one
// nearer than kUtilsPointBlank wins at once. Null when none.
CBody* Utils_NearestInYaw(CBody* list, const CVector* from, int yaw, int maxDist, int maxAngle, const CBody* excluded);

// The nearest body of `list` whose position `frames` frames ahead (mPos +
// frames * mVel) lies within maxDist whole units, maxYaw of `facing->vy` and
// maxPitch of `facing->vx` (all inclusive); writes that predicted position to
// `aim` when given. Null when none.
CBody* Utils_NearestTarget(CBody* list, const CVector* from, const CSVector* facing, int maxDist, int maxYaw,
                           int maxPitch, int frames, const CBody* excluded, CVector* aim);

// The first body of `list` whose own collision radius (mRMinor) holds `point`
// (distance strictly below the radius). Null when none.
CBody* Utils_ObjectContaining(CBody* list, const CVector* point);

// Hits every body of `list` strictly within `radius` whole units of `centre`
// with Hit(kind, centre, amount), amount falling linearly from `damage` at the
// centre to 0 at the radius (truncated); bodies the damage rounds to 0 are
// hit with 0 too.
void Utils_RadiusDamage(CBody* list, const CVector* centre, int radius, int damage, int kind);

// True when `item` is one of the items on EnviroItemList.
bool Utils_InEnviroItemList(const CItem* item);

// Full volume of one channel for Utils_SoundAttenuation.
constexpr int kUtilsFullVolume = 0x0FFF;

// Left and right volumes (0..kUtilsFullVolume) of a sound at `pos` as heard
// from the rendering player's camera (PlayerCamera[RenderingPlayer]): full in
// both within `nearDist` whole units, 0 beyond `farDist`, fading linearly
// between; the channel away from the sound loses the sine of its bearing from
// the camera's facing, so a sound dead ahead or behind is equal in both.
void Utils_SoundAttenuation(const CVector* pos, int nearDist, int farDist, int* left, int* right);
