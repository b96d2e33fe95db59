// The headless event script: parsed, then dispatched frame by frame.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/event_script.h"
#include "platform/input_events.h"
#include "platform/window.h"
#include "support.h"

namespace {

// Outlives a run, so it is cleared before each dispatch pass; otherwise events of the previous
// input would be counted again.
std::vector<plat::InputEvent> gDelivered;

// Compares only the fields the kind uses, which are the ones lineOf writes; the others cannot
// survive being written back.
bool sameEvent(const plat::ScriptEvent& a, const plat::ScriptEvent& b)
{
    if (a.flip != b.flip || a.kind != b.kind)
        return false;
    switch (a.kind) {
    case plat::ScriptEvent::Kind::Close: return true;
    case plat::ScriptEvent::Kind::Key: return a.key == b.key && a.down == b.down;
    case plat::ScriptEvent::Kind::Button: return a.index == b.index && a.down == b.down;
    case plat::ScriptEvent::Kind::Axis: return a.index == b.index && a.value == b.value;
    case plat::ScriptEvent::Kind::WaitFile: return a.file == b.file && a.key == b.key;
    }
    return false;
}

// The script line that gives the event back.
std::string lineOf(const plat::ScriptEvent& e)
{
    // No newline at the end; the caller adds it. Flip 2, button 3, pressed, gives "2 button 3
    // down".
    std::string s = std::to_string(e.flip) + " ";
    switch (e.kind) {
    case plat::ScriptEvent::Kind::Close: return s + "close";
    case plat::ScriptEvent::Kind::Key: return s + "key " + plat::KeyName(e.key) + (e.down ? " down" : " up");
    case plat::ScriptEvent::Kind::Button: return s + "button " + std::to_string(e.index) + (e.down ? " down" : " up");
    case plat::ScriptEvent::Kind::Axis: return s + "axis " + std::to_string(e.index) + " " + std::to_string(e.value);
    case plat::ScriptEvent::Kind::WaitFile:
        return s + "waitfile " + e.file +
               (e.key != plat::KEY_UNKNOWN ? std::string(" tapping ") + plat::KeyName(e.key) : "");
    }
    return s;
}

// A lone carriage return counts as blank, so the empty lines of a CRLF script are no events. A NUL
// is not blank.
bool blankOrComment(const std::string& line)
{
    size_t first = line.find_first_not_of(" \t\n\v\f\r");
    return first == std::string::npos || line[first] == '#';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Starts with one event in it, so the check on a refused script shows that the parser empties
    // the vector rather than leaving it alone.
    std::vector<plat::ScriptEvent> events = {plat::ScriptEvent{}};
    std::string error;
    const bool ok = plat::ParseEventScript(text, &events, &error);

    // Lines as the reader counts them.
    std::vector<std::string> lines;
    // A final newline opens no further line: "a\n" is one line, "a\n\nb" is three, and empty text
    // has none.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    if (!ok) {
        FUZZ_CHECK(events.empty(), "a refused script left %zu events", events.size());
        FUZZ_CHECK(error.rfind("line ", 0) == 0, "error without its line: \"%s\"", error.c_str());
        const long line = std::atol(error.c_str() + 5);
        // With no lines at all no number can pass, so empty text must not be refused. The check
        // also comes before the lookup below, which uses the number as an index.
        FUZZ_CHECK(line >= 1 && size_t(line) <= lines.size(), "error names line %ld of %zu", line, lines.size());
        FUZZ_CHECK(!blankOrComment(lines[size_t(line - 1)]), "a blank or comment line %ld was refused", line);
        return 0;
    }

    size_t eventLines = 0;
    for (const std::string& l : lines)
        eventLines += blankOrComment(l) ? 0 : 1;
    FUZZ_CHECK(events.size() == eventLines, "%zu events from %zu event lines", events.size(), eventLines);

    std::string again;
    for (size_t i = 0; i < events.size(); ++i) {
        const plat::ScriptEvent& e = events[i];
        // Flips may repeat but not fall, even when the text lists its lines in another order.
        FUZZ_CHECK(i == 0 || events[i - 1].flip <= e.flip, "events out of frame order at %zu", i);
        switch (e.kind) {
        case plat::ScriptEvent::Kind::Key: FUZZ_CHECK(e.key != plat::KEY_UNKNOWN, "unknown key accepted"); break;
        case plat::ScriptEvent::Kind::Button: FUZZ_CHECK(e.index >= 0 && e.index <= 127, "button %d", e.index); break;
        case plat::ScriptEvent::Kind::Axis:
            FUZZ_CHECK(e.index >= 0 && e.index <= 127 && e.value >= -1000 && e.value <= 1000, "axis %d value %d",
                       e.index, e.value);
            break;
        case plat::ScriptEvent::Kind::WaitFile:
            FUZZ_CHECK(!e.file.empty() && e.file.find('\0') == std::string::npos, "wait for a file without a name");
            break;
        case plat::ScriptEvent::Kind::Close: break;
        }
        again += lineOf(e) + "\n";
    }

    // Written back out, the events read the same.
    std::vector<plat::ScriptEvent> reread;
    // Comments, blank lines and spacing are gone from this text, yet it must be accepted and give
    // equal events at equal positions, so events sharing a frame must keep their order too.
    FUZZ_CHECK(plat::ParseEventScript(again, &reread, &error), "written-back script refused: %s", error.c_str());
    FUZZ_CHECK(reread.size() == events.size(), "written-back script gave %zu of %zu events", reread.size(),
               events.size());
    for (size_t i = 0; i < events.size(); ++i)
        FUZZ_CHECK(sameEvent(events[i], reread[i]), "event %zu differs when written back", i);

    // Dispatched frame by frame, every event arrives once, in order, up to
    // the first wait for a file that is not there, which holds the rest.
    plat::ClearMessages();
    gDelivered.clear();
    plat::SetInputEventSink([](const plat::InputEvent& e) { gDelivered.push_back(e); });
    plat::EventScript script(events);
    // What the dispatch should produce, worked out from the parsed events alone: all but closes
    // reach the sink, while closes and key presses post window messages.
    size_t closes = 0, keyDowns = 0, inputs = 0;
    bool held = false;
    plat::Key tapping = plat::KEY_UNKNOWN;
    for (const plat::ScriptEvent& e : events) {
        if (e.kind == plat::ScriptEvent::Kind::WaitFile) {
            std::error_code ec;
            // An error while looking counts as not there, so the wait holds. A file that exists
            // lets the walk go on, and the wait itself delivers nothing.
            held = !std::filesystem::exists(e.file, ec);
            if (held) {
                tapping = e.key;
                break;
            }
            continue;
        }
        closes += e.kind == plat::ScriptEvent::Kind::Close;
        keyDowns += e.kind == plat::ScriptEvent::Kind::Key && e.down;
        inputs += e.kind != plat::ScriptEvent::Kind::Close;
    }
    uint32_t frame = 0;
    // Frames run 0, 1, 3, 7 and so on, reaching UINT32_MAX on the 33rd dispatch. A held script
    // never finishes, so the bound of 64 ends the loop and the remaining steps stay at that frame.
    for (int steps = 0; steps < 64 && !script.Finished(); ++steps) {
        script.Dispatch(frame);
        frame = frame > UINT32_MAX / 2 ? UINT32_MAX : frame * 2 + 1;
    }
    // Also called when the script has already finished, where it must deliver nothing more or the
    // counts below fail.
    script.Dispatch(UINT32_MAX);
    plat::SetInputEventSink(nullptr);
    FUZZ_CHECK(script.Finished() != held,
               held ? "a wait for a missing file let the script end" : "events left after the last frame");
    // A held wait that taps a key adds its taps after the events before it:
    // that key, down and up by turns.
    FUZZ_CHECK(gDelivered.size() == inputs || (tapping != plat::KEY_UNKNOWN && gDelivered.size() > inputs),
               "%zu inputs delivered for %zu events", gDelivered.size(), inputs);
    // Counts the downs alone, since a release posts no message: three extra events are down, up,
    // down, which makes two taps. Without a tapping wait the loop has nothing to visit.
    size_t taps = 0;
    for (size_t i = inputs; i < gDelivered.size(); ++i) {
        const bool down = (i - inputs) % 2 == 0;
        FUZZ_CHECK(gDelivered[i].key == tapping && gDelivered[i].down == down, "a tap of the wrong key or turn at %zu",
                   i);
        taps += down;
    }
    size_t messages = 0;
    plat::Message m;
    // Empties the queue while counting, so each successful call must take its message away or the
    // loop would not end.
    while (plat::PeekMessage(&m))
        ++messages;
    // Releases, buttons and axes must add nothing: F12 down, F12 up, a button press and a close
    // make three inputs but two messages.
    FUZZ_CHECK(messages == closes + keyDowns + taps, "%zu window messages for %zu closes and %zu key presses", messages,
               closes, keyDowns + taps);
    return 0;
}
