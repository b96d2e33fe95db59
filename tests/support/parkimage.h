// Park save images from code: any of the five sizes, either version, and
// every field free to lie (size, theme, counts, save ids, gap entries and the
// length written).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/bytes.h"

namespace fixture {

struct ParkImageCell {
    std::array<std::uint8_t, 5> Save = {255, 255, 255, 255, 255};
    std::array<std::uint8_t, 5> Rotation = {};
    std::uint8_t Count = 1; // written into the word's low three bits as given
};

struct ParkImageGap {
    std::array<std::uint8_t, 2> X = {}, Level = {}, Z = {}, Direction = {}, Left = {}, Right = {};
    std::uint8_t State = 255;
    std::string Name; // up to 27 bytes; exactly 27 leaves it unterminated
    std::int32_t Score = 1000;
};

struct ParkImage {
    std::int32_t Version = 20003;
    std::int32_t SizeIndex = 1;
    std::int32_t Theme = 0;
    // The cells written: the size index's W by H unless set (for a lying size).
    int W = -1, H = -1;
    std::map<std::pair<int, int>, ParkImageCell> Cells; // (x, z); the rest empty
    std::array<ParkImageGap, 10> Gaps = {};
    // Bytes written: the size's image length (version 20002: header and cells
    // only) unless set; cut or padded with zeros.
    int Length = -1;

    ParkImage();
    ParkImageCell& At(int x, int z) { return Cells[{x, z}]; }
};

// The W and H of park size 0..4.
int ParkImageWidth(int sizeIndex);
int ParkImageHeight(int sizeIndex);
Bytes BuildParkImage(const ParkImage& image);
// Writes "park<slot>.prk" into a data folder.
void WriteParkSlot(const std::filesystem::path& data, int slot, const Bytes& bytes);

} // namespace fixture
