// Moving platforms and props of the trigger nodes (object type 402).
#pragma once

#include <cstdint>

#include "world/objects/ob.h"

class CPlatform : public CSuper {
public:
    // data: the object's data inside node `node`.
    CPlatform(const void* data, uint16_t node);
    ~CPlatform() override;

    uint32_t mScriptFlags = 0; // PLATFORM_ state bits, tested by scripts
    uint8_t mBroken = 0;       // set when a trigger command breaks it
};

// State bits of a platform's flags word.
enum : uint32_t {
    PLATFORM_KICKABLE = 0x10,
    PLATFORM_KICKED = 0x20, // flying and tumbling
};

class CPelko;
// Kicks a kickable platform away from the skater with that velocity.
void Platform_Bounce(CPlatform* platform, CPelko* skater, const CVector& velocity);
// Kicks every kickable platform the skater's move this frame touches.
void Platform_CheckBouncy(CPelko* skater);
