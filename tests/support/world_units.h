// One world unit in 20.12 fixed point: what positions, speeds and distances
// in the world count in.
#pragma once

#include <cstdint>

inline constexpr std::int32_t U = 4096;
