// The game's memory block with its two heaps set up, for the life of the object.
#pragma once

#include "runtime/debug.h"
#include "game/init.h"
#include "support/tempdir.h"

class GameHeapScope {
public:
    // Setting up the heaps logs their sizes: the log starts afresh in the
    // temporary folder, which must be current (declare the TempDir first).
    explicit GameHeapScope(const TempDir&) { setUp(); }
    // For callers whose current folder is already a temporary one of their own
    // (the fuzz harnesses).
    struct InCurrentFolder {};
    explicit GameHeapScope(InCurrentFolder) { setUp(); }
    ~GameHeapScope() { Init_ReleaseGameBlock(); }
    GameHeapScope(const GameHeapScope&) = delete;
    GameHeapScope& operator=(const GameHeapScope&) = delete;

private:
    static void setUp()
    {
        DEBUG_ResetForTest();
        if (Init_TakeGameBlock())
            Init_SetupHeaps(16);
    }
};
