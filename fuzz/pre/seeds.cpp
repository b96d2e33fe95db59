/*
 * Builds small archives for the lookup harness, among them names that do and do not fill a
 * four-byte word, a repeated name and an entry without data.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "support/prefile.h"

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    using fixture::PreArchive;
    // The last image is a count of one with nothing behind it; its explicit length keeps the zero
    // bytes.
    const std::string images[] = {
        PreArchive({{"abc", "12345"}, {"abcd", ""}, {"x.bmp", "wxyz"}, {"e", "!"}}),
        PreArchive({{"skater.psx", std::string(40, 'S')}, {"LEVEL.TRG", "trg"}, {"skater.psx", "second"}}),
        PreArchive({{"a", "1"}, {"b", "22"}}, 5),
        PreArchive({{"only", "data"}}, 0),
        PreArchive({{"a-name-longer-than-fifteen.bin", std::string(300, '\x7f')}}),
        std::string("\x01\x00\x00\x00", 4),
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& i : images)
        seeds.emplace_back(i.begin(), i.end());
    return seeds;
}
