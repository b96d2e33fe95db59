#include "platform/reset.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

struct Entry {
    const char* module;
    int rank;
    ResetFn reset;
};

// Plain storage, zero before any static initialiser runs: registrations come
// from the initialisers of other files, in no set order.
constexpr int kMaxResets = 256;
Entry gEntries[kMaxResets];
int gCount = 0;

} // namespace

int RegisterReset(const char* module, int rank, ResetFn reset)
{
    if (gCount >= kMaxResets) {
        // A program start-up fault: too many modules for the table.
        std::fprintf(stderr, "too many module resets (%d), %s not registered\n", kMaxResets, module);
        std::abort();
    }
    // Kept sorted by rank, highest first, registration order among equals.
    int at = gCount;
    while (at > 0 && gEntries[at - 1].rank < rank) {
        gEntries[at] = gEntries[at - 1];
        --at;
    }
    gEntries[at] = Entry{module, rank, reset};
    return ++gCount;
}

void RunResets()
{
    for (int i = 0; i < gCount; ++i)
        gEntries[i].reset();
}

int ResetCount() { return gCount; }

const char* ResetModule(int index) { return index >= 0 && index < gCount ? gEntries[index].module : nullptr; }

int ResetRank(int index) { return index >= 0 && index < gCount ? gEntries[index].rank : 0; }

} // namespace plat
