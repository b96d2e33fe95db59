#include "world/objects/beam.h"

// The beam arrives with its own module; until then it is a counted bit at its start.
CBeamRibbon::CBeamRibbon(const CVector& start, const CSVector&, int, uint16_t life, uint16_t, int, int, int, uint8_t,
                         uint32_t)
{
    mPos = start;
    mLife = life;
}

// The proximity emitter arrives with its own module; until then it is a
// counted bit at its place that shows nothing.
CProximityBit::CProximityBit(const CVector& position, uint16_t node, uint16_t, uint16_t, uint16_t, uint16_t, uint8_t,
                             uint8_t, uint8_t, uint8_t, uint8_t, uint8_t)
{
    mPos = position;
    mNode = node;
}

void CProximityBit::SwitchOn() { mSwitchedOn = 1; }
void CProximityBit::SwitchOff() { mSwitchedOn = 0; }

int Proximity_LiveEmitters(CProximityBit** out, int max)
{
    int n = 0;
    for (CBit* b = NonRenderedBitList; b && n < max; b = b->mpNext)
        if (auto* p = dynamic_cast<CProximityBit*>(b); p && !p->mDead)
            out[n++] = p;
    return n;
}

CProximityBit* Proximity_FindForNode(uint16_t node)
{
    for (CBit* b = NonRenderedBitList; b; b = b->mpNext)
        if (auto* p = dynamic_cast<CProximityBit*>(b); p && !p->mDead && p->mNode == node)
            return p;
    return nullptr;
}
