// The grinding test level: shapes over the skater test bed's floor (y = 0,
// 400 units each way) and the rail chains along them, from code.
#pragma once

#include <vector>

#include "support/psxfile.h"
#include "support/trigfile.h"

namespace fixture {

// Node numbers of the level's trigger file (node 0 is a restart point).
enum RailLevelNode : int {
    // A rail 40 units above the floor along z = 100: over a thin support wall
    // from x = -150 through 0 to 150, then on to x = 250 with nothing under it.
    kRaisedRailStart = 1,
    kRaisedRailMiddle = 2,
    kRaisedRailSupportEnd = 3,
    kRaisedRailEnd = 4,
    // A rail 40 units up along z = 250 from x = -150 to 0 that bends by a
    // right angle there, on toward +z to z = 350.
    kBendRailStart = 5,
    kBendRailBend = 6,
    kBendRailEnd = 7,
    // A ledge against a wall: a shelf 50 units up over z = -230..-170 with a
    // wall standing across it at z = -200, up to 250 units; its rail runs
    // along z = -185 from x = -150 to 150, between the wall and the edge.
    kLedgeRailStart = 8,
    kLedgeRailEnd = 9,
};
constexpr int kRaisedRailZ = 100, kRaisedRailY = -40;
constexpr int kBendRailZ = 250, kBendRailY = -40;
constexpr int kLedgeRailZ = -185, kLedgeRailY = -50, kLedgeWallZ = -200, kLedgeEdgeZ = -170;

// The level's collision models (each placed once at the origin): the support
// wall, the shelf with its front, and the wall behind the ledge rail.
std::vector<PsxModel> RailLevelModels();
// Its trigger file: the restart point "Start" and the three chains.
TrigFile RailLevelTriggers();

} // namespace fixture
