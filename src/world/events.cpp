/*
 * Holds world events in a fixed array that posters append to and a reader walks by index until
 * Events_Clear empties it.
 */
#include "world/events.h"

#include "platform/reset.h"
#include "runtime/debug.h"

namespace {

// A frame posts a handful; the room is for frames nobody read.
constexpr int kMaxEvents = 64;

struct State {
    SWorldEvent events[kMaxEvents];
    int count = 0;
    bool overflowReported = false;
};
State gState;

} // namespace

void Events_Post(const SWorldEvent& event)
{
    if (gState.count >= kMaxEvents) {
        if (!gState.overflowReported)
            DEBUG_printf("World events: the list is full, later events dropped\n");
        gState.overflowReported = true;
        return;
    }
    gState.events[gState.count++] = event;
}

int Events_Count() { return gState.count; }

const SWorldEvent& Events_At(int index)
{
    // An index outside the list gives this default event, not a stale slot; its type still reads
    // as EVENT_COMBO_STARTED.
    static const SWorldEvent kNone{};
    return index >= 0 && index < gState.count ? gState.events[index] : kNone;
}

void Events_Clear()
{
    gState.count = 0;
    // Lets the next overflow be logged again.
    gState.overflowReported = false;
}

void Events_ResetForTest() { gState = {}; }
CORVEL_RESET("world events", 705, Events_ResetForTest)
