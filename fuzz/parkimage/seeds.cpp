// Seed park images for the park image harness, built from code: every size,
// pieces and risers, gaps of both states, an older image, and a park whose
// build places every kind of thing: a finished gap between two pieces and one
// still being placed, rails and a ledge, both skaters' starts, a pool piece,
// a riser with a piece on it and pieces side by side (and, in the second
// theme, pieces the build refuses).
#include <cstdint>
#include <vector>

#include "game/park/editorpieces2.h"
#include "support/parkimage.h"
#include "support/parktheme.h"

using namespace fixture;

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](const ParkImage& image) {
        const Bytes b = BuildParkImage(image);
        seeds.emplace_back(b.begin(), b.end());
    };
    for (int size = 0; size < 5; size++) {
        ParkImage image;
        image.SizeIndex = size;
        image.Theme = size % 4;
        ParkImageCell& riser = image.At(1, 2);
        riser.Save = {40, 255, 60, 255, 255};
        riser.Rotation = {1, 0, 3, 0, 0};
        riser.Count = 3;
        image.At(ParkImageWidth(size) - 1, ParkImageHeight(size) - 1).Save[0] = 10;
        image.Gaps[0] = {{1, 5}, {2, 0}, {2, 4}, {0, 2}, {1, 0}, {0, 3}, 1, "Over it", 4000};
        image.Gaps[3] = {{3, 3}, {0, 0}, {1, 1}, {}, {}, {}, 2, "Half", 1000};
        add(image);
    }
    ParkImage old;
    old.Version = 20002;
    old.At(4, 4).Save[0] = 12;
    add(old);

    // Pieces by their ids in the first theme's column, as the editor saves them.
    const auto save = [](int piece) { return uint8_t(TranslatePieceOut(piece)); };
    constexpr int kRailless = 3, kStart2 = 139;
    for (int theme = 0; theme < 2; theme++) {
        ParkImage play;
        play.Theme = theme;
        play.At(3, 3).Save[0] = save(kBench);
        play.At(4, 3).Save[0] = save(kRailless);
        play.At(8, 3).Save[0] = save(kRailless);
        play.At(8, 4).Save[0] = save(kRailless);
        play.At(5, 8).Save[0] = save(kParkRailPiece);
        play.At(5, 8).Rotation[0] = 1;
        play.At(10, 10).Save[0] = save(kStart1);
        play.At(12, 10).Save[0] = save(kStart2);
        play.At(12, 10).Rotation[0] = 2;
        play.At(14, 14).Save[0] = save(kPoolSide);
        ParkImageCell& riser = play.At(18, 4);
        riser.Save = {save(kRiser1), save(kBench), 255, 255, 255};
        riser.Count = 2;
        play.Gaps[0] = {{3, 8}, {0, 0}, {3, 3}, {0, 2}, {1, 0}, {0, 1}, 1, "Bench to box", 500};
        play.Gaps[4] = {{5, 18}, {0, 1}, {8, 4}, {3, 1}, {}, {}, 2, "Rail to riser", 250};
        if (theme == 1) {
            // Pieces the build cannot stand: one over the pool piece, one
            // half out of the park.
            play.At(15, 15).Save[0] = save(kRailless);
            play.At(23, 23).Save[0] = save(kPoolSide);
        }
        add(play);
    }
    return seeds;
}
