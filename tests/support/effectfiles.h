// Sprite and texture files that answer, after the shared effects file, for
// the pictures that effects made during play look up by name or checksum:
// a second sprite file with its own "Shadow", "smoke" and "Buttons", and a
// file whose one texture carries the smoke jet's checksum. A trigger file
// loads them (command 126) and clears them (command 127) under live effects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// Where the jet's script object stands (whole units): ahead of level 0's
// restart point, where the camera looks, within a permanent jet's showing
// distance.
constexpr int kJetX = 0, kJetY = -40, kJetZ = -200;
// Level 0's triggers as the end-to-end folder has them (its AUTOEXEC sets the
// environment, fog, sky, restart point and object file), whose AUTOEXEC then
// loads both files above (command 126) and clears each file of
// `autoexecClears` (command 127, by region name); a pick-up made at start,
// whose shadow takes the "Shadow" sequence, and a script object made at level
// start at the jet's place that starts a permanent smoke jet. With
// `playClears`, a command point clears those (command 127) when another script
// object, made at level start, pulses it `playClearFrames` frames into play.
std::string EffectsLevelTriggers(const std::vector<std::string>& autoexecClears,
                                 const std::vector<std::string>& playClears = {}, int playClearFrames = 0);

} // namespace fixture
