/*
 * Whole options files as text, each copied byte for byte into one seed.
 */
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // Besides plain lists these hold CRLF endings, a number too big for 64 bits, lists of two and
    // eleven entries, and an empty file.
    const std::string files[] = {
        "[PCINPUT]\nJoyPad=2,3,1,0,6,4,7,5,9,8\n\n",
        "[PCINPUT]\r\nJoyPad= 1, 2,3,4,5,6,7,8,9,10\r\n",
        "[PCINPUT]\nJoyPad=31,32,-1,99999999999999999999,0,0,0,0,0,0\n",
        "[PCINPUT]\nOther=1\nJoyPad=5,5\nJoyPad=1,2,3,4,5,6,7,8,9,10,11\n",
        "[PCINPUT]\nno equals sign here\nJoyPad=1,1,1,1,1,1,1,1,1,1\n",
        std::string(300, '[') + "\nJoyPad=3,3,3,3,3,3,3,3,3,3\n",
        "",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& f : files)
        seeds.emplace_back(f.begin(), f.end());
    return seeds;
}
