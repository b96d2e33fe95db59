// The smoke-jet beam: only what the script objects use so far.
#pragma once

#include <cstdint>

#include "objects/bit.h"

class CBeamRibbon : public CBit {
public:
    // life 0xFFFF: a permanent beam; texture is a texture checksum.
    CBeamRibbon(const CVector& start, const CSVector& direction, int length, uint16_t life, uint16_t hitKind, int r,
                int g, int b, uint8_t scrollSpeed, uint32_t texture);
};
