// Reading and writing single RGB565 pixels of a surface, through its pitch,
// and the hash of a picture that golden-frame tests compare.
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

// FNV-1a over the surface's first width x height pixels (not its pitch), low
// byte first.
inline uint32_t SurfaceHash(const plat::Surface* s, int width, int height)
{
    uint32_t h = 2166136261u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t p = SurfacePixel(s, x, y);
            h = (h ^ (p & 0xFF)) * 16777619u;
            h = (h ^ (p >> 8)) * 16777619u;
        }
    return h;
}
