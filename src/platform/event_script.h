// The headless event script: one event a line, keyed by the number of frames
// flipped so far.
//   FLIP key NAME down|up     FLIP close
//   FLIP button N down|up     FLIP axis N VALUE
// Lines of white space only and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace plat {

struct ScriptEvent {
    enum class Kind : uint8_t { Key, Close, Button, Axis };
    uint32_t flip = 0;
    Kind kind = Kind::Key;
    Key key = KEY_UNKNOWN;
    bool down = false;
    int index = 0;
    int value = 0;
};

// Parses a whole script. On a bad line returns false with `error` naming the
// line ("line 3: unknown key name \"F13\"") and leaves `out` empty.
bool ParseEventScript(const std::string& text, std::vector<ScriptEvent>* out, std::string* error);

// Hands out the events due at `flipCount` in script order.
class EventScript {
public:
    EventScript() = default;
    explicit EventScript(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
    // Runs every event whose flip number is at most `flipCount` and not yet run.
    void Dispatch(uint32_t flipCount);
    bool Finished() const { return next_ >= events_.size(); }

private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

} // namespace plat
