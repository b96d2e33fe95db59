#include "world/objects/powerup.h"

// Pick-ups arrive with their own module; until then none is made.
CPowerUp* PowerUp_Create(uint16_t, const CVector*, int, uint16_t, uint16_t) { return nullptr; }

void CPowerUp::SetGravity(int, uint8_t) {}

void CPowerUp::SetLinkNode(uint16_t) {}
void PowerUp_Collect(CPowerUp*, CPelko*) {}
