/*
 * Turns script text into events ordered by frame, and plays them back as window messages and input
 * events while frames are flipped. ParseEventScript is all or nothing: the first line that
 * parseLine refuses ends the parse. EventScript::Dispatch walks the sorted list with a cursor that
 * only moves forward and a delay that waits can lengthen. A wait doesn't block: Dispatch returns,
 * and the next call looks for the file again.
 */
#include "platform/event_script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/input_events.h"
#include "platform/window.h"

namespace plat {

namespace {

// The characters the word splitter separates on: a line made only of these is blank.
constexpr const char* kWhiteSpace = " \t\n\v\f\r";

// A whole decimal number in [lo, hi], nothing else (a NUL inside the word included).
bool parseNumber(const std::string& word, long lo, long hi, long* out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would spoil a good
    // number. It also stops at the first character it can't use, so `end` must reach the word's
    // full length: "12x" is refused.
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || end != word.c_str() + word.size() || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool parseUpDown(const std::string& word, bool* down)
{
    if (word == "down")
        *down = true;
    else if (word == "up")
        *down = false;
    else
        return false;
    return true;
}

bool parseKey(const std::string& word, Key* key, std::string* why)
{
    // A name with a NUL in it would be read only up to the NUL.
    *key = word.find('\0') == std::string::npos ? KeyFromName(word.c_str()) : KEY_UNKNOWN;
    if (*key == KEY_UNKNOWN)
        *why = "unknown key name \"" + word + "\"";
    return *key != KEY_UNKNOWN;
}

bool parseLine(const std::string& line, ScriptEvent* ev, std::string* why)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    // Blank lines never get here; should the two notions of white space part,
    // a line without words is refused rather than read.
    if (w.empty()) {
        *why = "malformed event \"" + line + "\"";
        return false;
    }
    long n = 0;
    if (!parseNumber(w[0], 0, UINT32_MAX, &n)) {
        *why = "bad frame number \"" + w[0] + "\"";
        return false;
    }
    ev->flip = uint32_t(n);
    // A known kind with the wrong number of words matches no branch below and ends as a malformed
    // event.
    const std::string kind = w.size() > 1 ? w[1] : "";
    if (kind == "close" && w.size() == 2) {
        ev->kind = ScriptEvent::Kind::Close;
        return true;
    }
    if (kind == "key" && w.size() == 4) {
        ev->kind = ScriptEvent::Kind::Key;
        if (!parseKey(w[2], &ev->key, why))
            return false;
        if (!parseUpDown(w[3], &ev->down)) {
            *why = "expected down or up, got \"" + w[3] + "\"";
            return false;
        }
        return true;
    }
    if (kind == "button" && w.size() == 4) {
        ev->kind = ScriptEvent::Kind::Button;
        if (!parseNumber(w[2], 0, 127, &n)) {
            *why = "bad button number \"" + w[2] + "\"";
            return false;
        }
        ev->index = int(n);
        if (!parseUpDown(w[3], &ev->down)) {
            *why = "expected down or up, got \"" + w[3] + "\"";
            return false;
        }
        return true;
    }
    if (kind == "axis" && w.size() == 4) {
        ev->kind = ScriptEvent::Kind::Axis;
        if (!parseNumber(w[2], 0, 127, &n)) {
            *why = "bad axis number \"" + w[2] + "\"";
            return false;
        }
        ev->index = int(n);
        if (!parseNumber(w[3], -1000, 1000, &n)) {
            *why = "bad axis value \"" + w[3] + "\" (-1000..1000)";
            return false;
        }
        ev->value = int(n);
        return true;
    }
    if (kind == "waitfile" && (w.size() == 3 || (w.size() == 5 && w[3] == "tapping"))) {
        ev->kind = ScriptEvent::Kind::WaitFile;
        ev->file = w[2];
        if (ev->file.find('\0') != std::string::npos) {
            *why = "a file name with a NUL in it";
            return false;
        }
        // Without a tapping part `key` stays KEY_UNKNOWN, which tells Dispatch there is nothing to
        // tap.
        return w.size() == 3 || parseKey(w[4], &ev->key, why);
    }
    *why = "malformed event \"" + line + "\"";
    return false;
}

} // namespace

bool ParseEventScript(const std::string& text, std::vector<ScriptEvent>* out, std::string* error)
{
    // Cleared first and filled only from the finished local list, so a bad line leaves none of the
    // earlier events behind.
    out->clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<ScriptEvent> events;
    while (std::getline(in, line)) {
        // Skipped lines count too, so an error names the line as numbered in the script.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(kWhiteSpace);
        if (first == std::string::npos || line[first] == '#')
            continue;
        ScriptEvent ev;
        std::string why;
        if (!parseLine(line, &ev, &why)) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        events.push_back(ev);
    }
    // Events run in frame order; lines of the same frame keep their order.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.flip < b.flip; });
    *out = std::move(events);
    return true;
}

namespace {

// A press goes out both as a KeyDown message and as an input event, a release only as the input
// event.
void deliverKey(Key key, bool down)
{
    if (down)
        PostMessage({MessageKind::KeyDown, int32_t(key)});
    InputEvent in;
    in.kind = InputEvent::Kind::Key;
    in.key = key;
    in.down = down;
    DeliverInputEvent(in);
}

// A tapping wait's key goes down every this many frames, up two frames later.
constexpr uint64_t kTapEvery = 10, kTapHeld = 2;

} // namespace

void EventScript::Dispatch(uint32_t flipCount)
{
    // A frame the waits move past the last one a count can hold comes at that one.
    auto due = [&](const ScriptEvent& ev) { return std::min<uint64_t>(ev.flip + delay_, UINT32_MAX); };
    // Events are sorted by frame and share one delay, so the first that isn't due ends the loop.
    while (next_ < events_.size() && due(events_[next_]) <= flipCount) {
        const ScriptEvent& ev = events_[next_];
        if (ev.kind == ScriptEvent::Kind::WaitFile) {
            // With an error code exists doesn't throw; a path it can't query counts as not there.
            std::error_code error;
            const bool there = std::filesystem::exists(ev.file, error);
            // A repeated call in the same frame leaves the key alone, unless the file has turned
            // up and the key may need its release.
            if (ev.key != KEY_UNKNOWN && (there || tapFrame_ != flipCount)) {
                const uint64_t held = flipCount - due(ev);
                // For a wait due at frame 100 the key is down at 100 and 101, up from 102 to 109
                // and down again at 110. Once the file is there this is false, so a held key is
                // released before later events run.
                const bool down = !there && held % kTapEvery < kTapHeld;
                if (down != tapDown_)
                    deliverKey(ev.key, down);
                tapDown_ = down;
                tapFrame_ = flipCount;
            }
            if (!there)
                return;
            // Measured from the frame in the script, so earlier waits are already included: a wait
            // at 100 that ends at 130 gives 30, and an event at 105 comes at 135. For a wait
            // capped at the last count the difference can be smaller than the delay so far, which
            // must not shrink.
            delay_ = std::max<uint64_t>(delay_, flipCount - ev.flip);
            // No frame count equals this, so another tapping wait reached in the same frame still
            // gets its first look.
            tapFrame_ = UINT64_MAX;
        }
        ++next_;
        InputEvent in;
        switch (ev.kind) {
        case ScriptEvent::Kind::WaitFile: break;
        case ScriptEvent::Kind::Close: PostMessage({MessageKind::Close, 0}); break;
        case ScriptEvent::Kind::Key: deliverKey(ev.key, ev.down); break;
        case ScriptEvent::Kind::Button:
            in.kind = InputEvent::Kind::Button;
            in.index = ev.index;
            in.down = ev.down;
            DeliverInputEvent(in);
            break;
        case ScriptEvent::Kind::Axis:
            in.kind = InputEvent::Kind::Axis;
            in.index = ev.index;
            in.value = ev.value;
            DeliverInputEvent(in);
            break;
        }
    }
}

} // namespace plat
