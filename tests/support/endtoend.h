// The data folder of the end-to-end run: what `corvel -L1` reads for level 0
// ("SkMar_T") and for the first skater in a one-player career: its model and
// part names (named as the skater table names them), the shared animations,
// items and effects, the panel's sprites, the loading screen's sprite and font
// and the board. It grows with the game: each module that comes to read a
// file of the level adds it here.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/psxfile.h"

namespace fixture {
// Animations in the shared set: at least as many as the skater starts with.
constexpr int kEndToEndAnimCount = 47;
// Parts of the fixture skater: up to the board's (16 to 18).
constexpr int kEndToEndSkaterParts = 19;
// Half the side of the level's square floor, in whole units.
constexpr int kEndToEndFloorHalf = 1000;
// The level: its floor (model 0) at y = 0 under the restart point, in a zone
// grid.
PsxFile EndToEndLevel();
// The shared skater animations: the fixture skater's hierarchy, one frame each.
PsxFile EndToEndSkaterAnims();
// The fixture skater: body, legs and a board part visible, the rest single
// points.
PsxFile EndToEndSkater();
// Its part names, as the skater's and the animations' name files list them.
std::vector<std::pair<std::string, std::string>> EndToEndSkaterPartNames();
} // namespace fixture

// The sky colour (0xRRGGBB, in two words) that the level's AUTOEXEC sets.
constexpr int EndToEndSkyHigh = 0x30;
constexpr int EndToEndSkyLow = 0x6090;

// Writes the folder's files below `folder` (created when missing).
void WriteEndToEndFolder(const std::filesystem::path& folder);
// Files of the folder that the level load reads, in the order it reads them.
const std::vector<std::string>& EndToEndLoadFiles();
