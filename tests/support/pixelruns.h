// Level files whose extra texture record lies where its pixels run over
// another part of the file: an item, the model table, chunk headers and
// lengths, the tail's counts, the record table, a palette, another record.
// Every palette moves its key colour away from index 0, so an exchange of
// the key colour made in the file would rewrite the part it covers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/psxfile.h"

namespace fixture {

struct PixelRunCase {
    std::string name; // also the regression file's name
    PsxBuilt file;
    // The bytes the extra record's pixels cover.
    std::size_t coveredFrom = 0, coveredTo = 0;
    // The loader's reason when the file must be refused; empty when it loads.
    std::string refusal;
};

// The file every case is made from: three items and models (model 0 textured),
// chunks HIER, RGBs, pulse and raw animations, eight texture checksums and
// two textures (256 colours, key colour at 0x33; 16 colours, key colour at 5)
// and the extra record (256 colours).
PsxFile PixelRunBase();
// Raw animations of three parts: three frames stored every second frame, and two.
PsxChunk TwoRawAnimsOfThreeParts();
std::vector<PixelRunCase> PixelRunCases();

} // namespace fixture
