// Seed ring pairs for the face overlap harness, built from code, among them
// two whose crossings take more points than a face pair may.
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Rings(const std::vector<std::vector<int16_t>>& rings)
{
    std::vector<uint8_t> out;
    for (const auto& r : rings) {
        out.push_back(uint8_t(r.size() / 2 - 3)); // count byte: 3 + n
        for (size_t i = 0; i + 1 < r.size(); i += 2) {
            const int16_t v[3] = {r[i], r[i + 1], 0};
            const auto* p = reinterpret_cast<const uint8_t*>(v);
            out.insert(out.end(), p, p + sizeof v);
        }
    }
    return out;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    const std::vector<int16_t> wall = {0, 0, 340, 0, 340, -170, 0, -170};
    const std::vector<int16_t> tall = {0, 0, 340, 0, 340, -340, 0, -340};
    const std::vector<int16_t> shifted = {100, 0, 440, 0, 440, -170, 100, -170};
    const std::vector<int16_t> tri = {0, 0, 300, 0, 0, -300};
    // Two combs of 22 points, teeth up and teeth down, whose edges cross more
    // often than a face pair may take points.
    std::vector<int16_t> up = {0, 0}, down = {0, -300};
    for (int i = 0; i < 20; i++) {
        up.insert(up.end(), {int16_t(15 * i), int16_t(i % 2 ? -200 : -60)});
        down.insert(down.end(), {int16_t(15 * i + 7), int16_t(i % 2 ? -40 : -180)});
    }
    up.insert(up.end(), {285, 0});
    down.insert(down.end(), {292, -300});
    return {Rings({wall, wall}), Rings({wall, tall}), Rings({wall, shifted}), Rings({tri, wall}), Rings({up, down})};
}
