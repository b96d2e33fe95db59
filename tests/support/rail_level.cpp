/*
 * Builds a small grinding level from shared constants: collision faces, and rail nodes that link
 * to each other by number.
 */
#include "support/rail_level.h"

namespace fixture {

std::vector<PsxModel> RailLevelModels()
{
    // Upright faces are seen from both sides: the skater meets them from
    // either.
    const ColFace support = AlongZ(kRaisedRailZ, 0, kRaisedRailZ, -35, -150, 150);
    // Up is negative y, so the shelf lies 50 units above the floor.
    const ColFace shelfTop = AlongX(-150, kLedgeRailY, 150, kLedgeRailY, -230, kLedgeEdgeZ);
    const ColFace shelfFront = AlongZ(kLedgeEdgeZ, 0, kLedgeEdgeZ, kLedgeRailY, -150, 150);
    const ColFace wall = AlongZ(kLedgeWallZ, 0, kLedgeWallZ, -250, -150, 150);
    return {CollisionModel({support, Flip(support)}), CollisionModel({shelfTop, shelfFront, Flip(shelfFront)}),
            CollisionModel({wall, Flip(wall)})};
}

TrigFile RailLevelTriggers()
{
    TrigFile f;
    // Must come first: nodes count in the order added, and the enum expects the rails to start at
    // 1.
    f.addRestart("Start");
    f.addRail({kRaisedRailMiddle}, {-150, kRaisedRailY, kRaisedRailZ});
    f.addRail({kRaisedRailSupportEnd}, {0, kRaisedRailY, kRaisedRailZ});
    f.addRail({kRaisedRailEnd}, {150, kRaisedRailY, kRaisedRailZ});
    // No links, so the chain ends here, 100 units past the support's end.
    f.addRail({}, {250, kRaisedRailY, kRaisedRailZ});
    f.addRail({kBendRailBend}, {-150, kBendRailY, kBendRailZ});
    f.addRail({kBendRailEnd}, {0, kBendRailY, kBendRailZ});
    // Only z changes from the last node, 250 to 350, which makes the right angle.
    f.addRail({}, {0, kBendRailY, kBendRailZ + 100});
    f.addRail({kLedgeRailEnd}, {-150, kLedgeRailY, kLedgeRailZ});
    f.addRail({}, {150, kLedgeRailY, kLedgeRailZ});
    return f;
}

} // namespace fixture
