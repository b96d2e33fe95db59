/*
 * Keeps the background objects in a linked list, turns them by their angular velocity, and
 * switches them on and off by index. Construction links an object in and destruction takes it out,
 * with NumBackgrounds following both.
 */
#include "world/objects/backgrnd.h"

#include "platform/reset.h"
#include "runtime/debug.h"
#include "world/objects/trig.h"
#include "world/spool.h"

SBackgroundState gBackground;
uint16_t& NumBackgrounds = gBackground.NumBackgrounds;

CBackground::CBackground(int modelChecksum, const CSVector&)
{
    InitItem(Trig_ObjectPSXName);
    mModel = uint16_t(Spool_GetModel(uint32_t(modelChecksum), mRegion));
    mFlags &= uint16_t(~ITEMFLAGS_ISSUPER);
    mCBodyFlags &= uint16_t(~(CBODY_RADIALSUSPENSION | CBODY_CANBESEEDED));
    AttachTo(&BackgroundList);
    // The index is the count before this object is added, so the first one gets 0.
    mIndex = NumBackgrounds;
    NumBackgrounds++;
}

CBackground::~CBackground()
{
    DeleteFrom(&BackgroundList);
    DEBUG_SetAssertSite("backgrnd", __LINE__);
    ASSERTER(NumBackgrounds != 0, "Background index error");
    NumBackgrounds--;
}

void CBackground::AI() { mAngles += mAngVel; }

namespace {
CBackground* findBackground(uint16_t index)
{
    // Every entry of the list is cast to CBackground, so nothing else may be linked into it.
    for (CBody* b = BackgroundList; b; b = static_cast<CBody*>(b->mNextItem))
        if (static_cast<CBackground*>(b)->mIndex == index)
            return static_cast<CBackground*>(b);
    return nullptr;
}
} // namespace

void Background_SetFlag(uint16_t index)
{
    // An index with no object is ignored.
    if (CBackground* b = findBackground(index))
        b->mFlags |= ITEMFLAGS_INACTIVE;
}

void Background_ClearFlag(uint16_t index)
{
    if (CBackground* b = findBackground(index))
        b->mFlags &= uint16_t(~ITEMFLAGS_INACTIVE);
}

void Background_ResetForTest() { gBackground = {}; }
CORVEL_RESET("background", 540, Background_ResetForTest)
