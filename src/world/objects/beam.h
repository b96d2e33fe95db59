// The smoke-jet beam: only what the script objects use so far.
#pragma once

#include <cstdint>

#include "world/objects/bit.h"

class CBeamRibbon : public CBit {
public:
    // life 0xFFFF: a permanent beam; texture is a texture checksum.
    CBeamRibbon(const CVector& start, const CSVector& direction, int length, uint16_t life, uint16_t hitKind, int r,
                int g, int b, uint8_t scrollSpeed, uint32_t texture);
};

// The proximity emitter of a PROXIMITYPOINT or PROXIMITYPULSEPOINT node: the
// node's four 16-bit and six 8-bit parameters in file order.
class CProximityBit : public CNonRenderedBit {
public:
    CProximityBit(const CVector& position, uint16_t node, uint16_t range, uint16_t glowSize, uint16_t fringeWidth,
                  uint16_t wobble, uint8_t centreR, uint8_t centreG, uint8_t centreB, uint8_t spokeR, uint8_t spokeG,
                  uint8_t spokeB);
    void SwitchOn();
    void SwitchOff();

    uint16_t mNode = 0xFFFF; // the node that made it
    uint8_t mSwitchedOn = 1;
};
// The first live emitter a node made, or null; the live emitters, newest
// first (at most max; returns how many).
CProximityBit* Proximity_FindForNode(uint16_t node);
int Proximity_LiveEmitters(CProximityBit** out, int max);
