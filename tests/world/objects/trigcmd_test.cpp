/*
 * Builds small trigger files in memory, loads them through the real loader and pulses their nodes,
 * so that command lists run as they would in a level. A test adds nodes in a fixed order, as links
 * and pulses name nodes by that order, then reads what the commands left behind: globals such as
 * the sky colour, pulse counts of linked points, skater fields, world events and the log. Commands
 * that need a skater take it from TriggerSkater, which tests set by hand. Points and file have to
 * be released before the next load, so tests that loop over cases do it at the end of each round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/standin.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/objects/platform.h"
#include "world/objects/trig.h"
#include "render/db.h"
#include "render/message.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/spool_env.h"
#include "support/trigfile.h"
#include "world/m3d.h"
#include "world/services.h"
#include "support/world_events.h"
#include "support/world_units.h"

using namespace fixture;

namespace {

// Command words.
enum : int {
    END = 0xFFFF,
    SEND_PULSE = 3,
    SEND_KILL = 11,
    SEND_EXPLODE = 12,
    SEND_VISIBLE = 13,
    SET_FOG = 104,
    NO_EFFECT_S = 119,
    LOAD_REGION = 126,
    UNLOAD_REGION = 127,
    LOAD_ENVIRONMENT = 128,
    KILL_IN_BOX = 133,
    // Gives the point a budget of pulses to send, and SEND_PULSE sends nothing without it. The
    // command runs again with each pulse but does not refill the budget: with 3, five pulses send
    // three. 0xFFFF is a budget without end.
    SET_INITIAL_PULSES = 134,
    SET_RESTART = 140,
    SET_BOX_VISIBILITY = 141,
    SET_REGION = 142,
    // The pulse being run is already counted, so operand 1 matches on a point's first pulse and 2
    // on its second.
    IF_PULSE_COUNT = 148,
    ENDIF = 149,
    KILLPELKO = 152,
    SET_CAMERA_A = 153,
    SET_CAMERA_ZOOM = 167,
    // The operand is unsigned: 40000 arrives as 40000, while the sort offsets take their word as
    // signed.
    SET_SUSPEND_DISTANCE = 170,
    SET_SORT_OFFSET_A = 166,
    SET_SORT_OFFSET_B = 169,
    // Moves the restart point as SET_RESTART does, but leaves the messages on screen alone.
    SET_RESTART_QUIET = 176,
    // Operands are a long, the checksum of the point that closes the gap, and a gap id looked up
    // in the level's table. A checksum of 0 marks the closing end.
    GAP = 201,
    // The colour comes as two words, high part first: 0x12, 0x3456 gives 0x123456.
    SET_SKY = 202,
    BOX_END = 255,
};

// Checksums by which GAP commands name a point. Links and pulses use node numbers instead, so the
// two must not be mixed.
constexpr uint32_t kPointId = 0x1100;
constexpr uint32_t kCounterId = 0x1200;

// The writer with every command list ended by its end word.
class Trig : public TrigFile {
public:
    int addCommandPoint(uint32_t id, Script commands, std::vector<uint16_t> links = {})
    {
        // The parameter is a copy, so the caller's script stays without an end word and can be
        // passed again.
        commands << END;
        return TrigFile::addCommandPoint(id, commands, std::move(links));
    }
    int addRestart(const std::string& name, Position pos = {}, Angles ang = {}, Script commands = {})
    {
        commands << END;
        return TrigFile::addRestart(name, pos, ang, commands);
    }
};

// The level's gap table the tests install: a plain gap, a rail gap.
const STrigGap kGaps[] = {{0, 10, 100, "Plain gap"}, {8, 20, 200, "Rail gap"}, {0, -1, 0, nullptr}};
// Names handed to the addTrack hook, in order of the calls. It outlives a test, so SetUp empties
// it.
std::vector<std::string> gTracks;

class TrigCmd : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        StandIn_SetRecorder(&calls);
        SWorldServices hooks;
        // Indexes 0 to 2 succeed, the closing row with id -1 included, and others return false. A
        // lookup of id 99 therefore has to end at that row or at the first false.
        hooks.gapRecord = [](int index, STrigGap* out) {
            if (index < 0 || index >= int(std::size(kGaps)))
                return false;
            *out = kGaps[index];
            return true;
        };
        hooks.addTrack = [](const char* name) { gTracks.push_back(name); };
        World_InstallServices(hooks);
        gTracks.clear();
        // A value no command list here sets, so an untouched sky can be told from one set to 0 or
        // any other colour.
        Db_SkyColor = -1;
    }
    void TearDown() override
    {
        // The recorder points at a member of this fixture, so it is taken away before the fixture
        // dies.
        StandIn_SetRecorder(nullptr);
        // Cleared before the skaters are deleted below, or it would be left pointing at a freed
        // one.
        TriggerSkater = nullptr;
        for (CBody** list : {&BaddyList, &EnvironmentalObjectList, &PowerUpList, &SuspendedList, &MechList})
            while (*list) {
                // The head is kept in b because DeleteFrom changes *list; the loop then reads the
                // new head until the list is empty.
                CBody* b = *list;
                b->DeleteFrom(list);
                delete b;
            }
        // Undoes Load in reverse: first the points made by parsing, then the file itself.
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
        Mess_DeleteAll();
        SpoolTest::TearDown();
    }
    // Parsing comes after loading and creates the command points; until then Trig_FindCommandPoint
    // has nothing to find for this file. The loader adds folder and extension to the bare name.
    void Load(const TrigFile& f)
    {
        dir.write("data/lev.trg", f.bytes());
        Trig_LoadFile("lev");
        Trig_ParseNodes();
    }
    // Node 0: the command point under test, linked to node 1; node 1: a command
    // point that counts the pulses it gets (its list may be given); node 2 and
    // 3: restart points "start" and "other".
    void LoadPoint(const Script& commands, const Script& counter = Script{})
    {
        // The order of the four adds is what makes them nodes 0 to 3. Tests rely on it when they
        // expect CurrentRestart to be 2 or 3.
        Trig f;
        f.addCommandPoint(kPointId, commands, {1});
        f.addCommandPoint(kCounterId, counter);
        f.addRestart("start", {1, 2, 3});
        f.addRestart("other", {10, -20, 30}, {0, 512, 0});
        Load(f);
    }
    // Looks the counter up by node number, not by checksum. Its count rises with each pulse even
    // when its own list is empty.
    static int Counted() { return Trig_FindCommandPoint(1)->mPulseCount; }
    static void Pulse(int times, uint16_t node = 0)
    {
        for (int i = 0; i < times; i++)
            Trig_SendPulseToNode(node);
    }
    // Tests do not delete the skater: it sits on MechList, and TearDown frees it from there.
    CPelko* Skater()
    {
        CPelko* p = new CPelko();
        return p;
    }
    std::vector<std::string> calls;
};

TEST_F(TrigCmd, ProgramsRunAsTheirWordsSay)
{
    struct Case {
        const char* what;
        Script commands;
        Script counter;
        int pulses;
        std::function<void()> check;
    };
    // Each row is loaded afresh, pulsed the given number of times and then checked, so pulse
    // counts and budgets start anew per row.
    const std::vector<Case> cases = {
        {"only the end word",
         {},
         {},
         1,
         [] {
             EXPECT_EQ(Db_SkyColor, -1);
             EXPECT_EQ(Counted(), 0);
         }},
        {"of two SetFog the second applies",
         {SET_FOG, 0, 100, 256, SET_FOG, 0, 200, 512},
         {},
         1,
         [] {
             // The last operand is a length, not an end: 200 + 512 gives the 712 below.
             EXPECT_EQ(DpqMin, 200);
             EXPECT_EQ(DpqMax, 712);
         }},
        // The counter's own fog is applied when its list ends, inside the
        // pulse; the outer list's comes after, at its end.
        {"fog applies when the list ends",
         {SET_INITIAL_PULSES, 1, SET_FOG, 0, 300, 1024, SEND_PULSE},
         {SET_FOG, 0, 100, 256},
         1,
         [] {
             EXPECT_EQ(Counted(), 1);
             EXPECT_EQ(DpqMin, 300);
         }},
        {"no SetInitialPulses sends none", {SEND_PULSE}, {}, 3, [] { EXPECT_EQ(Counted(), 0); }},
        {"SetInitialPulses 3 sends three, a second changes nothing",
         {SET_INITIAL_PULSES, 3, SEND_PULSE},
         {},
         5,
         [] { EXPECT_EQ(Counted(), 3); }},
        {"SetInitialPulses 0xFFFF never runs out",
         {SET_INITIAL_PULSES, 0xFFFF, SEND_PULSE},
         {},
         5,
         [] { EXPECT_EQ(Counted(), 5); }},
        {"IfPulseCount 2 after two pulses runs its block",
         {IF_PULSE_COUNT, 2, SET_SKY, 0x12, 0x3456, ENDIF},
         {},
         2,
         [] { EXPECT_EQ(Db_SkyColor, 0x123456); }},
        {"IfPulseCount 2 after one pulse skips strings, longs and boxes",
         Script{IF_PULSE_COUNT, 2, NO_EFFECT_S}
             << Str{"abc"} << GAP << Long{5} << 7 << KILL_IN_BOX << Box{{0, 0, 0}, {255, 255, 255}} << BOX_END
             << SET_BOX_VISIBILITY << 1 << 1 << Box{{-1, -1, -1}, {1, 1, 1}} << Box{{2, 2, 2}, {3, 3, 3}} << BOX_END
             << SET_REGION << Str{"ab"} << SET_SKY << 0 << 1 << ENDIF << SET_SKY << 0 << 0x77,
         {},
         1,
         [] {
             // Skipping has to know the size of every operand on the way. One wrong size would
             // land inside an operand and log an unknown command, or run past the Endif; 0x77
             // shows the list resumed right after it.
             EXPECT_EQ(Db_SkyColor, 0x77);
             EXPECT_EQ(TestLog().find("Unknown command"), std::string::npos);
             EXPECT_EQ(TestLog().find("Missing Endif"), std::string::npos);
         }},
        {"an unknown word is stepped over",
         {999, SET_SKY, 0, 5},
         {},
         1,
         [] {
             // The unknown word alone is skipped, with no operands assumed, so the SET_SKY behind
             // it is still read as a command.
             EXPECT_NE(TestLog().find("Unknown command"), std::string::npos);
             EXPECT_EQ(Db_SkyColor, 5);
         }},
        {"an open block is reported",
         {IF_PULSE_COUNT, 1, SET_SKY, 0, 6},
         {},
         1,
         [] {
             // The count matches, so the block runs and sets 6; the report comes from reaching the
             // end word with the block still open.
             EXPECT_EQ(Db_SkyColor, 6);
             EXPECT_NE(TestLog().find("Missing Endif"), std::string::npos);
         }},
        {"SetSuspendDistance", {SET_SUSPEND_DISTANCE, 40000}, {}, 1, [] { EXPECT_EQ(SuspendDistance, 40000u); }},
        // The model path adds them to faces flagged for push A or B.
        {"SetSortOffsetA and SetSortOffsetB set the pushbacks",
         {SET_SORT_OFFSET_A, 40, SET_SORT_OFFSET_B, 0xFFFD},
         {},
         1,
         [] {
             // Operands are signed 16-bit words: 40 stays 40, and 0xFFFD becomes -3.
             EXPECT_EQ(M3d_OTPushback, 40);
             EXPECT_EQ(M3d_OTPushback2, -3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts an empty log, so the searches in the check can't find text from an earlier row.
        StartTestLog();
        LoadPoint(c.commands, c.counter);
        Db_SkyColor = -1;
        Pulse(c.pulses);
        c.check();
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
    }
}

TEST_F(TrigCmd, SetRestartKeepsMessagesOnlyWhenNothingChanged)
{
    struct Case {
        const char* what;
        int command;
        const char* name;
        bool messagesLeft;
        int restartNode;
    } cases[] = {
        {"to the current point", SET_RESTART, "start", true, 2},
        {"to another point", SET_RESTART, "OTHER", false, 3},
        {"quietly to another point", SET_RESTART_QUIET, "other", true, 3},
    };
    for (const Case& c : cases) {
        LoadPoint(Script{c.command} << Str{c.name});
        // Makes node 2 the current restart point, so the row naming "start" changes nothing. The
        // row with "OTHER" also shows that names match whatever their case.
        Trig_FindRestart("start");
        Mess_New("Goal!", nullptr, 0, 0, 0);
        Pulse(1);
        EXPECT_EQ(pMessageList != nullptr, c.messagesLeft) << c.what;
        EXPECT_EQ(CurrentRestart, c.restartNode) << c.what;
        Mess_DeleteAll();
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
    }
}

TEST_F(TrigCmd, SendVisibleInTwoPlayersHidesOnlyInTheFiringSkatersView)
{
    Trig f;
    // Operand 0 hides the linked object and 1 shows it. Node 0 hides and node 2 shows, both linked
    // to the pick-up at node 1.
    f.addCommandPoint(kPointId, {SEND_VISIBLE, 0}, {1});
    f.addPowerUp(1, {0, 0, 0}, 0, 1, 0xFFFF);
    f.addCommandPoint(kCounterId, {SEND_VISIBLE, 1}, {1});
    Load(f);
    CBody* pickUp = new CBody();
    // Ties the body to its node; the command reaches the pick-up through this number.
    pickUp->mNode = 1;
    pickUp->AttachTo(&PowerUpList);
    CPelko* first = Skater();
    CPelko* second = Skater(); // created last: the front of MechList, view 2

    struct Case {
        const char* what;
        int players;
        CPelko* skater;
        // Flag bits expected after hiding: 0x01 hides in the first view, 0x40 in the second. With
        // one player, or with no skater to tell the view by, both are set, giving 0x41.
        uint16_t hidden;
    } cases[] = {
        {"one player", 1, first, 0x41},
        {"two players, the skater created last", 2, second, 0x40},
        {"two players, the other", 2, first, 0x01},
        {"two players, no skater's pass", 2, nullptr, 0x41},
    };
    for (const Case& c : cases) {
        GNumberOfPlayers = c.players;
        TriggerSkater = c.skater;
        Trig_SendPulseToNode(0);
        EXPECT_EQ(pickUp->mFlags & 0x41, c.hidden) << c.what;
        Trig_SendPulseToNode(2);
        // Showing clears the same bits again, so each row starts with a visible pick-up.
        EXPECT_EQ(pickUp->mFlags & 0x41, 0) << c.what;
    }
}

TEST_F(TrigCmd, ListsStopAtTheirNodesEnd)
{
    struct Case {
        const char* what;
        // Built with an explicit length, since the bodies contain zero bytes and a plain C string
        // would stop at the first.
        Bytes body; // after the type word: links, pad, id, list
    } cases[] = {
        {"no end word", Bytes("\0\0\x34\x12\0\0\xca\0\x02\0", 10)},
        {"a string without its NUL", Bytes("\0\0\x34\x12\0\0\x7e\0abcdef", 14)},
        {"a long past the end", Bytes("\0\0\x34\x12\0\0\xc9\0\0\0\x01", 11)},
    };
    for (const Case& c : cases) {
        StartTestLog();
        TrigFile f;
        // Added raw because the Trig writer would append the end word that these lists must lack.
        f.addRaw(6, c.body);
        Load(f);
        ASSERT_NE(Trig_FindCommandPoint(0), nullptr) << c.what;
        Trig_SendPulseToNode(0);
        EXPECT_NE(TestLog().find("Command list runs past its node"), std::string::npos) << c.what;
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
    }
}

TEST_F(TrigCmd, PulsesThatLoopAreBoundedInDepth)
{
    // Two points pulsing each other without end.
    Trig f;
    f.addCommandPoint(kPointId, {SET_INITIAL_PULSES, 0xFFFF, SEND_PULSE}, {1});
    f.addCommandPoint(kCounterId, {SET_INITIAL_PULSES, 0xFFFF, SEND_PULSE}, {0});
    Load(f);
    Trig_SendPulseToNode(0);
    // Each list sends one pulse, so the lists nest in a single chain. The pulse at the depth limit
    // is dropped and the chain unwinds, which leaves one report rather than one per level.
    EXPECT_EQ(Occurrences(TestLog(), "pulse dropped"), 1);
    EXPECT_GE(Trig_FindCommandPoint(0)->mPulseCount, 8);
    EXPECT_GE(Trig_FindCommandPoint(1)->mPulseCount, 8);
    EXPECT_LE(Trig_FindCommandPoint(0)->mPulseCount, 20);
    // Nothing is left nested: the next pulse runs again.
    Trig_SendPulseToNode(1);
    // The log has not been restarted, so 2 means one dropped pulse for each of the two outer
    // pulses.
    EXPECT_EQ(Occurrences(TestLog(), "pulse dropped"), 2);
}

TEST_F(TrigCmd, RegionNamesArePlainShortNames)
{
    struct Case {
        int command;
        const char* name;
        // Accepted names have 1 to 12 characters and no slash, backslash, colon or "..". The rows
        // with twelve and thirteen letters stand on either side of the limit.
        bool accepted;
    } cases[] = {
        {SET_REGION, "sky", true},          {SET_REGION, "../sky", false}, {SET_REGION, "a/b", false},
        {SET_REGION, "a\\b", false},        {SET_REGION, "c:sky", false},  {SET_REGION, "abcdefghijklm", false},
        {SET_REGION, "abcdefghijkl", true}, {LOAD_REGION, "..", false},    {LOAD_ENVIRONMENT, "x/y", false},
        {UNLOAD_REGION, "\\\\host", false}, {SET_REGION, "", false},
    };
    for (const Case& c : cases) {
        StartTestLog();
        // A known earlier name, so a refused command can be seen to leave it as it was.
        std::snprintf(Trig_ObjectPSXName, sizeof Trig_ObjectPSXName, "old");
        gTracks.clear();
        LoadPoint(Script{c.command} << Str{c.name});
        Pulse(1);
        const bool refused = TestLog().find("Bad file name in command list") != std::string::npos;
        EXPECT_EQ(refused, !c.accepted) << c.name;
        // The object name and the track belong to SET_REGION; for the load and unload commands the
        // refusal in the log is what counts.
        if (c.command == SET_REGION) {
            EXPECT_STREQ(Trig_ObjectPSXName, c.accepted ? c.name : "old") << c.name;
            EXPECT_EQ(gTracks.size(), c.accepted ? 1u : 0u) << c.name;
            if (c.accepted) {
                EXPECT_EQ(ExtraObjectRegion, 255) << "a region not loaded";
            }
        }
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
    }
}

TEST_F(TrigCmd, SkaterCommandsWithoutASkaterSkip)
{
    Trig f;
    // Both commands need a skater. The second message in the log shows that skipping KILLPELKO
    // does not stop the list before GAP.
    f.addCommandPoint(kPointId, Script{KILLPELKO} << GAP << Long{kCounterId} << 10, {2});
    f.addCommandPoint(kCounterId, {SEND_KILL}, {3});
    f.addRestart("start", {1, 2, 3});
    // Node 3, the platform's node, linked to node 4, whose pulse count tells how often the
    // platform set off its links.
    f.addObjectPoint(1, 402, {4}, {}, Bytes(12, '\0'));
    f.addCommandPoint(0x1300, {});
    Load(f);
    // The second argument is the node number, which lets SEND_KILL at node 1 find this platform
    // through its link to 3.
    auto* platform = new CPlatform(nullptr, 3);
    platform->mFlags |= ITEMFLAGS_ISPLATFORM;
    platform->mScriptFlags = PLATFORM_KICKABLE;

    Trig_SendPulseToNode(0);
    EXPECT_NE(TestLog().find("KILLPELKO with no skater"), std::string::npos);
    EXPECT_NE(TestLog().find("Gap with no skater"), std::string::npos);
    Trig_SendPulseToNode(1);
    EXPECT_NE(TestLog().find("No skater to kick the platform"), std::string::npos);
    EXPECT_EQ(platform->mScriptFlags & PLATFORM_KICKED, 0u);
    // Not kicked, it was killed instead: its death pulsed its node's links once.
    EXPECT_EQ(Trig_FindCommandPoint(4)->mPulseCount, 1);

    // With the skater's pass running the platform is kicked, broken, and its
    // node's links are pulsed.
    platform->mCBodyFlags &= uint16_t(~CBODY_ZOMBIE);
    TriggerSkater = Skater();
    Trig_SendPulseToNode(1);
    EXPECT_NE(platform->mScriptFlags & PLATFORM_KICKED, 0u);
    EXPECT_EQ(platform->mBroken, 1);
    EXPECT_FALSE(platform->IsDead());
    EXPECT_NE(platform->mFlags & ITEMFLAGS_NONCOLLIDABLE, 0);
    // A running total: one pulse from the death above and one from the kick.
    EXPECT_EQ(Trig_FindCommandPoint(4)->mPulseCount, 2);
}

TEST_F(TrigCmd, KillPelkoPutsTheSkaterAboveTheRestartPoint)
{
    Trig f;
    f.addCommandPoint(kPointId, {KILLPELKO}, {1});
    f.addRestart("start", {10, -20, 30}, {0, 1024, 0});
    // Links to two nodes on purpose; KILLPELKO wants a single link, to the restart point it sends
    // the skater to.
    f.addCommandPoint(kCounterId, {KILLPELKO}, {0, 1});
    Load(f);
    CPelko* skater = Skater();
    skater->mPos = CVector(5, 5, 5);
    skater->mVel = CVector(1, 2, 3);
    skater->mBailing = 1;
    skater->mComboOpen = 1;
    // Tricks waiting to start: none survives the restart.
    static const char kScript[] = {7};
    // One dummy script fills all four slots, since the test looks at whether the pointers are
    // cleared and not at what they point to.
    skater->mGrindTrick = skater->mQueuedManual = skater->mQueuedJumpTrick = skater->mQueuedLanding = kScript;
    skater->mTrickQueueCount = 2;
    skater->mGrinding = 1;
    skater->mLastRail = 4;
    TriggerSkater = skater;
    Trig_SendPulseToNode(0);
    EXPECT_EQ(skater->mGrindTrick, nullptr);
    EXPECT_EQ(skater->mQueuedManual, nullptr);
    EXPECT_EQ(skater->mQueuedJumpTrick, nullptr);
    EXPECT_EQ(skater->mQueuedLanding, nullptr);
    EXPECT_EQ((std::vector<int>{skater->mTrickQueueCount, skater->mGrinding, skater->mLastRail}),
              std::vector<int>(3, 0));
    // Smaller y is higher, so taking 102400 off puts the skater above the point.
    EXPECT_EQ(skater->mPos, CVector(10 * U, -20 * U - 102400, 30 * U));
    EXPECT_EQ(skater->mOldPos, skater->mPos);
    EXPECT_EQ(skater->mVel, CVector(0, -16384, 0));
    EXPECT_EQ(skater->mBailing, 0);
    // A full turn is 4096, and the mask keeps the sum within it: 1024 + 2048 = 3072.
    EXPECT_EQ(skater->mAngles.vy, (1024 + 2048) & 4095) << "turned by half a turn";
    EXPECT_EQ(skater->mComboOpen, 0) << "the combo is dropped";
    EXPECT_EQ(skater->mPanel.mNumBails, 1) << "the panel counts the bail";
    EXPECT_NE(skater->mPanel.mMessage, 0) << "a falling message starts";
    // Linked to two things: reported, the skater stays.
    skater->mPos = CVector(7, 7, 7);
    Trig_SendPulseToNode(2);
    EXPECT_NE(TestLog().find("KILLPELKO linked to more than one thing"), std::string::npos);
    EXPECT_EQ(skater->mPos, CVector(7, 7, 7));
}

TEST_F(TrigCmd, GapsOpenAtOnePointAndCloseAtAnother)
{
    Trig f;
    // Node 0 opens gap id 10 towards node 1, which closes it; node 2 opens id 20 towards the same
    // point. Node 3 counts the closer's pulses, and nodes 4 and 5 hold the faulty commands.
    f.addCommandPoint(kPointId, Script{GAP} << Long{kCounterId} << 10);
    f.addCommandPoint(kCounterId, Script{GAP} << Long{0} << 0, {3});
    f.addCommandPoint(0x1300, Script{GAP} << Long{kCounterId} << 20);
    f.addCommandPoint(0x1400, {});
    f.addCommandPoint(0x1500, Script{GAP} << Long{0x1500} << 10);
    f.addCommandPoint(0x1600, Script{GAP} << Long{1} << 99);
    Load(f);
    CPelko* skater = Skater();
    skater->mComboOpen = 1;
    TriggerSkater = skater;

    Trig_SendPulseToNode(0);
    EXPECT_EQ(skater->mOpenGaps[0], kCounterId);
    // The table index is stored, not the id: id 10 is row 0 of kGaps. The achieved event below
    // carries the same index.
    EXPECT_EQ(skater->mOpenGapTypes[0], 0);
    Trig_SendPulseToNode(1);
    EXPECT_EQ(skater->mOpenGaps[0], 0u) << "closed";
    ASSERT_FALSE(WorldEventGaps(EVENT_GAP_ACHIEVED).empty());
    EXPECT_EQ(WorldEventGaps(EVENT_GAP_ACHIEVED).back(), 0);
    EXPECT_EQ(Trig_FindCommandPoint(3)->mPulseCount, 1) << "the closing point's links are pulsed";
    ASSERT_EQ(skater->mPanel.mNumTricks, 1) << "the gap is scored";
    EXPECT_EQ(skater->mPanel.mTrickStack[0].mDecays, 0) << "a gap keeps its value when repeated";

    // A rail gap waits for the rail.
    Trig_SendPulseToNode(2);
    // Node 1 closes this gap too, but id 20 is the rail row, so the skater is left with a pending
    // rail gap and the closing node's number.
    Trig_SendPulseToNode(1);
    EXPECT_EQ(skater->mRailGap, 1);
    EXPECT_EQ(skater->mRailGapNode, 1);

    // Its own checksum, an unknown gap id, and a full list are reported.
    Trig_SendPulseToNode(4);
    EXPECT_NE(TestLog().find("Gap command has own checksum"), std::string::npos);
    Trig_SendPulseToNode(5);
    EXPECT_NE(TestLog().find("gap type (99) not found"), std::string::npos);
    for (uint32_t& g : skater->mOpenGaps)
        g = 0;
    // The same gap takes a new slot each time it is opened. Twenty fit, and the twenty-first gives
    // the one report.
    for (int i = 0; i < 21; i++)
        Trig_SendPulseToNode(0);
    EXPECT_EQ(Occurrences(TestLog(), "Too many gaps in list"), 1);

    // Bailing skaters open and close nothing.
    for (uint32_t& g : skater->mOpenGaps)
        g = 0;
    skater->mBailing = 1;
    Trig_SendPulseToNode(0);
    EXPECT_EQ(skater->mOpenGaps[0], 0u);
}

TEST_F(TrigCmd, SkipCommandStepsOverEachOperandKind)
{
    TrigFile f;
    // Uses the plain writer, so the end word is written out here.
    f.addAutoexec(Script{SET_FOG, 1, 2, 3, SET_RESTART} << Str{"odd"} << GAP << Long{9} << 1 << KILL_IN_BOX
                                                        << Box{{1, 2, 3}, {4, 5, 6}} << BOX_END << END);
    dir.write("data/lev.trg", f.bytes());
    Trig_LoadFile("lev");
    // The list is read straight from the loaded file; nothing is parsed into points or run.
    const uint16_t* p = Trig_GetCommandList(0);
    ASSERT_NE(p, nullptr);
    const uint8_t* start = reinterpret_cast<const uint8_t*>(p);
    std::vector<long> steps;
    // Records the start of each of the four commands and of the end word, five offsets in all, the
    // first being 0.
    for (const uint16_t* q = p; q; q = SkipCommand(q))
        steps.push_back(reinterpret_cast<const uint8_t*>(q) - start);
    // Fog: 8 bytes; "odd" and its NUL: 2 + 4; the long aligns to 4 from the
    // file's start; the box list likewise; the end word gives null.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[1], 8);
    EXPECT_EQ(steps[2], 14);
    const long fileAt = start - Trig_FileData();
    EXPECT_EQ((fileAt + steps[3]) % 2, 0);
    // Skip the command word, round up to 4, then add 4 for the long and 2 for the id. A command at
    // file offset 16 goes 18, 20, 26 and takes 10 bytes; one at 18 goes 20, 26 and takes 8.
    EXPECT_EQ(steps[3] - steps[2], ((fileAt + steps[2] + 2 + 3) / 4 * 4 + 6) - (fileAt + steps[2]));
}

TEST_F(TrigCmd, CameraCommandsReachTheFirstCamera)
{
    LoadPoint({SET_CAMERA_A, 0xFFF0, SET_CAMERA_ZOOM, 300, 0});
    Pulse(1); // no camera: operands stepped over, nothing else
    CPelko* skater = Skater();
    CCamera* camera = new CCamera(skater, 0);
    Pulse(1);
    // The operand is read as signed: 0xFFF0 is -16.
    EXPECT_EQ(camera->mSideChecks, -16);
    EXPECT_EQ(camera->GetZoom(), 300);
    // Deleted here, while the skater it was given still exists; TearDown frees the skater later.
    delete camera;
}

} // namespace

namespace {

// The hooks return the addresses of these two, so commands set flags directly in gFlags, while
// gGoals is handed out as read-only.
uint8_t gFlags = 0;
uint16_t gGoals = 0;

TEST_F(TrigCmd, CareerFlagsAndGoalsThroughTheHooks)
{
    SWorldServices hooks;
    hooks.levelFlags = [] { return &gFlags; };
    hooks.levelGoals = [] { return static_cast<const uint16_t*>(&gGoals); };
    World_InstallServices(hooks);
    gFlags = 0;
    gGoals = 1u << 10 | 1u << 11;
    // Set flags 3 and 7 (the last); then a block on flag 3 and one on goal 10
    // each set a sky colour; the blocks on flag 4, goal 9 and goal 11 (one past
    // the last, set in the word) are skipped.
    LoadPoint({203, 3,  203,     7, 203, 8,     204, 3, SET_SKY, 0, 1, ENDIF, 204, 4,  SET_SKY, 0, 2, ENDIF,
               205, 10, SET_SKY, 0, 3,   ENDIF, 205, 9, SET_SKY, 0, 4, ENDIF, 205, 11, SET_SKY, 0, 5, ENDIF});
    Pulse(1);
    // Flags run from 0 to 7, so 3 and 7 are set and 8 is refused with a message.
    EXPECT_EQ(gFlags, 1u << 3 | 1u << 7);
    // Blocks run in list order: the one on flag 3 sets 1, then the one on goal 10 sets 3. Had a
    // later block run, it would have replaced the 3.
    EXPECT_EQ(Db_SkyColor, 3);
    EXPECT_NE(TestLog().find("Illegal Flag (8)"), std::string::npos);
    EXPECT_NE(TestLog().find("Illegal Goal (11)"), std::string::npos);
}

TEST_F(TrigCmd, HorseRestartsUseTheHorsePoints)
{
    Trig f;
    f.addCommandPoint(kPointId, Script{SET_RESTART} << Str{"start"});
    f.addRestart("start");
    f.addRestart("Ho_1");
    f.addRestart("HO_2");
    Load(f);
    Trig_SetupRestarts();
    // Both "Ho_1" and "HO_2" count, so the prefix matches whatever its case, and "start" is left
    // out.
    ASSERT_EQ(NumHorsePoints, 2);
    GGame = GAME_HORSE;
    // An index into the horse points, counted from 0: 1 picks the second one, which is node 3.
    GHorseRestart = 1;
    Trig_SendPulseToNode(0);
    EXPECT_EQ(CurrentRestart, 3) << "the name is ignored";
    EXPECT_NE(TestLog().find("GHorseRestart != 0"), std::string::npos);
}

} // namespace
