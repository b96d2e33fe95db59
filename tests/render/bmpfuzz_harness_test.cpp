// Stand-in runner for the bmp fuzz harness until the shared fuzz driver takes
// it over: replays the seeds, then a fixed-seed, bounded run of mutations
// (byte flips, cut and repeated runs, words set to 0, -1 and huge).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../fuzz/bmp/fuzz.cpp"
#include "../../fuzz/bmp/seeds.cpp"

namespace {

std::vector<uint8_t> mutate(std::vector<uint8_t> in, std::mt19937& rng)
{
    const int kind = int(rng() % 4);
    if (in.empty())
        return {uint8_t(rng())};
    const size_t at = rng() % in.size();
    switch (kind) {
    case 0:
        in[at] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1:
        in.resize(at);
        break;
    case 2: {
        const size_t n = std::min<size_t>(in.size() - at, 1 + rng() % 16);
        in.insert(in.begin() + long(at), in.begin() + long(at), in.begin() + long(at + n));
        break;
    }
    default: {
        static const uint32_t kWords[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 1};
        const uint32_t w = kWords[rng() % 5];
        for (size_t i = 0; i < 4 && at + i < in.size(); ++i)
            in[at + i] = uint8_t(w >> (8 * i));
        break;
    }
    }
    return in;
}

TEST(BmpFuzzHarness, SeedsAndBoundedMutations)
{
    LLVMFuzzerInitialize(nullptr, nullptr);
    const auto seeds = FuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937 rng(1234);
    for (int i = 0; i < 1500; ++i) {
        std::vector<uint8_t> input = seeds[size_t(i) % seeds.size()];
        const int rounds = 1 + int(rng() % 3);
        for (int r = 0; r < rounds; ++r)
            input = mutate(std::move(input), rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

} // namespace
