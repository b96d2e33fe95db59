/*
 * Serialises a park description into a save image: three header words, the cells row by row, ten
 * gap entries, then padding or a cut to the final length. Fields are written largely as given, so
 * an image can contradict itself.
 */
#include "support/parkimage.h"

#include <fstream>

namespace fixture {

namespace {

constexpr int kW[5] = {16, 24, 30, 30, 60};
constexpr int kH[5] = {16, 24, 30, 18, 6};

} // namespace

ParkImage::ParkImage()
{
    for (int i = 0; i < 10; i++)
        Gaps[size_t(i)].Name = "Gap " + std::to_string(i + 1);
}

int ParkImageWidth(int sizeIndex) { return sizeIndex >= 0 && sizeIndex < 5 ? kW[sizeIndex] : 0; }
int ParkImageHeight(int sizeIndex) { return sizeIndex >= 0 && sizeIndex < 5 ? kH[sizeIndex] : 0; }

Bytes BuildParkImage(const ParkImage& image)
{
    // Only a negative value falls back to the size index. An index outside 0 to 4 then gives 0, so
    // no cells are written.
    const int W = image.W >= 0 ? image.W : ParkImageWidth(image.SizeIndex);
    const int H = image.H >= 0 ? image.H : ParkImageHeight(image.SizeIndex);
    Bytes b;
    put32(b, std::uint32_t(image.Version));
    put32(b, std::uint32_t(image.SizeIndex));
    put32(b, std::uint32_t(image.Theme));
    for (int z = 0; z < H; z++)
        for (int x = 0; x < W; x++) {
            // Looked up with find because the image is const; a cell not in the map is written
            // with the defaults.
            const auto it = image.Cells.find({x, z});
            const ParkImageCell c = it == image.Cells.end() ? ParkImageCell{} : it->second;
            for (std::uint8_t s : c.Save)
                put8(b, s);
            put8(b, 0xAB); // reserved: never read
            unsigned word = 0;
            for (int l = 0; l < 5; l++)
                word |= unsigned(c.Rotation[size_t(l)] & 3) << (2 * l);
            // Count takes bits 0 to 2 and each level's rotation two bits above it. Rotations 1, 2,
            // 0, 0, 0 with count 1 give 9 << 3 | 1 = 73.
            put16(b, std::uint16_t(word << 3 | (c.Count & 7u)));
        }
    const size_t cellsEnd = b.size();
    for (const ParkImageGap& g : image.Gaps) {
        for (const auto* pair : {&g.X, &g.Level, &g.Z, &g.Direction, &g.Left, &g.Right})
            for (std::uint8_t v : *pair)
                put8(b, v);
        put8(b, g.State);
        std::string name = g.Name.substr(0, 27);
        name.resize(27, '\0');
        b += name;
        put32(b, std::uint32_t(g.Score));
    }
    // Rounded up to 128 bytes: size index 1 has 12 + 576 * 8 + 10 * 44 = 5060 bytes, padded to
    // 5120.
    size_t length = (b.size() + 127) / 128 * 128;
    if (image.Version == 20002)
        length = cellsEnd;
    // Applied last, so an explicit length overrides the version's too; 0 gives an empty image.
    if (image.Length >= 0)
        length = size_t(image.Length);
    b.resize(length, '\0');
    return b;
}

void WriteParkSlot(const std::filesystem::path& data, int slot, const Bytes& bytes)
{
    std::filesystem::create_directories(data);
    std::ofstream out(data / ("park" + std::to_string(slot) + ".prk"), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace fixture
