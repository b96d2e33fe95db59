// The level select's pictures and globe model, written into a data folder:
// one size for every preview picture and one for every level picture, each
// level's pair in colours of its own, so a test can tell them apart.
#pragma once

#include <filesystem>

#include "support/psxfile.h"

namespace fixture {

constexpr int kPreviewWidth = 96, kPreviewHeight = 64;
constexpr int kLevelPictureWidth = 160, kLevelPictureHeight = 72;

// The globe: two crossed upright quads about the model's centre, blue facing
// the camera at angle 0, green across it, both seen from either side.
PsxFile LevelSelectGlobe();
// "r7bgd3.bmp", "globe.psx", "r7crossh.bmp", "r7win5.bmp",
// the preview placeholder "r7rend01.bmp" (level 0's preview too) and
// "levna.bmp", the level-picture placeholder "r7levl00.bmp" with
// "r7levl01.bmp" and "r7levl10.bmp".
void WriteLevelSelectFiles(const std::filesystem::path& data);

} // namespace fixture
