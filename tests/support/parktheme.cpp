#include "support/parktheme.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include "support/trigfile.h"

namespace fixture {

PsxModel ParkBoxUnits(int w, int h, int d)
{
    PsxModel m;
    const auto x0 = std::int16_t(-w / 2), x1 = std::int16_t(w - w / 2);
    const auto z0 = std::int16_t(-d / 2), z1 = std::int16_t(d - d / 2);
    const auto top = std::int16_t(-h);
    // Vertex index = x + 2 y + 4 z over the corners (x0|x1, top|0, z0|z1).
    for (int z = 0; z < 2; z++)
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++)
                m.verts.push_back({x ? x1 : x0, y ? std::int16_t(0) : top, z ? z1 : z0, 0});
    m.normals = {{0, -4096, 0, 0}};
    // The upright quads wound the same way seen from outside (low x, high x,
    // low z, high z), so that touching boxes face each other; the top wound to
    // face up, so that it is drawn and collided with from above.
    m.faces = {Quad(4, 0, 6, 2), Quad(1, 5, 3, 7), Quad(0, 1, 2, 3), Quad(5, 4, 7, 6), Quad(0, 4, 1, 5)};
    m.box[0] = x0;
    m.box[1] = x1;
    m.box[2] = top;
    m.box[3] = 0;
    m.box[4] = z0;
    m.box[5] = z1;
    // The renderer culls a model by a sphere of this radius about its item's
    // position (the box's bottom centre): it reaches the farthest corner.
    const double cx = std::max(-x0, int(x1)), cz = std::max(-z0, int(z1));
    m.radius = std::int32_t(std::ceil(std::sqrt(cx * cx + double(h) * h + cz * cz))) * 4096;
    return m;
}

PsxModel ParkBox(int w, int h, int d) { return ParkBoxUnits(w * 340, h * 170, d * 340); }

PsxFile ParkThemeFile()
{
    const std::map<int, std::tuple<int, int, int>> shapes = {
        {6, {2, 1, 2}},  {116, {2, 1, 1}}, {87, {2, 1, 2}},  {88, {2, 2, 2}},  {39, {1, 1, 1}},
        {90, {1, 2, 1}}, {93, {1, 3, 1}},  {105, {2, 1, 2}}, {106, {2, 1, 2}}, {107, {2, 1, 2}},
        {99, {2, 1, 2}}, {142, {2, 1, 2}}, {49, {2, 1, 2}},  {25, {2, 1, 1}},  {50, {2, 1, 1}},
    };
    PsxFile f;
    for (int id = 0; id < 167; id++) {
        const auto it = shapes.find(id);
        const auto [w, h, d] = it == shapes.end() ? std::tuple{1, 1, 1} : it->second;
        f.models.push_back(ParkBox(w, h, d));
        f.items.push_back({0, id * 4096, 0, -id * 4096, std::uint16_t(id)});
    }
    return f;
}

Bytes ParkThemeRails()
{
    TrigFile t;
    // The theme file's items stand at (id, 0, -id); its model checksums are
    // 0x1000 + id.
    auto at = [](int piece, int x, int y, int z) { return Position{piece + x, y, -piece + z}; };
    const int railTrick = t.addCrate(12, 0x1000 + kParkRailPiece);
    const int ledgeTrick = t.addCrate(12, 0x1000 + kParkLedgePiece);
    const int r0 = t.nodeCount();
    t.addRail({uint16_t(r0 + 1), uint16_t(railTrick)}, at(kParkRailPiece, -170, -170, 0), 0x0003);
    t.addRail({}, at(kParkRailPiece, 170, -170, 0), 0x0003);
    const int l0 = t.nodeCount();
    const int corners[4][2] = {{-170, -170}, {-170, 170}, {170, 170}, {170, -170}};
    for (int k = 0; k < 4; k++) {
        std::vector<uint16_t> links = {uint16_t(l0 + (k + 1) % 4)};
        if (k == 0)
            links.push_back(uint16_t(ledgeTrick));
        t.addRail(links, at(kParkLedgePiece, corners[k][0], -170, corners[k][1]), 0x0001);
    }
    return t.bytes();
}

void WriteParkThemeTo(const std::filesystem::path& data, int number, int sizeIndex, const PsxFile& theme)
{
    std::filesystem::create_directories(data);
    auto put = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(data / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string name = "SkEd" + std::to_string(number);
    put(name + ".psx", BuildPsx(theme).bytes);
    put(name + "_L.psx", BuildPsx(MinimalPsx()).bytes);
    PsxFile wall;
    wall.models.push_back(ParkBox(1, 2, 1));
    wall.items.push_back({});
    put(name + "_W" + std::to_string(sizeIndex + 1) + ".psx", BuildPsx(wall).bytes);
    put(name + "_T.trg", ParkThemeRails());
}

void WriteParkTheme(const TempDir& dir, int number, int sizeIndex, const PsxFile& theme)
{
    WriteParkThemeTo(dir.path() / "data", number, sizeIndex, theme);
}

} // namespace fixture
