#include "world/objects/exp.h"

#include "runtime/standin.h"

// Exploding items arrive with their own module; until then nothing breaks.
void Exp_ExplodeEnvItem(CItem*, SFace*, int) { StandIn_Note("Exp_ExplodeEnvItem"); }

// Until the rings are built a ring is an empty line that goes at its first update.
CRingBit::CRingBit(const CVector& centre, int, uint8_t, uint8_t, uint8_t, int segments, int) : CPolyLine(segments)
{
    mPos = centre;
}

void CRingBit::Update() { Die(); }
