/*
 * Builds trick files in memory, writes them to a temporary data directory and has the trick code
 * load them, then checks the pointers, scripts and animation list that result. The fixture turns a
 * program exit into an exception, so a refused or missing file can be observed and the test goes
 * on. Damaged files are copies of a good one with a few bytes changed, placed with the offsets
 * that the builder's layout gives. The loaded file, the animation list, the number of players and
 * the installed services are globals shared between the tests, so a file must be unloaded before
 * another can take its place.
 */
#include "world/skater/trick.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "pc/pchost.h"
#include "runtime/globals.h"
#include "runtime/sysexit.h"
#include "support/dialogscreen.h"
#include "support/exit_trap.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "world/services.h"

using namespace fixture;

namespace {

// Gives each test a fresh directory, heap and log, and undoes the global hooks afterwards.
// TearDown runs before the members are destroyed, so the trick file is unloaded while the heap
// scope still exists.
class TrickFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        // With this hook the loader's exit arrives as an ExitCalled exception carrying the code,
        // which LoadExit and the tests catch.
        Sys_SetExitHook(ThrowExitCalled);
    }
    void TearDown() override
    {
        // Also reached when the test has already unloaded the file or its load was refused, so the
        // call has to be harmless with nothing loaded.
        GTricks_Unload();
        Sys_SetExitHook({});
        World_InstallServices({});
    }
    // Replaces the file on disk and nothing else: a file already loaded stays in memory until it
    // is unloaded.
    void Write(const Bytes& bytes) { dir_.write("data/tricks.bin", bytes); }
    // The exit code when the load ends the program, else -1.
    int LoadExit(const Bytes& bytes)
    {
        Write(bytes);
        try {
            // The return value is dropped, so a load that did nothing because a file was already
            // in memory also gives -1. A caller that wants the new bytes read must start with
            // nothing loaded.
            GTricks_Load();
        } catch (const ExitCalled& e) {
            return e.code;
        }
        return -1;
    }
    // Returns the numbers between the -1 that closes the fixed part and the next -1. It needs
    // Trick_PrepareSkaterTricks to have run, and the array's size bounds the walk if the second -1
    // is missing.
    std::vector<int> ExtraAnims() const
    {
        std::vector<int> out;
        for (int i = kSkaterFixedAnims + 1; i < kSkaterAnimListSize && SkaterAnimList[i] != -1; i++)
            out.push_back(SkaterAnimList[i]);
        return out;
    }

    // Declared before heap_, whose initializer uses it; swapping the two would hand over a
    // directory that is not yet constructed.
    TempDir dir_;
    GameHeapScope heap_{dir_};
};

TEST_F(TrickFileTest, LoadsOnceAndSetsTheTablesAtTheHeaderOffsets)
{
    const TrickFile f = StandardTrickFile();
    const TrickLayout lay = f.layout();
    Write(f.bytes());
    // 1 means that this call loaded the file, 0 that one was already there.
    EXPECT_EQ(GTricks_Load(), 1);
    EXPECT_EQ(GTricks_Load(), 0);
    ASSERT_NE(GTricks, nullptr);
    // The differences are byte offsets from the start of the file, so they can be compared
    // directly with the layout that the builder worked out.
    EXPECT_EQ(GTricksKeys - GTricks, lay.directory);
    EXPECT_EQ(GGrindTricksList - GTricks, lay.grinds);
    EXPECT_EQ(GBailsList - GTricks, lay.bails);
    EXPECT_EQ(GTrickTable1 - GTricks, lay.table1);
    EXPECT_EQ(GTrickTable2 - GTricks, lay.table2);
    EXPECT_EQ(Trick_KeyTable(0) - GTricks, lay.keyTables.at(0));
    EXPECT_EQ(Trick_BailScript(17) - GTricks, lay.labels.at("bail17"));
    EXPECT_EQ(Trick_BailScript(4) - GTricks, lay.labels.at("bail0")) << "a type not written shares type 0's";
    // The index is chosen so that its two-byte entry lies about 40000 bytes from the file's start.
    // The loader refuses files of 32 KB, 32768 bytes, or more, so that place is outside whatever
    // is loaded.
    EXPECT_EQ(Trick_BailScript(int(GTricks + 40000 - GBailsList) / 2), nullptr) << "an entry past the file";
    EXPECT_EQ(Trick_BailScript(-1), nullptr);
    GTricks_Unload();
    EXPECT_EQ(GTricks, nullptr);
    // The search text is also the tail of "UnLoading GTricks", so one load and one unload give 2.
    // A second load that did its work again would make it 3.
    EXPECT_EQ(Occurrences(TestLog(), "Loading GTricks\n"), 2) << "once, and in the unload's line";
    EXPECT_EQ(Occurrences(TestLog(), "UnLoading GTricks\n"), 1);
}

// A bail type from a script indexes the bail list: an entry or a script
// outside the file starts nothing.
TEST_F(TrickFileTest, BailScriptsOutsideTheFileAreNone)
{
    TrickFile f = StandardTrickFile();
    const TrickLayout lay = f.layout();
    Bytes b = f.bytes();
    // Entries are 16-bit offsets, so type 17 is 34 bytes into the list. An offset equal to the
    // file's size is the first one outside it.
    Poke16(b, lay.bails + 2 * 17, int(b.size()));
    // A negative offset would point in front of the file; this covers the lower bound as type 17
    // covers the upper.
    Poke16(b, lay.bails + 2 * 3, -4);
    std::vector<char> image(b.begin(), b.end());
    Trick_SetFileForTest(image.data(), int(image.size()));
    EXPECT_EQ(Trick_BailScript(17), nullptr);
    EXPECT_EQ(Trick_BailScript(3), nullptr);
    // The neighbouring type still resolves, so the two damaged entries have not disabled the whole
    // list.
    EXPECT_NE(Trick_BailScript(2), nullptr);
    // Here the entry itself is out of reach: 2 * 32767 is 65534 bytes past the start of the list.
    EXPECT_EQ(Trick_BailScript(0x7FFF), nullptr);
    // The image is a local vector that ends with the test body, before TearDown calls
    // GTricks_Unload, so the test file is given up first.
    Trick_ResetForTest();
}

// Every offset, count and length the loader reads is checked: a file that
// lies is named in the log and ends the program, as a missing one does.
TEST_F(TrickFileTest, AFileThatLiesEndsTheProgramNamingIt)
{
    const TrickFile f = StandardTrickFile();
    const TrickLayout lay = f.layout();
    const Bytes good = f.bytes();
    const int table0 = lay.keyTables.at(0);
    int table14End = lay.keyTables.at(14);
    // An entry is a button count n, n buttons, a script offset and flags, n + 3 words in all; two
    // buttons make 5 words or 10 bytes. The walk ends on the zero count, and the step after the
    // loop moves past that closing word.
    while (Peek16(good, table14End) != 0)
        table14End += 2 * (Peek16(good, table14End) + 3);
    table14End += 2;
    // Each lie edits a copy of the good file, and why is a piece of the reason expected in the
    // log. The header is five 16-bit offsets, with the directory's at byte 0, the grind list's at
    // 2 and the run-time tables' at 6 and 8, so a file of 9 bytes is one short. Some cases sit
    // right at a limit: a run-time table takes 512 words, 1024 bytes, so table 2 placed 1022 bytes
    // after table 1 overlaps it by a single word.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> lie;
        const char* why;
    } cases[] = {
        {"32 KB", [](Bytes& b) { b.resize(kTrickFileMaxSize); }, "32 KB or more"},
        {"no header", [](Bytes& b) { b.resize(9); }, "no room for the header"},
        {"a negative header offset", [](Bytes& b) { Poke16(b, 2, -2); }, "a header offset lies outside"},
        {"a header offset past the end", [&](Bytes& b) { Poke16(b, 4, int(good.size())); },
         "a header offset lies outside"},
        {"the directory at the end", [&](Bytes& b) { Poke16(b, 0, int(good.size()) - 4); }, "directory runs past"},
        {"a directory entry outside", [&](Bytes& b) { Poke16(b, lay.directory + 6, 0x7000); },
         "a directory entry lies outside"},
        {"five buttons", [&](Bytes& b) { Poke16(b, table0, 5); }, "a bad button count"},
        {"a negative count", [&](Bytes& b) { Poke16(b, table0, -1); }, "a bad button count"},
        {"a key script outside", [&](Bytes& b) { Poke16(b, table0 + 6, int(good.size()) + 10); },
         "script lies outside"},
        {"an unended table",
         [&](Bytes& b) {
             // Skater 0's table is last before the grind list: the file ends inside it.
             Poke16(b, lay.directory, int(good.size()) - 4);
             // A count of 2 calls for ten bytes of entry, and just four are left in the file.
             Poke16(b, int(good.size()) - 4, 2);
         },
         "runs past the end"},
        {"a grind script outside", [&](Bytes& b) { Poke16(b, lay.grinds + 2 * 207, -100); },
         "a grind script lies outside"},
        {"the grind list at the end", [&](Bytes& b) { Poke16(b, 2, int(good.size()) - 100); }, "grind list runs past"},
        {"no room for table 2", [&](Bytes& b) { Poke16(b, 8, int(good.size()) - 1000); },
         "no room for a run-time key table"},
        {"table 2 over table 1", [&](Bytes& b) { Poke16(b, 8, lay.table1 + 1022); }, "the run-time key tables overlap"},
        {"table 1 over the directory", [&](Bytes& b) { Poke16(b, 6, lay.directory + 40); },
         "overlaps the header or the directory"},
        {"table 1 over the header", [&](Bytes& b) { Poke16(b, 6, 0); }, "overlaps the header or the directory"},
        // The build would write player 1's table over the table of all tricks.
        {"table 1 over table 14", [&](Bytes& b) { Poke16(b, 6, lay.keyTables.at(14) - 6); },
         "a run-time key table overlaps a key table"},
        // Table 1 moves to table 2's room, out of table 2's way.
        {"table 2 over skater 0's table",
         [&](Bytes& b) {
             Poke16(b, 6, lay.table2);
             // Table 2 now begins two bytes into skater 0's table, so its room covers the entries
             // still to be read from there.
             Poke16(b, 8, table0 + 2);
         },
         "a run-time key table overlaps a key table"},
        {"table 2 over table 14's closing zero alone",
         [&](Bytes& b) {
             Poke16(b, 6, lay.table2);
             // The single shared word is the zero that ends table 14. Overwriting it would let a
             // reader run on into table 2, so the end mark counts as part of the table.
             Poke16(b, 8, table14End - 2);
         },
         "a run-time key table overlaps a key table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.lie(b);
        // A new log for each case, so that a reason logged by an earlier case cannot satisfy this
        // one.
        StartTestLog();
        EXPECT_EQ(LoadExit(b), 1);
        // A refused file must leave no pointer behind, or the next load would take it for a loaded
        // file and do nothing.
        EXPECT_EQ(GTricks, nullptr);
        EXPECT_NE(TestLog().find("Bad trick file tricks.bin: "), std::string::npos) << TestLog();
        EXPECT_NE(TestLog().find(c.why), std::string::npos) << TestLog();
    }
    // And a missing file, through the file channel.
    std::filesystem::remove(dir_.path() / "data" / "tricks.bin");
    try {
        GTricks_Load();
        // Without this a load that returned normally would pass unnoticed, since the code check
        // sits in the catch block.
        ADD_FAILURE() << "a missing file loaded";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(TestLog().find("can't find tricks.bin"), std::string::npos);
    // The good file still loads.
    EXPECT_EQ(LoadExit(good), -1);
    EXPECT_NE(GTricks, nullptr);
}

// A refused file while the player is at the window: the box names the file
// and the log and stays until OK; then the program ends with the load's code.
// A missing file says so in the same box.
TEST_F(TrickFileTest, ARefusedOrMissingFileAtTheWindowShowsTheBoxWithItsNameUntilOk)
{
    PCinit();
    const std::string file = (dir_.path() / "data" / "tricks.bin").string();
    struct Case {
        const char* what;
        bool write;
        const char* stopped;
    };
    // Both cases end in the same box and differ in how the load fails, which is what the first
    // sentence of the text must tell.
    for (const Case& c : {Case{"refused", true, "The game stopped: the trick file was refused ("},
                          Case{"missing", false, "The game stopped: a file the game needs is missing."}}) {
        SCOPED_TRACE(c.what);
        ScreenDialogBackend screen;
        // Return is due at the third frame, so the box must stay up through the first two; the
        // count of presents below is 3 for that reason.
        screen.key(3, plat::KEY_Return);
        int code = -1;
        if (c.write) {
            // A hundred zero bytes are long enough for the header but hold no valid layout, so the
            // loader reads the file and then refuses it.
            code = LoadExit(Bytes(100, '\0'));
        } else {
            std::filesystem::remove(dir_.path() / "data" / "tricks.bin");
            try {
                GTricks_Load();
            } catch (const ExitCalled& e) {
                code = e.code;
            }
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(screen.presents, 3) << "shown until OK, and no longer";
        DialogFrame shot;
        shot.pixels = screen.frame;
        shot.dump(std::string("fatal_box_") + c.what);
        // The text is looked for in the pixels of the last frame, so this checks what was drawn
        // and not just what was passed on. The refusal's reason follows the open bracket and is
        // not compared.
        EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, c.stopped));
        EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, "File: " + file));
        EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, "The log is " + (dir_.path() / "ZKPCERR.LOG").string()));
    }
}

// The fixed animations in their order, then every ANIM of the selected
// skaters' scripts once per occurrence, then -1; the file goes again when
// the list loaded it.
TEST_F(TrickFileTest, AnimationListHoldsTheFixedPartThenTheScriptsAnimations)
{
    TrickFile f = StandardTrickFile();
    TrickAsm s;
    // The script has an animation on each side of its TRICK_EXIT. 600 and 151 are collected in
    // that order, while 99 comes after the exit and must stay out of the extra part, although the
    // fixed part has a 99 of its own.
    s.label("odd")
        .op(TRICK_ANIM, {600})
        .op(TRICK_SET_NAME, {std::string("Odd")})
        .op(TRICK_ANIM, {151})
        .op(TRICK_EXIT)
        .op(TRICK_ANIM, {99});
    f.scripts(s);
    // Flags of no assignable slot: the run-time tables keep these entries.
    f.keys(0, {{{kTrickLeft, kTrickSquare}, At{"kick"}, 0x20}, {{kTrickUp, kTrickCircle}, At{"grab"}, 0x20}});
    f.keys(1, {{{kTrickLeft, kTrickSquare}, At{"kick"}, 0x20}, {{kTrickUp, kTrickSquare}, At{"odd"}, 0x20}});
    Write(f.bytes());
    // Compared place by place, so order and repeats count: 69 stands here twice, and 130 follows
    // 133.
    static const int16_t fixed[] = {0,   1,   2,   3,   4,   5,  6,   7,   8,   9,   10,  11,  12,  13,  14,
                                    16,  17,  25,  26,  27,  35, 36,  37,  38,  39,  40,  41,  42,  44,  45,
                                    46,  47,  48,  49,  54,  55, 56,  57,  58,  65,  66,  67,  68,  69,  70,
                                    71,  72,  93,  94,  95,  99, 100, 101, 102, 103, 104, 128, 129, 132, 133,
                                    130, 131, 136, 138, 137, 69, 145, 162, 163, 175, 177};
    // With two players skater 0 adds its kick and grab, then skater 1 adds the kick again, 600 and
    // the odd script's second animation. Repeats are kept, and 600 is listed even though the log
    // calls it invalid.
    struct Case {
        int players;
        std::vector<int> extra;
    } cases[] = {
        {1, {kFixtureKickAnim, kFixtureGrabAnim}},
        {2, {kFixtureKickAnim, kFixtureGrabAnim, kFixtureKickAnim, 600, kFixtureGrabAnim}},
    };
    SWorldServices w;
    // Player 0 gets skater 0 and player 1 gets skater 1, so the second case reads two different
    // key tables.
    w.playerSkater = [](int player) { return player == 1 ? 1 : 0; };
    World_InstallServices(w);
    for (const Case& c : cases) {
        GNumberOfPlayers = c.players;
        StartTestLog();
        Trick_PrepareSkaterTricks();
        EXPECT_TRUE(std::equal(std::begin(fixed), std::end(fixed), SkaterAnimList));
        EXPECT_EQ(SkaterAnimList[kSkaterFixedAnims], -1);
        EXPECT_EQ(ExtraAnims(), c.extra);
        // The closing -1 is one place past the extras, which start after the fixed part and its
        // own -1. With two extras that is kSkaterFixedAnims + 3.
        EXPECT_EQ(SkaterAnimList[kSkaterFixedAnims + 1 + c.extra.size()], -1);
        EXPECT_EQ(GTricks, nullptr) << "loaded for the list, unloaded after";
        // Only skater 1 has the script with 600, so the message may appear in the two-player case
        // alone.
        EXPECT_EQ(TestLog().find("Invalid anim (600)") != std::string::npos, c.players == 2);
    }
    // Loaded before: it stays.
    GNumberOfPlayers = 1;
    GTricks_Load();
    Trick_PrepareSkaterTricks();
    // The list was built from a file that the caller had loaded, so the caller still owns it and
    // TearDown unloads it.
    EXPECT_NE(GTricks, nullptr);
}

// The extra part holds 291 numbers and its -1: further appends are dropped
// with a log line; the 300th append is reported.
TEST_F(TrickFileTest, AppendsBeyondTheListsRoomAreDropped)
{
    TrickFile f;
    TrickAsm s;
    s.label("many");
    // Each number equals its position in the script, so the list shows which appends survived.
    for (int i = 0; i < 300; i++)
        s.op(TRICK_ANIM, {i});
    s.op(TRICK_EXIT);
    f.scripts(s);
    f.keys(0, {{{kTrickLeft, kTrickSquare}, At{"many"}, 0x20}});
    Write(f.bytes());
    Trick_PrepareSkaterTricks();
    const std::vector<int> extra = ExtraAnims();
    // ASSERT, because back() on an empty vector would be undefined.
    ASSERT_EQ(int(extra.size()), kSkaterExtraAnims);
    // The first 291 appends are kept, numbers 0 to 290, so the last one is 290 and none of the
    // later ones has overwritten it.
    EXPECT_EQ(extra.back(), kSkaterExtraAnims - 1);
    EXPECT_EQ(SkaterAnimList[kSkaterAnimListSize - 1], -1);
    // 300 appends less the 291 that fit leave 9 dropped, each with its own line.
    EXPECT_EQ(Occurrences(TestLog(), "dropped: the list is full"), 300 - kSkaterExtraAnims);
    EXPECT_NE(TestLog().find("over 300 extra anims"), std::string::npos);
}

} // namespace
