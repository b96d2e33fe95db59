// The headless event script: one event a line, keyed by the number of frames
// flipped so far.
//   FLIP key NAME down|up     FLIP close
//   FLIP button N down|up     FLIP axis N VALUE
//   FLIP waitfile NAME        FLIP waitfile NAME tapping KEY
// A waitfile holds the script at its frame until the file NAME (relative to
// the working folder) exists; every later event then comes as many frames
// later as the wait lasted. With "tapping KEY" it taps the key meanwhile
// (down, then up two frames later, every ten frames), for a press that only
// counts once something else has happened. A test that runs games side by
// side steers them with it: it writes the file when what it waits for has
// happened.
// Lines of white space only and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace plat {

struct ScriptEvent {
    enum class Kind : uint8_t { Key, Close, Button, Axis, WaitFile };
    uint32_t flip = 0;
    Kind kind = Kind::Key;
    Key key = KEY_UNKNOWN;
    bool down = false;
    int index = 0;
    int value = 0;
    std::string file; // WaitFile; `key` is the key it taps, or KEY_UNKNOWN
};

// Parses a whole script. On a bad line returns false with `error` naming the
// line ("line 3: unknown key name \"F13\"") and leaves `out` empty.
bool ParseEventScript(const std::string& text, std::vector<ScriptEvent>* out, std::string* error);

// Hands out the events due at `flipCount` in script order.
class EventScript {
public:
    EventScript() = default;
    explicit EventScript(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
    // Runs every event whose flip number (moved on by the waits so far) is at
    // most `flipCount` and not yet run; stops at a wait whose file is not there.
    void Dispatch(uint32_t flipCount);
    bool Finished() const { return next_ >= events_.size(); }

private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    // Frames the waits so far have held the script.
    uint64_t delay_ = 0;
    // The frame the tapping wait last looked at, and whether its key is down.
    uint64_t tapFrame_ = UINT64_MAX;
    bool tapDown_ = false;
};

} // namespace plat
