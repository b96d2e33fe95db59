// The front end's shared routines: the up/down key repeat, the save name's
// full-width card title and back, the loaded replay's reset and the kept value.
#include "game/front/rfront.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/main.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class RFront : public ::testing::Test {
protected:
    void SetUp() override { StartTestLog(); }
    static std::string Title(const std::string& name)
    {
        std::memset(RFront_SaveName, 0, sizeof RFront_SaveName);
        std::memcpy(RFront_SaveName, name.data(), std::min<size_t>(name.size(), kSaveNameLength));
        char out[kSjisTitleBytes + 1];
        std::memset(out, 0x55, sizeof out);
        RFront_AsciiToSjis(out);
        return out;
    }
    static std::string Bytes(std::initializer_list<int> bytes)
    {
        std::string s;
        for (int b : bytes)
            s += char(b);
        return s;
    }
    static std::string Read(const std::string& title)
    {
        char in[kSjisTitleBytes] = {};
        std::memcpy(in, title.data(), std::min<size_t>(title.size(), sizeof in));
        char out[kSaveNameLength + 1];
        std::memset(out, 0x55, sizeof out);
        RFront_SjisToAscii(in, out);
        return out;
    }

    ResetScope reset_;
    TempDir dir_;
};

} // namespace

// Frames of two vertical blanks each, as the front end's 30 passes a second
// give them.
TEST_F(RFront, HeldDirectionsRepeatAfterSixteenFramesThenEveryFour)
{
    struct Case {
        const char* name;
        int pad;
        bool up, down;
        int answer;
    };
    const Case cases[] = {
        {"down on pad 1", 0, false, true, 1},
        {"up on pad 2", 1, true, false, -1},
        {"both: up wins", 0, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pad_ClearAll();
        EXPECT_EQ(RFront_GetUpDownRepeat(), 0) << "nothing held";
        Pad[c.pad].Up.IsDown = c.up;
        Pad[c.pad].Down.IsDown = c.down;
        std::vector<int> moves;
        for (int frame = 1; frame <= 24; frame++) {
            const int answer = RFront_GetUpDownRepeat();
            if (answer != 0) {
                EXPECT_EQ(answer, c.answer);
                moves.push_back(frame);
            }
            Vblanks.fetch_add(2);
        }
        EXPECT_EQ(moves, (std::vector<int>{1, 17, 21}));
    }
    // Letting go starts the count again: the next hold answers at once.
    Pad_ClearAll();
    EXPECT_EQ(RFront_GetUpDownRepeat(), 0);
    Pad[0].Down.IsDown = 1;
    EXPECT_EQ(RFront_GetUpDownRepeat(), 1);
    EXPECT_EQ(RFront_GetUpDownRepeat(), 0);
}

// The in-game menus ask once a pass of a loop that runs as fast as the
// display flips: the repeat is timed by the vertical-blank counter, not counted
// in passes, so a short tap moves once however many passes see it held, and a
// pass that comes late moves once, not once for every repeat it missed.
TEST_F(RFront, RepeatIsTimedNotCountedInPasses)
{
    struct Case {
        const char* name;
        int passesPerVblank; // 0: one pass every two vertical blanks
        int heldVblanks;
        int moves;
    };
    const Case cases[] = {
        {"a 60 ms tap at 240 passes a second", 4, 4, 1},    {"a 150 ms tap at 240 passes a second", 4, 9, 1},
        {"a 300 ms tap at 240 passes a second", 4, 18, 1},  {"a 300 ms tap at 1000 passes a second", 17, 18, 1},
        {"24 frames held at 30 passes a second", 0, 48, 3}, {"24 frames held at 240 passes a second", 4, 48, 3},
        {"36 frames held at 60 passes a second", 1, 72, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pad_ClearAll();
        EXPECT_EQ(RFront_GetUpDownRepeat(), 0);
        Pad[0].Down.IsDown = 1;
        int moves = 0;
        for (int vblank = 0; vblank < c.heldVblanks; vblank++) {
            for (int pass = 0; pass < c.passesPerVblank; pass++)
                moves += RFront_GetUpDownRepeat();
            if (c.passesPerVblank == 0 && vblank % 2 == 0)
                moves += RFront_GetUpDownRepeat();
            Vblanks.fetch_add(1);
        }
        EXPECT_EQ(moves, c.moves);
    }
    // Held through a pass that comes a second late (at 30 frames): one move
    // for it.
    Pad_ClearAll();
    EXPECT_EQ(RFront_GetUpDownRepeat(), 0);
    Pad[0].Up.IsDown = 1;
    EXPECT_EQ(RFront_GetUpDownRepeat(), -1);
    Vblanks.fetch_add(60);
    EXPECT_EQ(RFront_GetUpDownRepeat(), -1);
    EXPECT_EQ(RFront_GetUpDownRepeat(), 0);
    Vblanks.fetch_add(3);
    EXPECT_EQ(RFront_GetUpDownRepeat(), 0) << "the next repeat keeps the hold's beat: at 32 frames";
    Vblanks.fetch_add(1);
    EXPECT_EQ(RFront_GetUpDownRepeat(), -1);
}

TEST_F(RFront, SaveNamesBecomeFullWidthTitles)
{
    struct Case {
        std::string name, title, trimmed;
    };
    const Case cases[] = {
        {"BOB       ", Bytes({0x82, 0x61, 0x82, 0x6E, 0x82, 0x61}), "BOB"},
        {"A B", Bytes({0x82, 0x60, 0x81, 0x40, 0x82, 0x61}), "A B"},
        {"Bob.9", Bytes({0x82, 0x61, 0x82, 0x58}), "Bob.9"},
        {"          ", Bytes({0x81, 0x40}), " "},
        {std::string("A\0\0B", 4), Bytes({0x82, 0x60, 0x81, 0x40, 0x81, 0x40, 0x82, 0x61}), "A  B"},
        {"Z0123456789", Bytes({0x82, 0x79, 0x82, 0x4F, 0x82, 0x50, 0x82, 0x51, 0x82, 0x52,
                               0x82, 0x53, 0x82, 0x54, 0x82, 0x55, 0x82, 0x56, 0x82, 0x57}),
         "Z012345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Title(c.name), c.title);
        EXPECT_EQ(std::string(RFront_SaveName), c.trimmed) << "the name is trimmed in place";
    }
}

TEST_F(RFront, TitlesReadBackIntoNames)
{
    struct Case {
        std::string title, name;
        bool error;
    };
    const Case cases[] = {
        {Bytes({0x82, 0x61, 0x82, 0x6E, 0x82, 0x61}), "BOB", false},
        // A blank whatever its trail byte.
        {Bytes({0x82, 0x60, 0x81, 0x99, 0x82, 0x61}), "A B", false},
        // A foreign lead byte stops the conversion and is reported.
        {Bytes({0x82, 0x60, 0x41, 0x42, 0x82, 0x61}), "A", true},
        {"", "", false},
        // Twenty bytes with no terminator: ten characters, nothing beyond.
        {std::string(20, '\x81'), "          ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTestLog();
        EXPECT_EQ(Read(c.title), c.name);
        EXPECT_EQ(TestLog().find("error") != std::string::npos, c.error);
    }
    std::string full;
    for (int i = 0; i < kSaveNameLength; i++)
        full += Bytes({0x82, 0x60 + i});
    EXPECT_EQ(Read(full), "ABCDEFGHIJ");
    // A round trip of a name keeps its letters, digits and blanks.
    const std::string title = Title("K2 8 Z");
    EXPECT_EQ(Read(title), "K2 8 Z");
}

TEST_F(RFront, ClearingTheReplayHeaderLeavesNoReplayLoaded)
{
    GReplayInfo = {2, {3, 4}, 5, 6};
    RFront_ClearReplayHeader();
    const SReplayInfo& r = GReplayInfo;
    EXPECT_EQ((std::vector<int>{r.Players, r.Skater[0], r.Skater[1], r.Level, r.Game}),
              (std::vector<int>{0, -1, -1, -1, -1}));
}

TEST_F(RFront, TheValueIsKept)
{
    EXPECT_EQ(gRFront.Value, 0);
    RFront_SetValue(3);
    EXPECT_EQ(gRFront.Value, 3);
}
