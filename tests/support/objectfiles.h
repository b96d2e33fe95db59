// Files of the level objects that move and break: the car models (one small
// region each), a kickable cone prop and a breakable pane item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/psxfile.h"

namespace fixture {

// The car models' file names by object type 213 to 219.
const std::vector<std::string>& CarModelNames();
// A car model file: a one-part animated model (one still animation), a box
// halfX across, `height` tall above its base at y = 0, halfZ long (whole
// units); `extra` adds a thinner model after it (a smaller footprint: the
// collision box must stay the first's).
PsxFile CarModelFile(int halfX = 40, int height = 150, int halfZ = 100, bool extra = true);

// The cone prop: a four-sided orange pyramid kConeHalf across and kConeHeight
// tall standing on y = 0, one model under checksum kConeChecksum.
constexpr int kConeHalf = 20;
constexpr int kConeHeight = 60;
constexpr std::uint32_t kConeChecksum = 0xC0E0C0E0u;
PsxModel ConeModel();
PsxFile ConePropFile();

// The pane item (model 0, item 0 at x = 1000, model flag 0x2, two small
// textures): faces in order a breakable glass triangle, a breakable glass
// quad, a breakable textured quad, a breakable textured triangle, an
// unbreakable flat quad. Model 1 (item 1) has no breakable face.
enum : int {
    kPaneGlassTriangle,
    kPaneGlassQuad,
    kPaneTexturedQuad,
    kPaneTexturedTriangle,
    kPaneUnbreakable,
    kPaneFaces
};
PsxFile PaneItemFile();
// A model of `textured` breakable textured quads, then one breakable glass triangle.
PsxModel TexturedThenGlassModel(int textured);

} // namespace fixture
