// Runs the loader harness on its seeds and on a bounded, fixed-seed set of
// mutations of them, until the shared fuzz driver takes it over.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../fuzz/psx/fuzz.cpp"
#include "../../fuzz/psx/seeds.cpp"

namespace {

std::vector<uint8_t> Mutate(std::vector<uint8_t> in, std::mt19937& rng)
{
    // An earlier erase can leave nothing, and picking an offset in an empty input would take a
    // remainder by zero.
    if (in.empty())
        return in;
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    switch (rng() % 5) {
    case 0:
        // Flips one to four bits; the same bit drawn twice flips back.
        for (int i = 0, n = 1 + int(rng() % 4); i < n; i++)
            in[pick(in.size())] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1: {
        static const uint32_t lies[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 1000, 1001, 21};
        size_t at = pick(in.size() / 4) * 4;
        uint32_t v = lies[rng() % std::size(lies)];
        // Writes the value low byte first, so 1000 goes in as E8 03 00 00.
        for (int i = 0; i < 4 && at + i < in.size(); i++)
            in[at + i] = uint8_t(v >> (8 * i));
        break;
    }
    case 2: {
        size_t at = pick(in.size()), n = 1 + pick(16);
        in.insert(in.begin() + long(at), n, uint8_t(rng()));
        break;
    }
    case 3: {
        // The run is cut to what is left: at offset 7 of 10 bytes, at most three go.
        size_t at = pick(in.size()), n = std::min(in.size() - at, 1 + pick(16));
        in.erase(in.begin() + long(at), in.begin() + long(at + n));
        break;
    }
    default:
        in[pick(in.size())] = uint8_t(rng());
        break;
    }
    return in;
}

} // namespace

TEST(PsxFuzz, SeedsAndBoundedMutations)
{
    const auto seeds = FuzzSeeds();
    // The seed count is the divisor that picks each input below, so an empty set must stop here.
    ASSERT_FALSE(seeds.empty());
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    LLVMFuzzerTestOneInput(nullptr, 0);
    // A fixed seed and plain remainders repeat the same mutations on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 2000; i++) {
        std::vector<uint8_t> input = seeds[size_t(i) % seeds.size()];
        // Rounds stack on one copy: passes 0, 1 and 2 get one, two and three.
        for (int k = 0, n = 1 + i % 3; k < n; k++)
            input = Mutate(input, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}
