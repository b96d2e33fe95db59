// The game's memory block with its two heaps set up, for the life of the object.
#pragma once

#include "game/init.h"

class GameHeapScope {
public:
    GameHeapScope()
    {
        if (Init_TakeGameBlock())
            Init_SetupHeaps(16);
    }
    ~GameHeapScope() { Init_ReleaseGameBlock(); }
    GameHeapScope(const GameHeapScope&) = delete;
    GameHeapScope& operator=(const GameHeapScope&) = delete;
};
