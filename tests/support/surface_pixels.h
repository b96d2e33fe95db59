// Reading and writing single RGB565 pixels of a surface, through its pitch.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/display.h"

inline uint16_t SurfacePixel(const plat::Surface* s, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, s->Pixels() + y * s->Pitch() + x * 2, 2);
    return v;
}

inline void SetSurfacePixel(plat::Surface* s, int x, int y, uint16_t v)
{
    std::memcpy(s->Pixels() + y * s->Pitch() + x * 2, &v, 2);
}
