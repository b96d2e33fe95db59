// Input events as the platform backends deliver them to the input module:
// keys from the window (SDL) or from the headless event script, and the
// script's joystick buttons and axes.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace plat {

struct InputEvent {
    enum class Kind : uint8_t { Key, Button, Axis };
    Kind kind = Kind::Key;
    Key key = KEY_UNKNOWN; // Kind::Key
    bool down = false;     // Kind::Key and Kind::Button
    int index = 0;         // Kind::Button (button number) and Kind::Axis (axis number)
    int value = 0;         // Kind::Axis: -1000..1000
};

using InputEventSink = void (*)(const InputEvent& event);

// The input module installs its sink; backends call DeliverInputEvent for every
// key change they see (and the headless event script for buttons and axes).
// With no sink installed, events are dropped.
void SetInputEventSink(InputEventSink sink);
void DeliverInputEvent(const InputEvent& event);

// Tests: no sink; events go nowhere.
void InputEvents_ResetForTest();

} // namespace plat
