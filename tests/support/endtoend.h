// The data folder of the end-to-end run: what `corvel -L1` reads for level 0
// ("SkMar_T") and the first skater's model and part names, named as the
// skater table names them. It grows with the game: each module that comes to
// read a file of the level adds it here.
#pragma once

#include <filesystem>

// The sky colour (0xRRGGBB, in two words) that the level's AUTOEXEC sets.
constexpr int EndToEndSkyHigh = 0x30;
constexpr int EndToEndSkyLow = 0x6090;

// Writes the folder's files below `folder` (created when missing).
void WriteEndToEndFolder(const std::filesystem::path& folder);
