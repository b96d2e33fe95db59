// Writes packed archives (".pre"): an entry count, then per entry the name
// (zero-terminated, padded to 4), its size word and its data (padded to 4).
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"

namespace fixture {

struct PreEntry {
    std::string name;
    Bytes data;
};

// `count` < 0 writes the number of entries; otherwise the count word lies.
Bytes PreArchive(const std::vector<PreEntry>& entries, long count = -1);

} // namespace fixture
