// A hierarchical figure for the packed-animation cache: every part is a flat
// model and an item of its own, hung from part 0, and its packed animations
// place the parts so that a pose read back tells which animation, frame and
// part it came from.
#pragma once

#include <vector>

#include "support/psxfile.h"

namespace fixture {

struct FigureAnim {
    int frames = 1;
    // The number its poses show in place of its own (-1: its own), for a file
    // whose animation k is not another file's.
    int shows = -1;
    // Parts whose channels the body holds (-1: all). A body short of the
    // figure's parts is the chunk's last and ends with it, so it does not fit.
    int parts = -1;
};

// Part p of animation a (or of one showing a) at frame f: unturned, at
// (a, f, 8 p).
Pose FigurePlace(int anim, int part, int frame);

// One file with the figure's models, items, hierarchy and animations.
PsxFile PackedFigure(int parts, const std::vector<FigureAnim>& anims);
// The hierarchy and animations alone, with no items (so proved against no
// model), and the models and items alone: an animation file and the model
// file that plays it (Spool_LoadModelWithAnims).
PsxFile PackedFigureAnims(int parts, const std::vector<FigureAnim>& anims);
PsxFile PackedFigureModel(int parts);

} // namespace fixture
