// The smoke-jet beam and the proximity emitter's glow.
#pragma once

#include <cstdint>

#include "world/objects/bit.h"
#include "world/objects/ribbon.h"

// A wavy, scrolling textured ribbon of kPoints points shot from a start point
// along a direction; it hits the nearest skater in it (and, built with a hit
// kind of 1000 or more, the nearest script object or car).
class CBeamRibbon : public CTexturedRibbon {
public:
    static constexpr int kPoints = 10;
    // life 0xFFFF: a permanent beam; texture is a texture checksum.
    CBeamRibbon(const CVector& start, const CSVector& direction, int length, uint16_t life, uint16_t hitKind, int r,
                int g, int b, uint8_t scrollSpeed, uint32_t texture);
    void Update() override;
    // A beam whose texture is missing is not drawn.
    void Display() override;

    struct SWidthChange {
        int mTick;   // the frame (of 16) at which the target is drawn again
        int mTarget; // width the first width moves toward
    };
    SWidthChange mChange[kPoints]{};
    int mBaseX[kPoints]{};
    int mPhase[kPoints]{};
    int mSpeed[kPoints]{};
    int mAmplitude[kPoints]{}; // whole units
    uint8_t mScrollSpeed{};
    uint8_t mHitsScripted{};
    uint16_t mHitKind{};
    uint16_t mHitDelay{};
    CSVector mDirection{};
    int mLength{}; // whole units
};

// The proximity emitter of a PROXIMITYPOINT or PROXIMITYPULSEPOINT node: the
// node's four 16-bit and six 8-bit parameters in file order. While switched
// on it shows a wobbling glow as long as the first skater is within range.
class CProximityBit : public CNonRenderedBit {
public:
    CProximityBit(const CVector& position, uint16_t node, uint16_t range, uint16_t glowSize, uint16_t fringeWidth,
                  uint16_t wobble, uint8_t centreR, uint8_t centreG, uint8_t centreB, uint8_t spokeR, uint8_t spokeG,
                  uint8_t spokeB);
    ~CProximityBit() override;
    void Update() override;
    void SwitchOn();
    void SwitchOff();

    uint16_t mNode = 0xFFFF; // the node that made it
    int mGlowSize{};
    int mFringeWidth{};
    uint8_t mCentreRGB[3]{};
    uint8_t mSpokeRGB[3]{};
    uint8_t mSwitchedOn = 1;
    int mWobble{};
    int mRange{}; // whole units
    CWobblyGlow* mpGlow{};

private:
    void DeleteGlow();
};
// The first live emitter a node made, or null; the live emitters, newest
// first (at most max; returns how many).
CProximityBit* Proximity_FindForNode(uint16_t node);
int Proximity_LiveEmitters(CProximityBit** out, int max);
