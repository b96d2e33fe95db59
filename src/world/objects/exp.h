// Exploding items and rings: only what the trigger commands and the skater in
// water use so far.
#pragma once

#include <cstdint>

#include "world/objects/ribbon.h"

class CItem;
struct SFace;

// Breaks an environment item, or one face of it (null: the whole item).
void Exp_ExplodeEnvItem(CItem* item, SFace* face, int damage);

// A ring of `segments` points growing from its centre up to maxRadius.
class CRingBit : public CPolyLine {
public:
    CRingBit(const CVector& centre, int maxRadius, uint8_t r, uint8_t g, uint8_t b, int segments, int growth);
    void Update() override;
};
