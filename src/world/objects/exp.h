// Exploding items and the rings that spread on water.
#pragma once

#include <cstdint>

#include "world/objects/ribbon.h"

class CItem;
struct SFace;

// Breaks an environment item, or one face of it. A model that breaks as a
// whole bursts every breakable face at damage 0xFFFF and ignores lower damage;
// any other model breaks only the face given. Items not in the environment
// chain are left alone.
void Exp_ExplodeEnvItem(CItem* item, SFace* face, int damage);
// The same for the first environment item of that model; nothing when none.
void Exp_ExplodeEnvItemByIndex(uint32_t modelChecksum, int damage);

// A flat circle of `segments` line segments round its centre, growing by
// `growth` units a frame up to maxRadius (at least 1) while it fades to black;
// it dies on reaching the full radius.
class CRingBit : public CPolyLine {
public:
    CRingBit(const CVector& centre, int maxRadius, uint8_t r, uint8_t g, uint8_t b, int segments, int growth);
    void Update() override;

    uint8_t mR{};
    uint8_t mG{};
    uint8_t mB{};
    int mMaxRadius{}; // whole units
    int mRadius{};    // whole units
    int mGrowth{};    // whole units a frame
    int mStartAngle{};
};
