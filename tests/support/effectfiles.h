// Sprite and texture files that answer, after the shared effects file, for
// the pictures that effects made during play look up by name or checksum:
// a second sprite file with its own "Shadow", "smoke" and "Buttons", and a
// file whose one texture carries the smoke jet's checksum. A trigger file
// loads them (command 126) and clears them (command 127) under live effects.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/psxfile.h"

namespace fixture {

// Region names (the files are NAME.psx).
constexpr const char* kSecondSpritesName = "fx2";
constexpr const char* kJetTextureName = "jettex";
// The texture checksum a script object's smoke jet (C_SMOKEJET_ON) looks up.
constexpr std::uint32_t kJetTextureChecksum = 0xCCE0187Cu;
// The second sprite file's two textures: a round puff ("Shadow", "smoke")
// and a plain square ("Buttons"), checksums of its own.
constexpr std::uint32_t kSecondSpritesPuff = 0x5A1F0001u;
constexpr std::uint32_t kSecondSpritesSquare = 0x5A1F0002u;

PsxFile SecondSpritesFile();
PsxFile JetTextureFile();
// Writes both into the data folder.
void WriteEffectFiles(const std::filesystem::path& data);

} // namespace fixture
