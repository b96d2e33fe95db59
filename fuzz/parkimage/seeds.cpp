// Seed park images for the park image harness, built from code: every size,
// pieces and risers, gaps of both states, and an older image.
#include <cstdint>
#include <vector>

#include "support/parkimage.h"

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
    return seeds;
}
