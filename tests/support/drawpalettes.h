// The drawing palettes a reinstall may leave behind: each must hold a copy of
// its own or be the colours of a palette record, of its checksum and colour
// count, in a file loaded now. A palette whose file went points into freed
// memory, or, when the next file landed in the same block, into whatever the
// new file holds there: a record of its own layout another entry took when it
// loaded, or bytes that are no record at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "pc/d3dtex.h"
#include "world/spool.h"

// Whether `p` is the colours of a palette record of `r`'s loaded file (files
// loaded under the checksum offset set now).
inline bool DrawingPaletteInFile(const D3DPaletteListEntry& p, const SPSXRegion& r)
{
    const uint32_t* tail = r.pFile != nullptr ? Spool_SkipChunks(reinterpret_cast<uint32_t*>(r.pFile)) : nullptr;
    if (tail == nullptr)
        return false;
    const uint64_t size = r.FileSize;
    bool ok = true;
    auto word = [&](uint64_t at) -> uint64_t {
        if (!ok || at + 4 > size) {
            ok = false;
            return 0;
        }
        return Psx_Read32(r.pFile + at);
    };
    // The tail: the model checksums, the texture list, then the two palette tables.
    uint64_t at = uint64_t(reinterpret_cast<const uint8_t*>(tail) - r.pFile);
    at += 4 * word(12 + 36 * word(8));
    at += 4 + 4 * word(at);
    for (const auto& [colours, recordBytes] : {std::pair{16, 36ull}, std::pair{256, 516ull}}) {
        const uint64_t count = word(at);
        at += 4;
        for (uint64_t i = 0; ok && i < count && at + (i + 1) * recordBytes <= size; i++) {
            const uint8_t* record = r.pFile + at + i * recordBytes;
            if (reinterpret_cast<const uint8_t*>(p.pal) == record + 4)
                return p.numColors == colours && p.checksum == Psx_Read32(record) + uint32_t(SpoolChecksumOffset);
        }
        at += count * recordBytes;
    }
    return false;
}

inline bool DrawingPaletteLive(const D3DPaletteListEntry& p)
{
    if (p.ownsPal)
        return true;
    // A record is registered once, by its file's load: a second entry on the
    // same colours outlived the file it was made for.
    for (const D3DPaletteListEntry* q = palFront; q != nullptr; q = q->next)
        if (q != &p && !q->ownsPal && q->pal == p.pal)
            return false;
    for (const SPSXRegion& r : PSXRegions)
        if (DrawingPaletteInFile(p, r))
            return true;
    return false;
}
