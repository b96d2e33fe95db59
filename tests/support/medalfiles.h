// The medal files as fixtures: the medal panel's window and medal pictures,
// and "skmedals", the model file of the three medals (gold, silver, bronze)
// found by checksum.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/bytes.h"
#include "support/psxfile.h"

namespace fixture {

// The medals' model checksums, gold first.
constexpr std::uint32_t kMedalModelChecksums[3] = {0x54636518, 0xBA6D0434, 0x2364558E};

// The window: 160 by 40, white then dark blue side by side; each medal 16 by
// 16, two colours side by side (gold: yellow and orange, silver: grey and
// white, bronze: brown and red).
constexpr int kMedalWindowWidth = 160, kMedalWindowHeight = 40;
constexpr int kMedalIconSize = 16;
constexpr std::uint32_t kMedalIconColours[3][2] = {{0xFFFF00, 0xFF8000}, {0x808080, 0xFFFFFF}, {0x804000, 0xFF0000}};
// Writes "r7win4.bmp", "r7medal1.bmp", "r7medal2.bmp" and "r7medal3.bmp".
void WriteMedalPanelFiles(const std::filesystem::path& dataFolder);

// Three flat models of 16, 12 and 8 units square, gold, silver and bronze
// coloured, under the checksums above.
PsxFile SkMedals();
// The TAG arrow of "items": a flat red quad 40 units long and 16 wide,
// pointing along +z, under its checksum.
constexpr std::uint32_t kTagArrowChecksum = 0x4605a8d0;
PsxModel TagArrowModel();

// Writes it as "skmedals.psx".
void WriteSkMedals(const std::filesystem::path& dataFolder);

} // namespace fixture
