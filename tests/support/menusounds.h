// A sound sink for the menu tests: the effects played, with their volumes, and
// the pauses and resumes of all sounds.
#pragma once

#include <utility>
#include <vector>

#include "base/sfx.h"

struct MenuSounds : SFXSink {
    int PlayX(int id, short volume, int) override
    {
        played.push_back({id, volume});
        return -1;
    }
    void PauseAll() override { paused++; }
    void ResumeAll() override { resumed++; }
    // The ids played, in order.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const auto& p : played)
            out.push_back(p.first);
        return out;
    }
    std::vector<std::pair<int, int>> played;
    int paused = 0, resumed = 0;
};
