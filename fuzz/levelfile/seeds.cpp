#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // The whole data, a file with more after it, one a byte short, and an empty one.
    std::vector<uint8_t> whole(6040);
    for (std::size_t i = 0; i < whole.size(); i++)
        whole[i] = uint8_t(i * 13 + 1);
    std::vector<uint8_t> longer = whole;
    longer.resize(6100, 0x5A);
    std::vector<uint8_t> shorter(whole.begin(), whole.end() - 1);
    return {whole, longer, shorter, {}};
}
