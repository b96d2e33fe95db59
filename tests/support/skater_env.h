// The skater's test bed: the loaders' bed with a fixture level loaded as an
// environment: a square floor 800 units across at y = 0 around the origin
// (model 0), optional further collision models, one zone grid of 2 x 2 cells
// that lists every item.
#pragma once

#include <string>
#include <vector>

#include "support/psxfile.h"
#include "support/spool_env.h"
#include "world/spool.h"

constexpr int kFloorHalf = 400; // whole units

// The level: the floor, then one item per extra model at the origin.
inline fixture::PsxFile SkaterFloorLevel(const std::vector<fixture::PsxModel>& extra = {})
{
    using namespace fixture;
    constexpr std::int32_t U = 4096;
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, kFloorHalf)}));
    f.items.push_back({0, 0, 0, 0, 0});
    std::vector<std::uint32_t> all{0};
    for (size_t i = 0; i < extra.size(); i++) {
        f.models.push_back(extra[i]);
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i + 1)});
        all.push_back(std::uint32_t(i + 1));
    }
    const std::int32_t edge = 2 * kFloorHalf * U;
    f.chunks.push_back(ZoneChunk(-edge, -edge, edge, edge, 2, 2, {{all, all}, {all, all}}));
    return f;
}

// Loads a fixture level as an environment region; -1 when refused.
inline int LoadSkaterLevel(const TempDir& dir, const std::string& name, const fixture::PsxFile& level)
{
    dir.write("data/" + name + ".psx", fixture::BuildPsx(level).bytes);
    const int region = Spool_PSX(name.c_str(), 1, 0, 1);
    SpoolSync();
    return region;
}

class SkaterTest : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        region = LoadSkaterLevel(dir, "floor", SkaterFloorLevel(ExtraModels()));
        ASSERT_GE(region, 0);
    }
    virtual std::vector<fixture::PsxModel> ExtraModels() { return {}; }
    int region = -1;
};
