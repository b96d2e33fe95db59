// A skater as the game loads it, as two files: an animation file whose
// animation is proved for `parts` parts (that many items, every part hung
// from part 0) and a model file of `models` models, each a part of its own,
// with `parts` items. The two counts may differ, as a mismatched pair does.
// Every pose of part p at frame f is upright at SkaterPairPose(p, f).
#pragma once

#include <cstdint>

#include "support/bytes.h"
#include "support/psxfile.h"

class CSuper;

namespace fixture {

enum class SkaterAnim { Plain, Packed, Tween };

struct SkaterPair {
    PsxFile anims;
    PsxFile model;
};

// Frames of the pair's one animation (animation 0).
constexpr int kSkaterPairFrames = 3;

SkaterPair MakeSkaterPair(SkaterAnim kind, int parts, int models);
// The translation of part p's pose at frame f (sixteenths of a unit).
Pose SkaterPairPose(int part, int frame);
// The colour of model k's one face.
std::uint32_t SkaterPairColour(int model);

// A hierarchical object on `region` (a pair's model region) at (x, y, z)
// whole units, lit by the default light: the skater the pair's files make.
CSuper* NewPairSkater(int region, int x = 0, int y = 0, int z = 200);

// The loader harness's input of a pair: the tag "PAIR", the animation file's
// length (32 bits), the animation file, then the model file.
Bytes SkaterPairInput(const SkaterPair& pair);

} // namespace fixture
