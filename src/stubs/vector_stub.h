// Stand-in for the fixed-point vector classes until the vector module lands:
// only the components the utilities read. Replace the include of this header
// with base/vector.h then.
#pragma once

#include <cstdint>

class CVector {
public:
    int32_t vx = 0;
    int32_t vy = 0;
    int32_t vz = 0;
};

class CSVector {
public:
    int16_t vx = 0;
    int16_t vy = 0;
    int16_t vz = 0;
};
