#include "objects/beam.h"

// The beam arrives with its own module; until then it is a counted bit at its start.
CBeamRibbon::CBeamRibbon(const CVector& start, const CSVector&, int, uint16_t life, uint16_t, int, int, int, uint8_t,
                         uint32_t)
{
    mPos = start;
    mLife = life;
}
