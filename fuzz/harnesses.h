// The harnesses the replay driver holds. The build writes the table from the
// list in fuzz/CMakeLists.txt, each harness's entry points renamed to its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

struct Harness {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv); // nullptr where the harness has none
    std::vector<std::vector<uint8_t>> (*seeds)();
    const char* regressions; // folder of committed inputs that once failed
};

extern const std::vector<Harness> kHarnesses;

} // namespace fuzz
