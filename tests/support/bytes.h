// Little-endian byte strings for the fixture writers.
#pragma once

#include <cstdint>
#include <string>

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

} // namespace fixture
