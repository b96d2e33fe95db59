/*
 * Holds the one installed sink and hands each delivered event to it within the caller's own call,
 * dropping events while none is set.
 */
#include "platform/input_events.h"

#include "platform/reset.h"

namespace plat {

namespace {

struct State {
    InputEventSink sink = nullptr;
};
State gState;

} // namespace

void SetInputEventSink(InputEventSink sink) { gState.sink = sink; }

void DeliverInputEvent(const InputEvent& event)
{
    if (gState.sink != nullptr)
        gState.sink(event);
}

void InputEvents_ResetForTest() { gState = {}; }
CORVEL_RESET("input events", 20, InputEvents_ResetForTest)

} // namespace plat
