/*
 * Builds memory card images as flat byte strings: a directory count, then one record per file made
 * by File. The records have to keep a fixed layout, because nothing in the stream marks where one
 * ends. The cases cover valid careers, mixed kinds, out-of-range choices, a false count and an
 * empty card.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fakecard.h"

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(x >> (8 * i)));
}

// One directory entry and its file: name, size, header and data.
void File(std::vector<uint8_t>& in, const std::string& name, int blocks, const char* word, const char* title,
          const std::vector<uint8_t>& body = {})
{
    std::string n = name;
    // Pads a short name with NULs and cuts a long one at 20.
    n.resize(20, '\0');
    in.insert(in.end(), n.begin(), n.end());
    // The size is given in bytes, so 3 blocks become 24576.
    Put32(in, uint32_t(blocks * 8192));
    const std::vector<uint8_t> header = fixture::CardSaveHeader(word, blocks, title);
    in.insert(in.end(), header.begin(), header.end());
    std::vector<uint8_t> data = body;
    // Fixes the data at 3072 bytes, so the next record starts where it should.
    data.resize(3072, 0);
    in.insert(in.end(), data.begin(), data.end());
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    using fixture::CardFileName;
    std::vector<uint8_t> careers = {2};
    File(careers, CardFileName('G', "AA"), 1, "CAREER", "CAREER A", fixture::CardCareerBlock());
    File(careers, CardFileName('G', "BA"), 1, "CAREER", "CAREER B", fixture::CardCareerBlock());
    std::vector<uint8_t> mixed = {4};
    File(mixed, CardFileName('V', "AA"), 3, "REPLAY", "REPLAY A");
    File(mixed, CardFileName('V', "BA"), 6, "REPLAY", "TWO");
    File(mixed, CardFileName('P', "AA"), 1, "PARK", "PARK A");
    File(mixed, "BASLUS-00000OTHERS", 5, "OTHER", "");
    // Careers whose second player chose a skater, or a deck, past the lists.
    std::vector<uint8_t> strayChoices = {2};
    std::vector<uint8_t> straySkater = fixture::CardCareerBlock(), strayBoard = straySkater;
    // The + 1 picks the second player's entry; the first player's stays valid.
    straySkater[2948 + 1] = 14;
    strayBoard[2162 + 1] = 200;
    File(strayChoices, CardFileName('G', "AA"), 1, "CAREER", "SKATER", straySkater);
    File(strayChoices, CardFileName('G', "BA"), 1, "CAREER", "BOARD", strayBoard);
    // Claims 99 files but holds one, whose title is 16 characters, one over the limit of 15.
    std::vector<uint8_t> overfull = {99};
    File(overfull, CardFileName('G', "AA") + "X", 1, "CAREER", "ABCDEFGHIJKLMNOP", fixture::CardCareerBlock());
    return {careers, mixed, strayChoices, overfull, {0}};
}
