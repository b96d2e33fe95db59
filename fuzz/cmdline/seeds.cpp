/*
 * Supplies command lines as raw bytes without a terminator: mixed-case switches, doubled dashes,
 * negative and oversized numbers, a tab separator and an empty line.
 */
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    const std::string lines[] = {
        "-S -R800,600",
        "-A3 -I -L12 -P2 -D",
        "-NHQ -P1",
        "-njt other words -r640",
        "game.exe -R-1,99999999999 -a-7 -l+4",
        "-NCXM\t-S",
        "--R,5 -P0 -p9 x-Ix",
        "",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& l : lines)
        seeds.emplace_back(l.begin(), l.end());
    return seeds;
}
