// World queries that scripts, pick-ups, camera points and trigger commands
// share: view cones, sight lines, the ground under a point and the two box
// operations of the trigger commands.
#include <cstdint>

#include "runtime/globals.h"
#include "base/utils.h"
#include "world/objects/beam.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/spool.h"

namespace {

// A floor's normal points up within about 41 degrees of vertical.
constexpr int kFloorNormalY = -3072;

int wrappedAbs(int a)
{
    a &= 4095;
    if (a > 2048)
        a -= 4096;
    return a < 0 ? -a : a;
}

bool inBox(const CVector& p, const CVector& min, const CVector& max)
{
    return p.vx >= min.vx && p.vx <= max.vx && p.vy >= min.vy && p.vy <= max.vy && p.vz >= min.vz && p.vz <= max.vz;
}

// Outside on every axis at once: an item beside the box but within its
// height range is not outside.
bool outsideBox(const CVector& p, const CVector& min, const CVector& max)
{
    return (p.vx < min.vx || p.vx > max.vx) && (p.vy < min.vy || p.vy > max.vy) && (p.vz < min.vz || p.vz > max.vz);
}

int killInList(CBody* list, const CVector& min, const CVector& max)
{
    int count = 0;
    for (CBody* b = list; b;) {
        CBody* next = static_cast<CBody*>(b->mNextItem);
        if (!b->IsDead() && inBox(b->mPos, min, max)) {
            b->Die();
            count++;
        }
        b = next;
    }
    return count;
}

// The view bits a box or a command changes: both views, except for the
// firing skater's own view in a two-player game other than HORSE.
uint16_t boxViewBits()
{
    if (GNumberOfPlayers == 2 && GGame != 7 && TriggerSkater)
        return TriggerSkater == static_cast<CBody*>(MechList) ? ITEMFLAGS_INACTIVE2 : ITEMFLAGS_INACTIVE;
    return ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2;
}

void setView(CItem* item, uint16_t bits, bool show)
{
    if (show)
        item->mFlags &= uint16_t(~bits);
    else
        item->mFlags |= bits;
}

} // namespace

int Utils_InViewCone(const CItem* viewer, const CVector* target, int yawLimit, int pitchLimit, int range)
{
    CSVector to;
    const int d = Utils_AnglesTo(&to, &viewer->mPos, target);
    if (d > range)
        return 0;
    if (wrappedAbs(to.vy - viewer->mAngles.vy) > yawLimit)
        return 0;
    if (wrappedAbs(to.vx - viewer->mAngles.vx) > pitchLimit)
        return 0;
    return d == 0 ? 1 : d;
}

int Utils_LineOfSight(const CVector* from, const CVector* to)
{
    SCollisionLine line{};
    line.Start = *from;
    line.End = *to;
    M3dColij_SetupLine(&line);
    // Faces flagged 0x400000 (vert tops) are passed over while this is set.
    CollideSightLine = 1;
    M3dZone_CollideLine(&line, 1);
    CollideSightLine = 0;
    return line.pHitItem ? 0 : 1;
}

int Utils_FindGround(const CVector* pos, int up, int down)
{
    SCollisionLine line{};
    // 32-bit arithmetic, wrapping as the fixed-point code does.
    line.Start = CVector(pos->vx, int32_t(uint32_t(pos->vy) - uint32_t(up) * 4096u), pos->vz);
    line.End = CVector(pos->vx, int32_t(uint32_t(pos->vy) + uint32_t(down) * 4096u), pos->vz);
    M3dColij_SetupLine(&line);
    M3dZone_CollideLine(&line, 0);
    if (line.pHitItem && line.HitNormal[1] <= kFloorNormalY)
        return line.HitPoint.vy;
    return -1;
}

int Utils_KillObjectsInBox(const CVector* min, const CVector* max)
{
    int count = killInList(BaddyList, *min, *max);
    count += killInList(EnvironmentalObjectList, *min, *max);
    count += killInList(PowerUpList, *min, *max);
    for (CBody* b = SuspendedList; b;) {
        CBody* next = static_cast<CBody*>(b->mNextItem);
        if (!b->IsDead() && inBox(b->mPos, *min, *max)) {
            b->DeleteFrom(&SuspendedList);
            delete b;
            count++;
        }
        b = next;
    }
    return count;
}

void Utils_SetBoxVisibility(const CVector* min, const CVector* max, int show, int inside)
{
    const uint16_t bits = boxViewBits();
    auto affected = [&](const CVector& p) { return inside ? inBox(p, *min, *max) : outsideBox(p, *min, *max); };
    for (int r = 0; r < MAXPSXS; r++) {
        const SPSXRegion& region = PSXRegions[r];
        if (!region.Name[0] || region.State == 0 || !region.pItems)
            continue;
        const int n = Spool_ItemCount(r);
        for (int i = 0; i < n; i++)
            if (affected(region.pItems[i].mPos))
                setView(&region.pItems[i], bits, show != 0);
    }
    for (CBody* list : {PowerUpList, SuspendedList, EnvironmentalObjectList})
        for (CBody* b = list; b; b = static_cast<CBody*>(b->mNextItem))
            if (affected(b->mPos))
                setView(b, bits, show != 0);
    CProximityBit* emitters[64];
    const int n = Proximity_LiveEmitters(emitters, 64);
    for (int i = 0; i < n; i++) {
        if (!affected(emitters[i]->mPos))
            continue;
        if (show)
            emitters[i]->SwitchOn();
        else if (GNumberOfPlayers != 2)
            emitters[i]->SwitchOff();
    }
}
