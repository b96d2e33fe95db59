// Pick-ups: only what the script objects use so far.
#pragma once

#include <cstdint>

#include "world/objects/ob.h"

class CPowerUp : public CBody {
public:
    // Vertical acceleration (mAcc y) and the y shift of mFric.
    void SetGravity(int gravity, uint8_t yFriction);
    // Collecting the pick-up pulses the links of that node.
    void SetLinkNode(uint16_t node);
};

class CPelko;

// The skater's path entered the pick-up's sphere: the skater collects it.
void PowerUp_Collect(CPowerUp* powerUp, CPelko* skater);

// A pick-up of that type at pos; null when none was made.
CPowerUp* PowerUp_Create(uint16_t type, const CVector* pos, int flags, uint16_t life, uint16_t node);
