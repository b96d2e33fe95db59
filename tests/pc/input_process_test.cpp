// Runs the real program headless with scripted keys, joystick buttons and axes,
// and follows the two pad words it builds, pass by pass, through the
// CORVEL_PAD_TRACE hook: the front end's screen loop feeds both pads, the
// level loop (an automatic run of level 0, -L1) only pad 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/corvel_process.h"
#include "support/endtoend.h"
#include "support/padbits.h"

namespace {

struct TraceLine {
    uint32_t frame = 0;
    std::string mode;
    uint16_t pad0 = 0;
    uint16_t pad1 = 0;
};

struct RunResult {
    int exitCode = -1;
    std::string errors;
    std::vector<TraceLine> trace;
    std::string traceText;
};

RunResult runCorvel(const TempDir& dir, const std::string& script, const std::string& args = "")
{
    const CorvelRun run = RunCorvel(dir, script, args, "CORVEL_PAD_TRACE=pads.txt");
    RunResult r;
    r.exitCode = run.exitCode;
    r.errors = run.errors;
    r.traceText = dir.read("pads.txt");
    std::istringstream in(r.traceText);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        TraceLine t;
        unsigned p0 = 0, p1 = 0;
        words >> t.frame >> t.mode >> std::hex >> p0 >> p1;
        EXPECT_FALSE(words.fail()) << "unreadable trace line: " << line;
        t.pad0 = uint16_t(p0);
        t.pad1 = uint16_t(p1);
        // A pass that closes a screen is not shown: the next screen's first
        // pass has the same frame, and the later line stands.
        if (!r.trace.empty() && r.trace.back().frame == t.frame)
            r.trace.pop_back();
        r.trace.push_back(t);
    }
    return r;
}

// From `frame` on (until the next step) the passes run in `mode` with these
// pad words; `events` are the script lines due at `frame`.
struct Step {
    uint32_t frame;
    std::vector<std::string> events;
    const char* mode;
    uint16_t pad0;
    uint16_t pad1;
};

std::string scriptOf(const std::vector<Step>& steps, uint32_t endFrame)
{
    std::string s;
    for (const Step& st : steps)
        for (const std::string& e : st.events)
            s += std::to_string(st.frame) + " " + e + "\n";
    s += std::to_string(endFrame) + " key F12 down\n";
    return s;
}

// One trace line per shown pass, one pass per flip, from the first pass (at
// frame `first`) up to the frame F12 arrives at; before the first step
// nothing is pressed.
void expectTrace(const RunResult& r, const std::vector<Step>& steps, uint32_t endFrame, uint32_t first = 0)
{
    ASSERT_EQ(r.trace.size(), size_t(endFrame - first)) << r.traceText;
    size_t step = 0;
    for (uint32_t f = first; f < endFrame; ++f) {
        while (step < steps.size() && steps[step].frame <= f)
            ++step;
        const TraceLine& t = r.trace[f - first];
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(t.frame, f);
        if (step == 0) {
            EXPECT_EQ(t.mode, "front");
            EXPECT_EQ(t.pad0, 0);
            EXPECT_EQ(t.pad1, 0);
            continue;
        }
        const Step& s = steps[step - 1];
        EXPECT_EQ(t.mode, s.mode);
        EXPECT_EQ(t.pad0, s.pad0) << std::hex << "got " << t.pad0;
        EXPECT_EQ(t.pad1, s.pad1) << std::hex << "got " << t.pad1;
    }
}

// The main menu reads both pads. Left turns its wheel to options and Return
// chooses it: the options screen (not built yet) leads back to the main menu.
TEST(InputProcess, KeysButtonsAndAxesReachBothPadWordsInTheFrontEnd)
{
    const std::vector<Step> steps = {
        {10, {"key Up down"}, "front", kUp, kUp},
        {12, {"key Up up", "key Left down"}, "front", kLeft, kLeft},
        {14, {"key Left up", "key Escape down"}, "front", kTri, kTri},
        {16, {"key Escape up", "key Return down"}, "front", kCross, kCross},
        // Joystick button 6 is bound to both L2 and R1.
        {18, {"key Return up", "button 6 down"}, "front", kL2 | kR1, kL2 | kR1},
        // The stick needs more than 500 either way.
        {20, {"button 6 up", "axis 0 -500"}, "front", 0, 0},
        {22, {"axis 0 -501"}, "front", kLeft, kLeft},
        {24, {"axis 0 0", "axis 1 501"}, "front", kDown, kDown},
        {26, {"axis 1 0", "key A down"}, "front", kLeft, kLeft},
        {28, {"key A up"}, "front", 0, 0},
    };
    constexpr uint32_t kEnd = 30;
    TempDir dir;
    const RunResult r = runCorvel(dir, scriptOf(steps, kEnd));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    expectTrace(r, steps, kEnd);
}

// The level loop feeds only pad 0: pad 1 keeps the word it had when the
// level began. Escape is start in play; joystick button 9 is start too.
TEST(InputProcess, KeysButtonsAndAxesReachOnlyTheFirstPadWordInPlay)
{
    // Space (cross) held over the loading screen; the level's passes from
    // frame 30 on are followed.
    const std::vector<Step> steps = {
        {30, {}, "play", 0, 0},
        {32, {"key Right down"}, "play", kRight, 0},
        {34, {"key Right up", "button 6 down"}, "play", kL2 | kR1, 0},
        {36, {"button 6 up", "axis 1 -501"}, "play", kUp, 0},
        {38, {"axis 1 0", "key V down"}, "play", kTri, 0},
        {40, {"key V up", "key Escape down"}, "play", kStart, 0},
        {42, {"key Escape up", "button 9 down"}, "play", kStart, 0},
        {44, {"button 9 up"}, "play", 0, 0},
    };
    constexpr uint32_t kEnd = 46;
    TempDir dir;
    WriteEndToEndFolder(dir.path());
    const RunResult r = runCorvel(dir, "0 key Space down\n20 key Space up\n" + scriptOf(steps, kEnd), "-L1");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    RunResult level = r;
    // Only the level's passes from the first step on.
    level.trace.erase(
        std::remove_if(level.trace.begin(), level.trace.end(), [](const TraceLine& t) { return t.frame < 30; }),
        level.trace.end());
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.front().mode, "play") << "no front-end pass in an automatic run";
    expectTrace(level, steps, kEnd, 30);
}

} // namespace
