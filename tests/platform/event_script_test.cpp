/*
 * Tests how a text script of timed input becomes events, and how those events are played back
 * frame by frame. Parsing yields a list ordered by frame number; an EventScript made from it is
 * then dispatched with rising frame numbers and passes on what has come due. Input goes to a sink,
 * which these tests point at one shared list, while key presses and closes reach the window's
 * message queue. A wait for a file shifts the rest of the script. The last tests check the
 * headless backend's virtual clock and its frame pacing.
 */
#include "platform/event_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "support/tempdir.h"

namespace {

TEST(EventScript, ParsesEveryKindOfLine)
{
    std::vector<plat::ScriptEvent> ev;
    std::string error;
    // The close is written first but is due last, so the list must come out sorted by frame. The
    // two events of frame 2 keep their order in the text.
    ASSERT_TRUE(
        plat::ParseEventScript("# comment\n\n7 close\r\n2 key KP0 down\n2 button 3 up\n3 axis 1 -1000\n", &ev, &error))
        << error;
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].flip, 2u);
    EXPECT_EQ(ev[0].kind, plat::ScriptEvent::Kind::Key);
    EXPECT_EQ(ev[0].key, plat::KEY_KP0);
    EXPECT_TRUE(ev[0].down);
    EXPECT_EQ(ev[1].kind, plat::ScriptEvent::Kind::Button);
    EXPECT_EQ(ev[1].index, 3);
    EXPECT_FALSE(ev[1].down);
    EXPECT_EQ(ev[2].kind, plat::ScriptEvent::Kind::Axis);
    EXPECT_EQ(ev[2].value, -1000);
    EXPECT_EQ(ev[3].kind, plat::ScriptEvent::Kind::Close);
    EXPECT_EQ(ev[3].flip, 7u);
}

TEST(EventScript, BadLinesAreNamed)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // The lower-case f12 shows that key names are matched by case; that case also has a good first
    // line, and its event must not be handed back with the error.
    const Case cases[] = {
        {"1 key F13 down\n", "line 1: unknown key name \"F13\""},
        {"1 close\n1 key f12 down\n", "line 2: unknown key name \"f12\""},
        {"1 key F12 pressed\n", "line 1: expected down or up"},
        {"x close\n", "line 1: bad frame number"},
        {"-1 close\n", "line 1: bad frame number"},
        {"1 axis 0 5000\n", "line 1: bad axis value"},
        {"1 button 0\n", "line 1: malformed event"},
        {"1 close now\n", "line 1: malformed event"},
        {"1 jump\n", "line 1: malformed event"},
        {"1 waitfile\n", "line 1: malformed event"},
        {"1 waitfile go tapping\n", "line 1: malformed event"},
        {"1 waitfile go holding P\n", "line 1: malformed event"},
        {"1 waitfile go tapping F13\n", "line 1: unknown key name \"F13\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<plat::ScriptEvent> ev;
        std::string error;
        EXPECT_FALSE(plat::ParseEventScript(c.text, &ev, &error));
        // rfind from position 0 can match only at the start, so the expected text is a prefix and
        // the message may say more.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(ev.empty());
    }
}

TEST(EventScript, LinesOfAnyWhiteSpaceAreBlank)
{
    // Vertical tabs, form feeds and stray carriage returns split words like
    // blanks do, so a line of them holds no event.
    const std::string blanks[] = {"\v", "\f", "\r\r", " \t\v\f\r ", "\r"};
    for (const std::string& blank : blanks) {
        SCOPED_TRACE(testing::PrintToString(blank));
        std::vector<plat::ScriptEvent> ev;
        std::string error;
        // The blank stands once between two events and once at the end with no newline after it.
        EXPECT_TRUE(plat::ParseEventScript("1 close\n" + blank + "\n2 key F12 down\r\n" + blank, &ev, &error)) << error;
        EXPECT_EQ(ev.size(), 2u);
    }
}

// The array's length counts a NUL in the middle, where a string built from the pointer alone would
// end at it and leave just "1" of the first case below. N - 1 drops the literal's own terminator.
template <size_t N>
std::string withNul(const char (&text)[N])
{
    return std::string(text, N - 1);
}

TEST(EventScript, ANulInsideAWordIsNotCutShort)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {withNul("1\0x close\n"), "line 1: bad frame number"},
        {withNul("1 key F12\0x down\n"), "line 1: unknown key name"},
        {withNul("1 button 2\0 up\n"), "line 1: bad button number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::vector<plat::ScriptEvent> ev;
        std::string error;
        EXPECT_FALSE(plat::ParseEventScript(c.text, &ev, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Filled by the sinks below, whose lambdas capture nothing; each test clears it before it installs
// one.
std::vector<plat::InputEvent> gDelivered;

TEST(EventScript, DueEventsBecomeMessagesAndInput)
{
    std::vector<plat::ScriptEvent> ev;
    std::string error;
    ASSERT_TRUE(plat::ParseEventScript("1 key F12 down\n1 key F12 up\n1 button 2 down\n4 close\n", &ev, &error));
    plat::EventScript script(ev);
    plat::ClearMessages();
    gDelivered.clear();
    plat::SetInputEventSink([](const plat::InputEvent& e) { gDelivered.push_back(e); });
    script.Dispatch(0);
    EXPECT_TRUE(gDelivered.empty());
    // Frames 1 and 2 were never dispatched: a call delivers everything due up to its frame, in
    // order.
    script.Dispatch(3);
    plat::SetInputEventSink(nullptr);
    ASSERT_EQ(gDelivered.size(), 3u);
    EXPECT_EQ(gDelivered[0].key, plat::KEY_F12);
    EXPECT_TRUE(gDelivered[0].down);
    EXPECT_FALSE(gDelivered[1].down);
    EXPECT_EQ(gDelivered[2].kind, plat::InputEvent::Kind::Button);
    // Only the key down reached the window; the close is not due yet.
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ(m.kind, plat::MessageKind::KeyDown);
    EXPECT_EQ(m.param, plat::KEY_F12);
    EXPECT_FALSE(plat::PeekMessage(&m));
    EXPECT_FALSE(script.Finished());
    script.Dispatch(4);
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ(m.kind, plat::MessageKind::Close);
    EXPECT_TRUE(script.Finished());
}

// A wait holds the script at its frame until its file is there; what comes
// after it comes as many frames later as the wait lasted.
TEST(EventScript, AWaitHoldsTheRestUntilItsFileIsThere)
{
    TempDir dir;
    const std::string go = (dir.path() / "go").string();
    std::vector<plat::ScriptEvent> ev;
    std::string error;
    ASSERT_TRUE(plat::ParseEventScript("1 key Space down\n5 waitfile " + go + "\n5 key Space up\n8 key F12 down\n", &ev,
                                       &error))
        << error;
    plat::EventScript script(ev);
    gDelivered.clear();
    plat::SetInputEventSink([](const plat::InputEvent& e) { gDelivered.push_back(e); });
    for (uint32_t frame = 0; frame <= 100; ++frame)
        script.Dispatch(frame);
    EXPECT_EQ(gDelivered.size(), 1u);
    EXPECT_FALSE(script.Finished());
    // An empty file is enough. The temporary stream closes it at the end of this statement, before
    // the next dispatch looks for it.
    std::ofstream(dir.path() / "go") << "";
    // The wait began at frame 5 and ends at 101, so the rest moves by 96 frames: Space up from 5
    // to 101, F12 from 8 to 104.
    script.Dispatch(101);
    ASSERT_EQ(gDelivered.size(), 2u);
    EXPECT_FALSE(gDelivered[1].down);
    // F12 came three frames after the wait in the script: three after it ended.
    script.Dispatch(103);
    EXPECT_EQ(gDelivered.size(), 2u);
    script.Dispatch(104);
    plat::SetInputEventSink(nullptr);
    ASSERT_EQ(gDelivered.size(), 3u);
    EXPECT_EQ(gDelivered[2].key, plat::KEY_F12);
    EXPECT_TRUE(script.Finished());
    plat::ClearMessages();
}

// A tapping wait presses its key every ten frames, two frames down, while it
// waits; the file there, the key is let go and the script goes on.
TEST(EventScript, ATappingWaitTapsItsKeyWhileItWaits)
{
    TempDir dir;
    const std::string joined = (dir.path() / "joined").string();
    std::vector<plat::ScriptEvent> ev;
    std::string error;
    ASSERT_TRUE(plat::ParseEventScript("2 waitfile " + joined + " tapping P\n2 key F12 down\n", &ev, &error)) << error;
    plat::EventScript script(ev);
    gDelivered.clear();
    plat::SetInputEventSink([](const plat::InputEvent& e) { gDelivered.push_back(e); });
    std::vector<std::pair<uint32_t, bool>> taps;
    for (uint32_t frame = 0; frame <= 25; ++frame) {
        const size_t before = gDelivered.size();
        script.Dispatch(frame);
        script.Dispatch(frame); // twice a frame changes nothing
        for (size_t i = before; i < gDelivered.size(); ++i)
            taps.push_back({frame, gDelivered[i].down});
    }
    // The taps count from the wait's own frame, 2: down at 2, 12 and 22, up two frames after each.
    const std::vector<std::pair<uint32_t, bool>> expected = {{2, true},   {4, false}, {12, true},
                                                             {14, false}, {22, true}, {24, false}};
    EXPECT_EQ(taps, expected);
    // Down at 32; the file comes: let go, then F12 at once.
    script.Dispatch(32);
    std::ofstream(dir.path() / "joined") << "";
    // P would be let go at 34 anyway; its release at 33 comes from the file. The nine events are
    // six from the loop, P down at 32, then P up and F12 here.
    script.Dispatch(33);
    plat::SetInputEventSink(nullptr);
    ASSERT_EQ(gDelivered.size(), 9u);
    EXPECT_EQ(gDelivered[6].key, plat::KEY_P);
    EXPECT_TRUE(gDelivered[6].down);
    EXPECT_FALSE(gDelivered[7].down);
    EXPECT_EQ(gDelivered[8].key, plat::KEY_F12);
    EXPECT_TRUE(script.Finished());
    plat::ClearMessages();
}

TEST(HeadlessClock, EveryReadIsExactlyOneSixtiethOfASecond)
{
    auto backend = plat::CreateHeadlessBackend(nullptr, nullptr);
    ASSERT_NE(backend, nullptr);
    for (uint64_t n = 1; n <= 600; ++n) {
        uint64_t t = backend->ProcessClockMicros();
        // The division drops the fraction, so the clock must round up: 16,667 microseconds times
        // 60 gives 1, but 16,666 would give 0.
        ASSERT_EQ(t * 60 / 1000000, n);
    }
    // 600 reads at a sixtieth of a second make ten seconds exactly, and NowMicros adds no step of
    // its own.
    EXPECT_EQ(backend->NowMicros(), 10000000u);
    EXPECT_FALSE(backend->TimerAvailable());
}

// With a frame time, shown frames keep at least that far apart (a late frame
// does not let the next ones catch up); the virtual clock is not touched.
TEST(HeadlessClock, AFrameTimeSpacesTheShownFrames)
{
    auto paced = plat::CreateHeadlessBackend(nullptr, nullptr, 4000);
    ASSERT_NE(paced, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i)
        paced->Present(nullptr, 0, 0, 0);
    // Six frames have five gaps between them, 20,000 microseconds in all. There is no upper bound,
    // since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(5 * 4000));
    EXPECT_EQ(paced->ProcessClockMicros() * 60 / 1000000, 1u);
}

} // namespace
