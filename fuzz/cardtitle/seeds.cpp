/*
 * Builds 20-byte titles followed by a save name, with empty, unterminated and cut-off titles among
 * them.
 */
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Input(std::initializer_list<int> title, const std::string& name)
{
    std::vector<uint8_t> in;
    for (int b : title)
        in.push_back(uint8_t(b));
    // Zero padding ends a short title and keeps the name at byte 20, where the target takes it up.
    in.resize(20, 0);
    in.insert(in.end(), name.begin(), name.end());
    return in;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // Ten two-byte characters fill all 20 bytes, leaving no zero to stop at.
    std::vector<uint8_t> unterminated;
    for (int i = 0; i < 10; i++)
        unterminated.insert(unterminated.end(), {0x82, uint8_t(0x60 + i)});
    unterminated.insert(unterminated.end(), {'A', ' ', 'B'});
    return {
        Input({0x82, 0x61, 0x82, 0x6E, 0x82, 0x61}, "BOB       "),
        Input({0x82, 0x60, 0x81, 0x40, 0x82, 0x61}, "A B"),
        Input({0x82, 0x60, 0x41, 0x42}, "bob.9"),
        Input({}, "          "),
        unterminated,
        {0x81, 0x40, 0x82},
    };
}
