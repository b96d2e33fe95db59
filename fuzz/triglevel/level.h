// What the level harness and its seeds share: the object and effect files
// the harness writes beside level 0's own, for trigger files to load, clear
// and bind objects to, and how many frames each input plays.
#pragma once

#include "support/effectfiles.h"

namespace triglevel {

// Hierarchical object files, each of as many models as parts and one packed
// animation of three frames: a small one, and one of the most parts a
// hierarchy may have.
constexpr const char* kFewParts = "objtwo";
constexpr int kFewPartCount = 2;
constexpr const char* kManyParts = "objmany";
constexpr int kManyPartCount = 30;

// A second sprite file, loaded after "bits": its "Shadow", "smoke" and
// "Buttons" sequences answer the lookups of effects made after it loads.
constexpr const char* kSprites = fixture::kSecondSpritesName;
// The file whose texture list carries the smoke jet's texture, here with a
// model of faces textured by it: a platform of it breaks into shards of that
// texture.
constexpr const char* kJetTexture = fixture::kJetTextureName;

// Frames played after the loading screen: enough for a script to wait, act
// and have the result drawn a few times, and for a skater started just above
// the floor to land (by the eighth) and raise dust (from the tenth).
constexpr int kFrames = 16;

} // namespace triglevel
