// The shop screens' files from code: the deck barrel (five side models whose
// textures carry the given checksums), the two-part truck, deck pictures and
// the screens' pictures and fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/tempdir.h"

namespace fixture {

// Side i: one quad facing the viewer, textured with an 8-bit w x h texture of
// checksum checksums[i].
Bytes BarrelPsx(const std::vector<std::uint32_t>& checksums, int w, int h);
// Two small untextured parts.
Bytes TruckPsx();
// An 8-bit deck picture of one colour (0xRRGGBB).
Bytes DeckPicture(int w, int h, std::uint32_t colour);

// Into the data folder: "barrel.psx", "truck.psx", the placeholder
// "r7d__00z.bmp" (grey), the icons, arrows, dots, windows, prompts and
// backgrounds, and the fonts every shop screen loads.
void WriteShopFiles(const TempDir& dir, const std::vector<std::uint32_t>& barrelChecksums, int w, int h);

} // namespace fixture
