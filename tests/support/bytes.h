// Little-endian byte strings for the fixture writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::string;

inline void put8(Bytes& b, std::uint8_t v) { b.push_back(char(v)); }
inline void put16(Bytes& b, std::uint16_t v)
{
    put8(b, std::uint8_t(v));
    put8(b, std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, std::uint16_t(v));
    put16(b, std::uint16_t(v >> 16));
}
inline void pad4(Bytes& b)
{
    while (b.size() % 4 != 0)
        put8(b, 0);
}

// prefix, i, suffix as one name ("s12.bmp"). Built by appending: GCC 12's
// overlap check misreads a literal added to a temporary string in an
// optimised build and stops a build with warnings as errors.
inline std::string Numbered(const char* prefix, int i, const char* suffix = "")
{
    std::string name(prefix);
    name.append(std::to_string(i)).append(suffix);
    return name;
}

// A harness input: a flags byte, then the given blocks one after another.
inline std::vector<std::uint8_t> FlagsThen(std::uint8_t flags, const std::vector<Bytes>& blocks)
{
    std::vector<std::uint8_t> in{flags};
    for (const Bytes& b : blocks)
        in.insert(in.end(), b.begin(), b.end());
    return in;
}

} // namespace fixture
