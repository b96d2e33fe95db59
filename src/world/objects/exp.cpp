#include "world/objects/exp.h"

#include <algorithm>

#include "base/utils.h"
#include "runtime/debug.h"
#include "runtime/matrix.h"
#include "world/objects/ob.h"
#include "world/objects/obutils.h"
#include "world/objects/shatter.h"
#include "world/spool.h"

namespace {

// One whole-unit offset from the centre at an angle, as the ring's points
// stand: each product truncated to whole units.
CVector RingPoint(const CVector& centre, int angle, int radius)
{
    return CVector(centre.vx + (rcos(angle) * radius) / 4096 * 4096, centre.vy,
                   centre.vz + (rsin(angle) * radius) / 4096 * 4096);
}

} // namespace

void Exp_ExplodeEnvItem(CItem* item, SFace* face, int damage)
{
    // An item no longer in the chain went with its unloaded region.
    if (!Utils_InEnviroItemList(item))
        return;
    const int region = item->mRegion;
    const bool loaded = region < MAXPSXS && PSXRegions[region].State != 0 &&
                        (PSXRegions[region].pModelTable || PSXRegions[region].pBuiltModels);
    ASSERT_HERE(loaded, "Eh? Env item spooled out??");
    if (!loaded)
        return;
    const SModel* model = Spool_GetItemModel(item);
    if (!model)
        return;
    if (model->Flags & MODELFLAGS_BREAKSWHOLE) {
        // Such a model holds no hit count, so only a full blow breaks it.
        if (damage == 0xFFFF)
            Shatter_AtPoint(item, 1, 1);
        return;
    }
    if (face)
        Shatter_Face(item, face, 1, 1, 1, 1, 1);
}

void Exp_ExplodeEnvItemByIndex(uint32_t modelChecksum, int damage)
{
    if (CItem* item = Spool_FindEnvItemByModel(modelChecksum))
        Exp_ExplodeEnvItem(item, nullptr, damage);
}

CRingBit::CRingBit(const CVector& centre, int maxRadius, uint8_t r, uint8_t g, uint8_t b, int segments, int growth)
    : CPolyLine(segments)
{
    mPos = centre;
    // The fade divides by the full radius.
    mMaxRadius = std::max(maxRadius, 1);
    mGrowth = growth;
    mStart = centre;
    mR = r, mG = g, mB = b;
    const uint32_t colour = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    for (int i = 0; i < mNumSegments; i++) {
        mpPoints[i].mColour = (mpPoints[i].mColour & 0xFF000000u) | colour;
        mpPoints[i].mPos = centre;
    }
    mStartAngle = Utils_Random(4096);
    SetSemiTrans();
}

void CRingBit::Update()
{
    mRadius += mGrowth;
    if (mRadius >= mMaxRadius) {
        mRadius = mMaxRadius;
        Die();
    }
    const int fade = (mMaxRadius - mRadius) * 256 / mMaxRadius;
    const int n = mNumSegments;
    // A ring whose point count was refused has no points to place.
    if (n <= 0)
        return;
    const int step = 4096 / n;
    int angle = mStartAngle;
    mStart = RingPoint(mPos, angle, mRadius);
    const uint32_t colour =
        uint32_t((fade * mR) >> 8) | uint32_t((fade * mG) >> 8) << 8 | uint32_t((fade * mB) >> 8) << 16;
    for (int i = 0; i < n; i++) {
        SPolyLinePoint& p = mpPoints[i];
        p.mColour = (p.mColour & 0xFF000000u) | colour;
        angle += step;
        p.mPos = i == n - 1 ? mStart : RingPoint(mPos, angle, mRadius);
    }
}
