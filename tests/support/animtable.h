// A spool region whose animation table holds animations of given frame
// counts, for as long as the scope lives.
#pragma once

#include <cstdint>
#include <vector>

#include "world/spool.h"

class AnimTableScope {
public:
    explicit AnimTableScope(std::vector<uint32_t> frames)
    {
        words.push_back(uint32_t(frames.size()));
        for (uint32_t f : frames) {
            words.push_back(0);
            words.push_back(f);
        }
        SPSXRegion& r = PSXRegions[kRegion];
        r.pAnims = reinterpret_cast<uint8_t*>(words.data());
        r.AnimBytes = uint32_t(words.size() * 4);
    }
    ~AnimTableScope()
    {
        PSXRegions[kRegion].pAnims = nullptr;
        PSXRegions[kRegion].AnimBytes = 0;
    }
    AnimTableScope(const AnimTableScope&) = delete;
    AnimTableScope& operator=(const AnimTableScope&) = delete;
    static constexpr int kRegion = 7;

private:
    std::vector<uint32_t> words;
};
