// The drawing palettes a reinstall may leave behind: each must lie in a loaded
// file's block or hold a copy of its own; one that does neither points into
// freed memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/d3dtex.h"
#include "world/spool.h"

inline bool DrawingPaletteLive(const D3DPaletteListEntry& p)
{
    if (p.ownsPal)
        return true;
    const auto* at = reinterpret_cast<const uint8_t*>(p.pal);
    for (const SPSXRegion& r : PSXRegions)
        if (r.pFile != nullptr && at >= r.pFile && at + 2 * size_t(p.numColors) <= r.pFile + r.FileSize)
            return true;
    return false;
}
