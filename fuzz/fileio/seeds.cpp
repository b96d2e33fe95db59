/*
 * Packs each seed case into one byte string: a flag byte, three newline-ended strings, a 16-bit
 * length with that many disk bytes, and an archive that takes whatever is left. FuzzSeeds lists
 * the cases, input() lays them out, and the strings are then copied into byte vectors.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/prefile.h"

namespace {

// flags, name, sub-folder, disk name, disk bytes, archive.
std::string input(uint8_t flags, const std::string& name, const std::string& subdir, const std::string& disk,
                  const std::string& bytes, const std::string& archive)
{
    std::string s(1, char(flags));
    s += name + "\n" + subdir + "\n" + disk + "\n";
    // The cast keeps the low 16 bits, so disk bytes must number under 65536.
    fixture::put16(s, uint16_t(bytes.size()));
    return s + bytes + archive;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    using fixture::PreArchive;
    const std::string archive = PreArchive({{"level.psx", "LEVELDATA"}, {"skater.bin", std::string(33, 'k')}});
    // A name present both on disk and in the archive has different contents in each, such as "y"
    // against "1".
    const std::string inputs[] = {
        input(2, "SKATER.PSX", "", "skater.psx", std::string(100, 's'), ""),
        input(3, "level.psx", "", "level.psx", "on disk", archive),
        input(1, "skater.bin", "logos\\", "logos/skater.bin", "disk copy", archive),
        input(2, "Intro.BMP", "LOGOS\\", "logos/intro.bmp", "BM....", ""),
        input(0, "missing.trg", "", "other.trg", "x", ""),
        input(2, "empty.dat", "", "empty.dat", "", ""),
        input(1, "x", "", "x", "y", PreArchive({{"x", "1"}}, 7)),
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& i : inputs)
        seeds.emplace_back(i.begin(), i.end());
    return seeds;
}
