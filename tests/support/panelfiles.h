// The panel's fonts and sprites as fixture files: every font 49 glyphs (the
// letters, digits and punctuation of the standard mapping), 8 wide; each
// sprite two saturated colours side by side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// Names of the files written, in the order the panel's set-up reads them.
const std::vector<std::string>& PanelFileNames();
// Writes them into the data folder.
void WritePanelFiles(const std::filesystem::path& dataFolder);
// Writes the bytes as a file, making its folders.
void WriteFixtureFile(const std::filesystem::path& path, const std::string& bytes);
// The one-colour-a-half picture the sprites are made of.
std::string HalvesPicture(int width, int height, std::uint32_t left, std::uint32_t right);

} // namespace fixture
