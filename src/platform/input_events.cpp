#include "platform/input_events.h"

namespace plat {

namespace {
InputEventSink gSink = nullptr;
}

void SetInputEventSink(InputEventSink sink) { gSink = sink; }

void DeliverInputEvent(const InputEvent& event)
{
    if (gSink != nullptr)
        gSink(event);
}

void InputEvents_ResetForTest() { gSink = nullptr; }

} // namespace plat
