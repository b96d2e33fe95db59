/*
 * Walks linked body lists for the callers' searches and area damage, and turns a world position
 * into a left and right volume. The body walks go through nextBody and pass over dead bodies, and
 * the two directional searches also leave out one excluded body. Positions carry 12 fractional
 * bits while distances and radii are whole units, and angles count 4096 to the turn. Nothing is
 * kept between calls: results come back as return values or through the output pointers.
 */
#include "world/objects/obutils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/globals.h"
#include "base/utils.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

namespace {

// The shortest turn between two 12-bit angles, 0..2048.
int angleGap(int a, int b)
{
    // Masking first folds a negative difference into one turn: 10 - 4090 = -4080 becomes 16, the
    // short way across zero.
    int d = (a - b) & 0xFFF;
    if (d > 2048)
        d = 4096 - d;
    return d;
}

CBody* nextBody(const CBody* b) { return static_cast<CBody*>(b->mNextItem); }

bool skipped(const CBody* b, const CBody* excluded) { return b == excluded || b->IsDead(); }

} // namespace

// Yaw is the game's own convention (that of Utils_AnglesTo and mAngles.vy:
// 0 along -z, 1024 along -x); distances are the full 3D ones.
CBody* Utils_NearestInYaw(CBody* list, const CVector* from, int yaw, int maxDist, int maxAngle, const CBody* excluded)
{
    CBody* best = nullptr;
    int bestGap = 0;
    for (CBody* b = list; b; b = nextBody(b)) {
        if (skipped(b, excluded))
            continue;
        const int dist = Utils_Dist(from, &b->mPos);
        // Tested before both limits, so a body 300 units away is returned even with a maxDist of
        // 100 or when it lies behind, and it beats an earlier body with a smaller gap.
        if (dist < kUtilsPointBlank)
            return b;
        if (dist > maxDist)
            continue;
        CSVector angles;
        Utils_AnglesTo(&angles, from, &b->mPos);
        const int gap = angleGap(angles.vy, yaw);
        if (gap > maxAngle)
            continue;
        // Ties keep the earlier body.
        if (!best || gap < bestGap) {
            best = b;
            bestGap = gap;
        }
    }
    return best;
}

CBody* Utils_NearestTarget(CBody* list, const CVector* from, const CSVector* facing, int maxDist, int maxYaw,
                           int maxPitch, int frames, const CBody* excluded, CVector* aim)
{
    CBody* best = nullptr;
    int bestDist = 0;
    CVector bestPos;
    for (CBody* b = list; b; b = nextBody(b)) {
        if (skipped(b, excluded))
            continue;
        CVector ahead;
        // Unsigned arithmetic lets a far prediction wrap, where signed overflow would be
        // undefined.
        ahead.vx = int32_t(uint32_t(b->mPos.vx) + uint32_t(b->mVel.vx) * uint32_t(frames));
        ahead.vy = int32_t(uint32_t(b->mPos.vy) + uint32_t(b->mVel.vy) * uint32_t(frames));
        ahead.vz = int32_t(uint32_t(b->mPos.vz) + uint32_t(b->mVel.vz) * uint32_t(frames));
        const int dist = Utils_Dist(from, &ahead);
        // bestDist is set only by bodies that also pass the angle limits, so a nearer body outside
        // them does not hide a farther one inside. Equal distances keep the earlier body.
        if (dist > maxDist || (best && dist >= bestDist))
            continue;
        CSVector angles;
        Utils_AnglesTo(&angles, from, &ahead);
        if (angleGap(angles.vy, facing->vy) > maxYaw || angleGap(angles.vx, facing->vx) > maxPitch)
            continue;
        best = b;
        bestDist = dist;
        bestPos = ahead;
    }
    // With no match, aim keeps whatever the caller had in it.
    if (best && aim)
        *aim = bestPos;
    return best;
}

CBody* Utils_ObjectContaining(CBody* list, const CVector* point)
{
    for (CBody* b = list; b; b = nextBody(b)) {
        if (!b->IsDead() && Utils_Dist(point, &b->mPos) < b->mRMinor)
            return b;
    }
    return nullptr;
}

void Utils_RadiusDamage(CBody* list, const CVector* centre, int radius, int damage, int kind)
{
    // Also keeps the division by radius below away from zero.
    if (radius <= 0)
        return;
    CBody* next = nullptr;
    for (CBody* b = list; b; b = next) {
        // Hit may kill or move the body: take the link first.
        next = nextBody(b);
        if (b->IsDead())
            continue;
        const int dist = Utils_Dist(centre, &b->mPos);
        if (dist >= radius)
            continue;
        // The product is taken in 64 bits before dividing. Damage 100 with radius 400 at distance
        // 300 gives 100 * 100 / 400 = 25.
        const int amount = int(int64_t(damage) * (radius - dist) / radius);
        b->Hit(kind, *centre, amount);
    }
}

bool Utils_InEnviroItemList(const CItem* item)
{
    if (!item)
        return false;
    // Only addresses are compared; the item itself is never read.
    for (const CItem* i = EnviroItemList; i; i = i->mNextItem) {
        if (i == item)
            return true;
    }
    return false;
}

void Utils_SoundAttenuation(const CVector* pos, int nearDist, int farDist, int* left, int* right)
{
    const SCamera& cam = PlayerCamera[RenderingPlayer == 1 ? 1 : 0];
    const int64_t dx = (pos->vx >> 12) - cam.PosX;
    const int64_t dy = (pos->vy >> 12) - cam.PosY;
    const int64_t dz = (pos->vz >> 12) - cam.PosZ;
    const int64_t dist = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
    // With a nearDist of 0 or more, a sound at the camera's own position returns here, before dist
    // is used as a divisor.
    if (dist <= nearDist) {
        *left = *right = kUtilsFullVolume;
        return;
    }
    // A far distance not beyond the near one leaves no fade: silent outside.
    if (dist >= farDist || farDist <= nearDist) {
        *left = *right = 0;
        return;
    }
    // With near 100, far 500 and dist 300 this is 4095 * 200 / 400 = 2047.
    const int64_t volume = kUtilsFullVolume * (farDist - dist) / (farDist - nearDist);
    // The camera matrix's first column is its right vector in world space.
    const MATRIX& m = cam.CameraMatrix;
    int64_t side = (dx * m.m[0][0] + dy * m.m[1][0] + dz * m.m[2][0]) / dist;
    // dist was truncated, so the quotient can pass 4096 slightly, which would make a volume
    // negative. A side of 2048 leaves the right channel whole and halves the left.
    side = std::clamp<int64_t>(side, -4096, 4096);
    *left = static_cast<int>(volume * (4096 - std::max<int64_t>(side, 0)) / 4096);
    *right = static_cast<int>(volume * (4096 - std::max<int64_t>(-side, 0)) / 4096);
}
