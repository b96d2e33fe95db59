// This frame's world events, read the way the game reads them.
#pragma once

#include <vector>

#include "world/events.h"

inline std::vector<SWorldEvent> WorldEventsOf(EWorldEvent type)
{
    std::vector<SWorldEvent> out;
    for (int i = 0; i < Events_Count(); i++)
        if (Events_At(i).type == type)
            out.push_back(Events_At(i));
    return out;
}

// The gap indexes of the events of a type, in order.
inline std::vector<int> WorldEventGaps(EWorldEvent type)
{
    std::vector<int> gaps;
    for (const SWorldEvent& e : WorldEventsOf(type))
        gaps.push_back(e.gap);
    return gaps;
}
