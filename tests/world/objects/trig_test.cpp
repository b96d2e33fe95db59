// Trigger files: loading and its checks, node readers, pulses, the touch
// protocol over collision passes, command points, restarts and the objects
// the nodes create. The command lists are recorded, not run: the trigger
// layer's list runner hands them to recordList.
#include "world/objects/trig.h"
#include "world/objects/campt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "runtime/standin.h"
#include "world/objects/ob.h"
#include "world/objects/scriptob.h"
#include "pc/netgame.h"
#include "world/skater/pelko.h"
#include "support/endtoend.h"
#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trigfile.h"

namespace {

// Builds trigger files byte by byte, loads them through the trigger layer and checks what it
// reads, refuses, runs and creates. The fixture installs recordList as the list runner, so a list
// due to run ends up in gRuns with its node and wait value, and gListAction lets a test add a
// reaction. Tests load a file first, usually call Trig_ParseNodes to make command points and
// starting objects, and then send touches, pulses or restarts. TearDown deletes the objects and
// unloads the file, so a test starts without nodes.
struct ListRun {
    const uint16_t* commands;
    uint16_t node;
    int wait;
};
// Kept in the order the lists ran. The command pointers may lead into the loaded file, so compare
// them before it is unloaded.
std::vector<ListRun> gRuns;
// What a recorded list does besides being recorded (a pulse, for the nesting test).
std::function<void(uint16_t)> gListAction;

// Takes the lists the points run, through the trigger layer's list runner.
void recordList(const uint16_t* commands, uint16_t node, int wait)
{
    // Recorded before the action runs, so a list that pulses others stands ahead of the lists it
    // caused.
    gRuns.push_back({commands, node, wait});
    if (gListAction)
        gListAction(node);
}

using fixture::Angles;
using fixture::Bytes;
using fixture::Long;
using fixture::Position;
using fixture::Script;
using fixture::Str;
using fixture::TrigFile;

// Ends the scripts built here. Script{C_END} is a list without commands, enough for the recorder
// to tell by node and pointer that it was run.
constexpr int C_END = 0xFFFF;

class Triggers : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileIO_Init();
        gRuns.clear();
        gListAction = nullptr;
        // Must be in place before a test touches, pulses or restarts anything, or the lists would
        // run instead of being recorded.
        Trig_SetListRunnerForTest(recordList);
        StandIn_SetRecorder(&notes_);
    }
    // Runs while the heap and folder members still exist. The objects go before the file, because
    // script objects are built from a pointer into its node data.
    void TearDown() override
    {
        StandIn_SetRecorder(nullptr);
        gListAction = nullptr;
        Trig_SetListRunnerForTest(nullptr);
        Trig_FreeCommandPoints();
        // Deleting a baddy unlinks it, so the head moves on and the loop ends. The skaters below
        // are taken off MechList by hand before they are deleted.
        while (BaddyList)
            delete BaddyList;
        while (SuspendedList)
            delete SuspendedList;
        while (MechList) {
            CBody* b = MechList;
            b->DeleteFrom(&MechList);
            delete b;
        }
        Trig_UnloadFile();
    }

    // Does not check that the load worked, since several tests expect a refusal; Trig_FileData
    // tells which it was.
    void load(const Bytes& bytes)
    {
        dir_.write("data/level.trg", bytes);
        Trig_LoadFile("level");
    }
    void load(const TrigFile& file) { load(file.bytes()); }

    // The skater puts itself on MechList, from which TearDown deletes it. Its pad decides which
    // touch bit its passes use.
    CPelko* addSkater(int pad)
    {
        auto* p = new CPelko;
        p->mpPad = &Pad[pad];
        return p;
    }
    // One collision pass of a skater: touching the given ids.
    static void pass(CPelko* skater, std::initializer_list<uint32_t> ids)
    {
        // Each skater has a touch bit of its own, 1 for the first pad and 2 for the second, so the
        // contacts of one do not disturb those of the other.
        const int bit = skater->mpPad == &Pad[1] ? 2 : 1;
        Trig_ClearTouchedFlags(bit);
        TriggerSkater = skater;
        for (uint32_t id : ids)
            Trig_TouchPoly(id);
        // Must follow the touches: what this pass did not touch becomes ready to fire again. A
        // pass with no ids therefore rearms everything for this skater.
        Trig_RearmUntouched(bit);
        TriggerSkater = nullptr;
    }
    std::vector<uint16_t> runNodes() const
    {
        std::vector<uint16_t> nodes;
        for (const ListRun& r : gRuns)
            nodes.push_back(r.node);
        return nodes;
    }
    std::string log() const { return dir_.read("ZKPCERR.LOG"); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t noted(const std::string& name) const
    {
        size_t n = 0;
        for (const std::string& s : notes_)
            n += s == name;
        return n;
    }
    static int count(CBody* list)
    {
        int n = 0;
        for (CBody* b = list; b; b = static_cast<CBody*>(b->mNextItem))
            ++n;
        return n;
    }
    // Sums both heaps, so a block left behind by a refused load shows up whichever heap it came
    // from.
    static int freeBytes() { return Mem_GetFree(0) + Mem_GetFree(1); }

    ResetScope reset_;
    TempDir dir_;
    GameHeapScope heap_{dir_};
    std::vector<std::string> notes_;
};

// --- Loading -------------------------------------------------------------

TEST_F(Triggers, MinimalFileLoadsQuietly)
{
    TrigFile file;
    file.addRestart("start", {1, 2, 3});
    load(file);
    ASSERT_NE(Trig_FileData(), nullptr);
    // The builder adds the terminator itself, so one restart makes two nodes, and index 2 is the
    // first one out of range.
    EXPECT_EQ(Trig_NodeCount(), 2);
    EXPECT_EQ(Trig_NodeType(0), NODE_RESTARTPOINT);
    EXPECT_EQ(Trig_NodeType(1), NODE_TERMINATOR);
    EXPECT_EQ(Trig_NodeType(2), -1);
    EXPECT_FALSE(logged("ASSERT"));
}

// A node file built in memory is taken over with the checks of a loaded one:
// the current restart is its first node, and the unload frees it.
TEST_F(Triggers, AnInstalledFileIsCheckedOwnedAndFreedByTheUnload)
{
    TrigFile file;
    file.addRestart("ack", {1, 2, 3});
    file.addRestart("RE_2P", {4, 5, 6});
    const Bytes bytes = file.bytes();
    // Heap 0 is where the block below is allocated. Its use must return to this figure after the
    // unload, and again after the refusal.
    const int before = Used[0];
    auto* block = static_cast<uint8_t*>(Mem_New(unsigned(bytes.size()), 0, 1, nullptr));
    std::memcpy(block, bytes.data(), bytes.size());
    // Set to a value that is no node, so that the 0 checked below must come from the install.
    CurrentRestart = 0xFFFF;
    ASSERT_TRUE(Trig_InstallFile(block, uint32_t(bytes.size()), "park"));
    EXPECT_EQ(Trig_FileData(), block);
    EXPECT_EQ(Trig_NodeCount(), 3);
    EXPECT_EQ(CurrentRestart, 0);
    EXPECT_STREQ(Trig_GetRestartName(1), "RE_2P");
    Trig_UnloadFile();
    EXPECT_EQ(Trig_FileData(), nullptr);
    EXPECT_EQ(Used[0], before);
    // A file whose count runs past it is refused and freed at once.
    block = static_cast<uint8_t*>(Mem_New(unsigned(bytes.size()), 0, 1, nullptr));
    std::memcpy(block, bytes.data(), bytes.size());
    // Byte 8 is the low byte of the node count: 200 nodes where the file has 3.
    block[8] = 200;
    // The install takes the block over even when it refuses it, so the caller must not free or use
    // it afterwards.
    EXPECT_FALSE(Trig_InstallFile(block, uint32_t(bytes.size()), "park"));
    EXPECT_EQ(Trig_FileData(), nullptr);
    EXPECT_EQ(Used[0], before);
    EXPECT_TRUE(logged("Trig file park.trg refused"));
}

TEST_F(Triggers, BadHeadersAreReportedRefusedAndFreed)
{
    struct Case {
        uint32_t magic;
        uint16_t version, word6;
        const char* message;
    };
    // Each row spoils one header field and leaves the other two right, so the message shows which
    // check refused the file.
    const Case cases[] = {
        {0x4752545E, 2, 0, " level.trg Not a _TRG file"},
        {0x4752545F, 3, 0, "Wrong trigger file version. level.trg"},
        {0x4752545F, 2, 1, "Not a Skate trigger file, level.trg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TrigFile file;
        file.addRestart("start");
        file.setHeader(c.magic, c.version, c.word6);
        // Measured with the file already built; the load must give back all it took when it
        // refuses.
        const int before = freeBytes();
        load(file);
        EXPECT_TRUE(logged(c.message));
        EXPECT_EQ(Trig_FileData(), nullptr);
        EXPECT_EQ(Trig_NodeCount(), 0);
        EXPECT_EQ(freeBytes(), before);
    }
}

TEST_F(Triggers, LyingCountsOffsetsAndLinksAreRefused)
{
    // A lie is told to the builder before the bytes are made, a cut is applied to the finished
    // bytes; a row uses one and leaves the other empty.
    struct Case {
        const char* what;
        std::function<void(TrigFile&)> lie;
        std::function<void(Bytes&)> cut;
    };
    // The offset 0xFFFFFFFF is the awkward one: adding even 2 to it in 32 bits wraps to 1, so a
    // check of offset plus size would pass unless it allows for that.
    const Case cases[] = {
        {"count past the table", [](TrigFile& f) { f.setCount(60000); }, nullptr},
        {"offset past the end", [](TrigFile& f) { f.setOffset(0, 100000); }, nullptr},
        {"offset on the last byte", [](TrigFile& f) { f.setOffset(1, 0xFFFFFFFF); }, nullptr},
        {"offset into the header", [](TrigFile& f) { f.setOffset(0, 4); }, nullptr},
        {"link past the node count", [](TrigFile& f) { f.addNode(NODE_WAYPOINT, {7}); }, nullptr},
        // Restart, waypoint and terminator: node 3 is one past the last.
        {"link naming the node count", [](TrigFile& f) { f.addNode(NODE_WAYPOINT, {3}); }, nullptr},
        {"link count past its node", [](TrigFile& f) { f.addRaw(NODE_WAYPOINT, Bytes("\x40\x00\x01\x00", 4)); },
         nullptr},
        // The word one past the list is the crate's type, 2: a node that exists.
        {"link count one past its node",
         [](TrigFile& f) {
             // Count 2, followed by a single link. Both words that would be read name existing
             // nodes, so a range check on the links is not enough: the list must be held against
             // the end of its own node.
             f.addRaw(NODE_WAYPOINT, Bytes("\x02\x00\x01\x00", 4));
             f.addNode(NODE_CRATE);
         },
         nullptr},
        {"file cut inside the table", nullptr, [](Bytes& b) { b.resize(14); }},
        {"file cut inside the header", nullptr, [](Bytes& b) { b.resize(7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrigFile file;
        file.addRestart("start");
        if (c.lie)
            c.lie(file);
        Bytes bytes = file.bytes();
        if (c.cut)
            c.cut(bytes);
        const int before = freeBytes();
        load(bytes);
        EXPECT_EQ(Trig_FileData(), nullptr);
        EXPECT_EQ(Trig_NodeCount(), 0);
        EXPECT_EQ(freeBytes(), before);
        // After a refusal the readers must answer null rather than look into a freed block.
        CVector pos;
        EXPECT_EQ(Trig_GetPosition(&pos, 0), nullptr);
    }
}

TEST_F(Triggers, NamesOverTwentySevenCharactersAreRefused)
{
    TrigFile file;
    file.addRestart("start");
    dir_.write("data/abcdefghijklmnopqrstuvwxyz0.trg", file.bytes());
    dir_.write("data/abcdefghijklmnopqrstuvwxyz1.trg", file.bytes());
    Trig_LoadFile("abcdefghijklmnopqrstuvwxyz0"); // 27 characters
    EXPECT_NE(Trig_FileData(), nullptr);
    Trig_UnloadFile();
    // The first 27 characters of this name are those of the file just loaded, so a loader that cut
    // the name short would find that file. The null check below tells refusing from cutting.
    Trig_LoadFile("abcdefghijklmnopqrstuvwxyz01"); // 28
    EXPECT_EQ(Trig_FileData(), nullptr);
    EXPECT_TRUE(logged("Trigger file name too long"));
}

TEST_F(Triggers, MissingTerminatorIsReportedAndLeftUntrimmed)
{
    TrigFile file;
    file.addRestart("start", {5, 6, 7});
    file.addNode(NODE_WAYPOINT, {}, {1, 1, 1});
    file.omitTerminator();
    Bytes bytes = file.bytes();
    // Forty more bytes that must survive: without a terminator there is no known end to trim to,
    // so the block keeps at least the whole file.
    bytes.append(40, '\0');
    load(bytes);
    EXPECT_TRUE(logged("Trig file level.trg is missing a terminator node"));
    ASSERT_NE(Trig_FileData(), nullptr);
    EXPECT_GE(Mem_GetBlockSize(const_cast<uint8_t*>(Trig_FileData())), int(bytes.size()));
    CVector pos;
    EXPECT_NE(Trig_GetPosition(&pos, 0), nullptr);
    EXPECT_EQ(pos.vx, 5 << 12);
}

TEST_F(Triggers, TrimsToTheTerminatorOnlyWhenItIsLastInTheFile)
{
    // AUTOEXEC, RESTARTPOINT and TERMINATOR back to back from byte 24.
    TrigFile file;
    file.addAutoexec(Script{104, 0, 8, 512, C_END});
    file.addRestart("start", {1, 2, 3}, {}, Script{C_END});
    // The table of three 4-byte offsets ends at byte 24. The AUTOEXEC takes 12 bytes, its type and
    // five script words, up to 36. The restart takes 30: type 2, link count 2, position 12, angles
    // 6, \"start\" with its zero 6 and script 2, up to 66.
    EXPECT_EQ(file.offsets(), (std::vector<uint32_t>{24, 36, 66}));
    Bytes bytes = file.bytes();
    bytes.append(100, 'x');
    load(bytes);
    ASSERT_NE(Trig_FileData(), nullptr);
    // The terminator is a type word alone, so the file ends at 66 + 2 = 68 and the 100 bytes
    // appended are given back.
    EXPECT_EQ(Mem_GetBlockSize(const_cast<uint8_t*>(Trig_FileData())), 68);
    STrigNodeSpan span{};
    ASSERT_TRUE(Trig_GetNodeSpan(2, &span));
    // A span's data is the start of the file, not of the node, so this is the node's end as a file
    // offset.
    EXPECT_EQ(span.end - span.data, 68);

    // A terminator ahead of other nodes in byte order keeps them.
    Trig_UnloadFile();
    TrigFile ahead;
    ahead.addRestart("start");
    ahead.addNode(NODE_WAYPOINT, {}, {9, 8, 7});
    // Puts the terminator's bytes ahead of the waypoint's while the node numbers stay as they
    // were. Trimming at the terminator would cut the waypoint off.
    ahead.byteOrder({0, 2, 1});
    load(ahead);
    ASSERT_NE(Trig_FileData(), nullptr);
    EXPECT_GE(Mem_GetBlockSize(const_cast<uint8_t*>(Trig_FileData())), int(ahead.bytes().size()));
    CVector pos;
    EXPECT_NE(Trig_GetPosition(&pos, 1), nullptr);
    EXPECT_EQ(pos.vz, 7 << 12);
}

TEST_F(Triggers, PositionsAreWholeUnits)
{
    TrigFile file;
    // Positions are stored in whole units and read with 12 fraction bits: 3 gives 12288 and -2
    // gives -8192. 0x7FFFF is the largest value that still fits in 32 signed bits after the shift.
    file.addNode(NODE_WAYPOINT, {}, {3, -2, 0x7FFFF});
    load(file);
    CVector pos;
    const auto* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, 0));
    EXPECT_EQ(pos.vx, 12288);
    EXPECT_EQ(pos.vy, -8192);
    EXPECT_EQ(pos.vz, 0x7FFFF << 12);
    STrigNodeSpan span{};
    ASSERT_TRUE(Trig_GetNodeSpan(0, &span));
    EXPECT_EQ(after, span.end); // the position is the node's last field
}

TEST_F(Triggers, LinksAndPositionsSitWhereTheTypeSays)
{
    TrigFile file;
    const Bytes objectData = TrigFile::scriptObjectData(Script{C_END}, {11, 0, 0});
    struct Case {
        int node;
        // 0 marks a type that has no link list.
        int linksAt;   // bytes into the node
        bool position; // whether it has one, at x = 11
    };
    std::vector<Case> cases;
    // Odd nodes sit off their usual alignment; the padding counts from the file's start.
    cases.push_back({file.addObjectPoint(NODE_OBJECTPOINT, 203, {0, 1}, {2}, objectData), 6, true});
    // Two bytes of filler move the following node to the other half of a four-byte step, so both
    // paddings are met.
    file.skipBytes(2);
    cases.push_back({file.addObjectPoint(NODE_SEEDPOINT, 203, {0, 1}, {}, objectData), 6, true});
    cases.push_back({file.addPowerUp(3, {11, 0, 0}, 0, 0, 0, {0, 1}), 4, true});
    file.skipBytes(2);
    for (uint16_t type : {NODE_CRATE, NODE_CRATE2, NODE_TRICKOB, NODE_GOALOB})
        cases.push_back({file.addCrate(type, 0x1234, {0, 1}), 2, false});
    cases.push_back({file.addCommandPoint(0x99, Script{C_END}, {0, 1}), 2, false});
    for (uint16_t type :
         {NODE_WAYPOINT, NODE_RAIL, NODE_RAIL2, NODE_CAMERAPOINT, NODE_SCRIPTPOINT, NODE_SCRIPTPOINT2}) {
        cases.push_back({file.addNode(type, {0, 1}, {11, 0, 0}), 2, true});
        file.skipBytes(2);
    }
    cases.push_back({file.addRestart("r", {11, 0, 0}, {}, Script{C_END}, {0, 1}), 2, true});
    cases.push_back({file.addProximity(NODE_PROXIMITYPOINT, {11, 0, 0}, {}, {}), 0, true});
    cases.push_back({file.addAutoexec(Script{C_END}), 0, false});
    load(file);
    ASSERT_NE(Trig_FileData(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(Trig_NodeType(c.node));
        STrigNodeSpan span{};
        ASSERT_TRUE(Trig_GetNodeSpan(c.node, &span));
        const auto* links = reinterpret_cast<const uint8_t*>(Trig_GetLinksPointer(c.node));
        if (c.linksAt) {
            EXPECT_EQ(links - span.start, c.linksAt);
            // Read byte by byte, low byte first: the count 2 at byte 0, link 0 at byte 2 and link
            // 1 at byte 4.
            EXPECT_EQ(links[0], 2);
            EXPECT_EQ(links[4], 1);
        } else {
            // A type without links still yields a pointer, to a list whose count is 0, so callers
            // can read the count without a null check.
            EXPECT_EQ(links[0] | links[1], 0); // an empty list of our own
            EXPECT_TRUE(logged("Unrecognized node type in\n Trig_GetLinksPointer"));
        }
        CVector pos;
        const void* after = Trig_GetPosition(&pos, uint16_t(c.node));
        EXPECT_EQ(after != nullptr, c.position);
        // A type without a position leaves zeros in the result, not the old contents.
        EXPECT_EQ(pos.vx, c.position ? 11 << 12 : 0);
        if (after) {
            // Taking off the 12 bytes of the position gives its start, which must be a multiple of
            // four from the start of the file.
            EXPECT_EQ((static_cast<const uint8_t*>(after) - span.data - 12) % 4, 0);
        }
    }
    EXPECT_TRUE(logged("Unrecognized node type in\n Trig_GetPosition"));
    CVector pos;
    EXPECT_EQ(Trig_GetPosition(&pos, 500), nullptr);
    EXPECT_TRUE(logged("Bad node sent to Trig_GetPosition"));
    // A bad node number gets the empty list as well.
    EXPECT_EQ(Trig_GetLinksPointer(-1)[0], 0);
    EXPECT_TRUE(logged("Bad node sent to Trig_GetLinksPointer"));
}

TEST_F(Triggers, FieldsStopAtTheirNodesEnd)
{
    TrigFile file;
    // A restart whose name runs into the next node, a waypoint too short for
    // its position, a command point without room for its id, an object whose
    // flag list never ends.
    file.addRaw(NODE_RESTARTPOINT, Bytes(20, '\0') + "abc");
    file.addRaw(NODE_WAYPOINT, Bytes("\0\0\0\0\5\0\0\0", 8));
    file.addRaw(NODE_COMMANDPOINT, Bytes("\0\0", 2));
    // The type is 0xCB, the 203 that other tests create objects from, so the refusal comes from
    // the unfinished flag list and not from the type.
    file.addRaw(NODE_OBJECTPOINT, Bytes("\xCB\0\0\0\0\0\1\2", 8));
    load(file);
    ASSERT_NE(Trig_FileData(), nullptr);
    EXPECT_EQ(Trig_GetRestartName(0), nullptr);
    EXPECT_EQ(Trig_GetCommandList(0), nullptr);
    CVector pos;
    EXPECT_EQ(Trig_GetPosition(&pos, 1), nullptr);
    EXPECT_EQ(Trig_GetCommandList(2), nullptr);
    EXPECT_EQ(Trig_GetPosition(&pos, 3), nullptr);
    EXPECT_EQ(Trig_CreateObject(3), nullptr);
    // Parsing must pass over the damaged nodes: no record for the command point without an id, and
    // no object.
    Trig_ParseNodes();
    EXPECT_EQ(Trig_FindCommandPoint(2), nullptr);
    EXPECT_EQ(BaddyList, nullptr);
}

// --- Pulses and touches ----------------------------------------------------

TEST_F(Triggers, TouchesFireOncePerContactForEachSkater)
{
    TrigFile file;
    const int cp = file.addCommandPoint(0x5001, Script{C_END});
    load(file);
    Trig_ParseNodes();
    CPelko* one = addSkater(0);
    CPelko* two = addSkater(1);

    // Five passes in contact count as one touch, so the list runs in the first of them alone.
    for (int frame = 0; frame < 5; ++frame)
        pass(one, {0x5001});
    EXPECT_EQ(gRuns.size(), 1u);
    EXPECT_EQ(gRuns[0].node, cp);
    EXPECT_EQ(gRuns[0].wait, 0);
    // The same pointer, not a copy: the list is run from within the file.
    EXPECT_EQ(gRuns[0].commands, Trig_GetCommandList(cp));

    pass(one, {}); // one whole pass off
    pass(one, {0x5001});
    EXPECT_EQ(gRuns.size(), 2u);

    // Two fires although the first skater has already used the point. Its second pass and the
    // first skater's continued contact add nothing, so the total is 2 + 1 = 3.
    pass(two, {0x5001}); // the other skater fires on its own
    pass(two, {0x5001});
    pass(one, {0x5001});
    EXPECT_EQ(gRuns.size(), 3u);
}

TEST_F(Triggers, IdsSharingABucketAndRecordsSharingAnId)
{
    TrigFile file;
    // These two ids agree in their low byte, so the lookup must compare the full id to tell them
    // apart.
    const int a = file.addCommandPoint(0x101, Script{C_END});
    const int b = file.addCommandPoint(0x201, Script{C_END});
    const int older = file.addCommandPoint(0x77, Script{C_END});
    const int newer = file.addCommandPoint(0x77, Script{C_END});
    load(file);
    Trig_ParseNodes();
    CPelko* one = addSkater(0);

    pass(one, {0x101, 0x201});
    EXPECT_EQ(runNodes(), (std::vector<uint16_t>{uint16_t(a), uint16_t(b)}));

    gRuns.clear();
    pass(one, {0x77}); // the record made last fires first
    pass(one, {0x77}); // the other on the next frame of contact
    // By now both records are spent, so this pass runs nothing and two runs remain.
    pass(one, {0x77});
    EXPECT_EQ(runNodes(), (std::vector<uint16_t>{uint16_t(newer), uint16_t(older)}));
}

TEST_F(Triggers, OnlyTheLocalSkatersOwnTouchesGoToThePeer)
{
    TrigFile file;
    file.addCommandPoint(0x42, Script{C_END});
    load(file);
    Trig_ParseNodes();
    CPelko* local = addSkater(0);
    CPelko* peer = addSkater(1);
    GSkater[0] = local;
    GSkater[1] = peer;

    // In a network session, what reaches the peer is the local trigger list.
    gNetGame.inSession = true;
    // Takes the first queued id and empties the list, so each check sees what its own pass queued;
    // 0 means nothing was.
    auto queued = [] {
        const uint32_t first = gNetGame.localTriggers.ids[0];
        gNetGame.localTriggers = {};
        return first;
    };
    pass(local, {0x42});
    EXPECT_EQ(queued(), 0x42u);
    pass(peer, {0x42}); // a peer's trigger fired here
    EXPECT_EQ(queued(), 0u);
    ReplayPlaybackMode = 2; // replayed touches
    // A pass off the point is needed first: the contact from the earlier pass would otherwise keep
    // the list from running at all, and the test would prove nothing about replays.
    pass(local, {});
    pass(local, {0x42});
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(gRuns.size(), 3u); // all three still ran their list
    ReplayPlaybackMode = 0;
    // TearDown deletes both skaters, so these pointers must not outlive the test.
    GSkater[0] = GSkater[1] = nullptr;
}

TEST_F(Triggers, PulsesByNodeType)
{
    TrigFile file;
    const int object = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {NODEFLAG_AWAKE},
                                           TrigFile::scriptObjectData(Script{C_END}, {4, 5, 6}));
    const int cp = file.addCommandPoint(0x10, Script{C_END});
    const int waypoint = file.addNode(NODE_WAYPOINT);
    const int restart = file.addRestart("start");
    const int fan = file.addNode(NODE_WAYPOINT, {uint16_t(object), uint16_t(cp), uint16_t(waypoint)});
    // The terminator is not yet counted here, so the present count is the index it will get.
    const int terminator = file.nodeCount();
    load(file);

    // Before the nodes are parsed the command point has no record.
    Trig_SendPulseToNode(uint16_t(cp));
    EXPECT_TRUE(logged("Sent pulse to command point node before command point was created"));
    EXPECT_TRUE(gRuns.empty());

    Trig_ParseNodes();
    EXPECT_EQ(BaddyList, nullptr); // not made at start
    // A pulse makes a new object each time, even if one from the same node is alive: two pulses,
    // two objects, the newest at the head of the list.
    Trig_SendPulseToNode(uint16_t(object));
    Trig_SendPulseToNode(uint16_t(object));
    EXPECT_EQ(count(BaddyList), 2);
    EXPECT_EQ(BaddyList->mNode, object);
    EXPECT_EQ(BaddyList->mPos.vy, 5 << 12);

    // Pulses to these types are ignored: no object and no list.
    for (int node : {waypoint, restart, terminator})
        Trig_SendPulseToNode(uint16_t(node));
    EXPECT_EQ(count(BaddyList), 2);
    EXPECT_TRUE(gRuns.empty());

    // One pulse to each link: the object node makes a third object, the command point runs its
    // list and the waypoint does nothing.
    Trig_PulseLinks(Trig_GetLinksPointer(fan));
    EXPECT_EQ(count(BaddyList), 3);
    ASSERT_EQ(gRuns.size(), 1u);
    EXPECT_EQ(gRuns[0].node, cp);
    EXPECT_EQ(gRuns[0].wait, 0);
    // The pulse sent before parsing is not in the count, as there was no record to hold it.
    EXPECT_EQ(Trig_FindCommandPoint(uint16_t(cp))->mPulseCount, 1);

    Trig_SendPulseToNode(9999);
    EXPECT_TRUE(logged("Bad node sent to Trig_SendPulseToNode"));
}

TEST_F(Triggers, CommandListsPulsingEachOtherAreBoundedInDepth)
{
    TrigFile file;
    // Node 0 links to node 1, which is added next and links back, so pulsing either would go round
    // for ever without a limit on depth.
    const int a = file.addCommandPoint(0x1, Script{3, C_END}, {1});
    file.addCommandPoint(0x2, Script{3, C_END}, {uint16_t(a)});
    load(file);
    Trig_ParseNodes();
    // Each list pulses its links, as SendPulse does.
    gListAction = [](uint16_t node) { Trig_PulseLinks(Trig_GetLinksPointer(node)); };
    Trig_SendPulseToNode(uint16_t(a));
    EXPECT_TRUE(logged("command lists nest too deep"));
    // Checked as a range so that the exact depth limit can change without breaking the test.
    EXPECT_GT(gRuns.size(), 2u);
    EXPECT_LT(gRuns.size(), 100u);
}

TEST_F(Triggers, SignalsReachTheObjectsOfLinkedObjectNodes)
{
    TrigFile file;
    const Bytes data = TrigFile::scriptObjectData(Script{C_END});
    const int obj = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {1, 2}, data);
    const int seed = file.addObjectPoint(NODE_SEEDPOINT, 203, {}, {2}, data);
    const int way = file.addNode(NODE_WAYPOINT);
    // Links to the object and a waypoint, but not to the seed point, whose object must stay
    // without the signal.
    const int sender = file.addNode(NODE_WAYPOINT, {uint16_t(obj), uint16_t(way)});
    const int silent = file.addNode(NODE_WAYPOINT);
    load(file);
    Trig_ParseNodes();
    CBody* seeded = Trig_CreateObject(uint16_t(seed));
    ASSERT_NE(seeded, nullptr);
    EXPECT_TRUE(seeded->mCBodyFlags & CBODY_CANBESEEDED);
    // Clears whatever creation left in the input flags, so a signal bit found below comes from the
    // sender.
    for (CBody* b = BaddyList; b; b = static_cast<CBody*>(b->mNextItem))
        b->mInputFlags = 0;
    Trig_SignalLinks(Trig_GetLinksPointer(sender));
    for (CBody* b = BaddyList; b; b = static_cast<CBody*>(b->mNextItem))
        EXPECT_EQ((b->mInputFlags & INPUT_SIGNAL) != 0, b->mNode == obj);
    Trig_SignalLinks(Trig_GetLinksPointer(silent));
    EXPECT_TRUE(logged("Node sending a signal is not linked\n to anything"));
}

// --- Restarts and object creation ---------------------------------------

TEST_F(Triggers, HorsePointsAndTheirLimit)
{
    TrigFile file;
    // Accepted is a capital H, then o in either case, then an underscore; nothing need follow, as
    // \"HO_\" shows. \"ho_1\" fails on its first letter, \"H_1\" on the missing o and \"Hox\" on
    // the missing underscore.
    for (const char* name : {"Ho_1", "HO_1", "ho_1", "H_1", "Hox", "HO_"})
        file.addRestart(name);
    load(file);
    Trig_SetupRestarts();
    ASSERT_EQ(NumHorsePoints, 3);
    EXPECT_STREQ(HorsePoints[0], "Ho_1");
    EXPECT_STREQ(HorsePoints[1], "HO_1");
    EXPECT_STREQ(HorsePoints[2], "HO_");
    // 0xFFFF means that no restart is chosen; setting up the restarts does not pick one.
    EXPECT_EQ(CurrentRestart, 0xFFFF);

    Trig_UnloadFile();
    EXPECT_EQ(NumHorsePoints, 0);
    TrigFile many;
    // Five more than the 20 that fit. They are kept in file order, so the last entry, 19, is
    // \"Ho_19\" and the surplus is dropped with a report.
    for (int i = 0; i < 25; ++i)
        many.addRestart("Ho_" + std::to_string(i));
    load(many);
    Trig_SetupRestarts();
    EXPECT_EQ(NumHorsePoints, MAX_HORSE_POINTS);
    EXPECT_STREQ(HorsePoints[19], "Ho_19");
    EXPECT_TRUE(logged("Too many Horse points for restarts menu"));
}

TEST_F(Triggers, AutoexecListsByNumberOfPlayers)
{
    TrigFile file;
    // The two kinds are interleaved, so the checks cover both the choice by number of players and
    // the file order within a kind.
    const int one = file.addAutoexec(Script{C_END});
    const int twoA = file.addAutoexec(Script{C_END}, NODE_AUTOEXEC2P);
    const int oneB = file.addAutoexec(Script{C_END});
    const int twoB = file.addAutoexec(Script{C_END}, NODE_AUTOEXEC2P);
    load(file);
    struct Case {
        int players;
        std::vector<uint16_t> nodes;
    };
    for (const Case& c : {Case{1, {uint16_t(one), uint16_t(oneB)}}, Case{2, {uint16_t(twoA), uint16_t(twoB)}}}) {
        GNumberOfPlayers = c.players;
        gRuns.clear();
        Trig_SetupRestarts();
        EXPECT_EQ(runNodes(), c.nodes);
        for (const ListRun& r : gRuns) {
            // Lists started by setup or by a restart run with wait 1, those started by a touch or
            // pulse with 0.
            EXPECT_EQ(r.wait, 1);
            EXPECT_EQ(r.commands, Trig_GetCommandList(r.node));
        }
    }
    GNumberOfPlayers = 1;

    // Two players on a level with only one-player lists run those.
    Trig_UnloadFile();
    TrigFile single;
    const int only = single.addAutoexec(Script{C_END});
    load(single);
    // The fallback happens when the file holds no two-player list; with one present, as above, the
    // one-player lists stay out.
    GNumberOfPlayers = 2;
    gRuns.clear();
    Trig_SetupRestarts();
    EXPECT_EQ(runNodes(), (std::vector<uint16_t>{uint16_t(only)}));
    GNumberOfPlayers = 1;

    Trig_UnloadFile();
    TrigFile none;
    none.addRestart("start");
    load(none);
    Trig_SetupRestarts();
    EXPECT_TRUE(logged("Did not find AUTOEXEC in trig file"));
}

TEST_F(Triggers, ObjectFlagsChooseStartAndWakefulness)
{
    TrigFile file;
    const Bytes data = TrigFile::scriptObjectData(Script{C_END});
    // Read from the checks below: flag 1 makes the object at level start, 2 makes it awake and 4
    // takes away radial suspension. Without 2 the object starts on SuspendedList; without 1 it
    // waits for a pulse.
    const int asleep = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {1}, data);
    const int awake = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {1, 2}, data);
    const int later = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {2}, data);
    const int unradial = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {1, 2, 4}, data);
    const int seed = file.addObjectPoint(NODE_SEEDPOINT, 203, {}, {1}, data);
    const int badType = file.addObjectPoint(NODE_OBJECTPOINT, 77, {}, {}, data);
    const int crate = file.addCrate(NODE_CRATE, 0xC0FFEE);
    load(file);
    Trig_ParseNodes();

    ASSERT_EQ(count(SuspendedList), 1);
    EXPECT_EQ(SuspendedList->mNode, asleep);
    EXPECT_TRUE(SuspendedList->mCBodyFlags & CBODY_SUSPENDED);
    ASSERT_EQ(count(BaddyList), 2);
    // The newest object is at the head, so the nodes appear in reverse order.
    EXPECT_EQ(BaddyList->mNode, unradial);
    EXPECT_FALSE(BaddyList->mCBodyFlags & CBODY_RADIALSUSPENSION);
    EXPECT_EQ(static_cast<CBody*>(BaddyList->mNextItem)->mNode, awake);
    // A seed point flagged for level start is reported and makes no object, which is why the
    // counts above leave it out.
    EXPECT_TRUE(logged("TRYING TO SEED?"));

    Trig_SendPulseToNode(uint16_t(later));
    EXPECT_EQ(count(BaddyList), 3);
    EXPECT_EQ(BaddyList->mNode, later);

    // Three refusals with a null result and a message each: an unknown object type, a node that is
    // not an object node and a number past the last node.
    EXPECT_EQ(Trig_CreateObject(uint16_t(badType)), nullptr);
    EXPECT_TRUE(logged("Bad object type in Trig_CreateObject"));
    EXPECT_EQ(Trig_CreateObject(uint16_t(crate)), nullptr);
    EXPECT_TRUE(logged("Bad node type sent to Trig_CreateObject"));
    EXPECT_EQ(Trig_CreateObject(40000), nullptr);
    EXPECT_TRUE(logged("Bad node sent to Trig_CreateObject"));
    (void)seed;

    // The crate's command point pulses its links when touched.
    CPelko* one = addSkater(0);
    pass(one, {0xC0FFEE});
    ASSERT_EQ(gRuns.size(), 1u);
    // A crate has no script in its node and runs a shared list; the node passed along says whose
    // links to pulse.
    EXPECT_EQ(gRuns[0].commands, Trig_CrateCommands);
    EXPECT_EQ(gRuns[0].node, crate);
}

TEST_F(Triggers, RestartsPlaceTheSkatersAndRunTheirList)
{
    TrigFile file;
    file.addRestart("elsewhere", {1, 1, 1});
    const int start = file.addRestart("Start", {10, -30, 20}, {0, 1024, 0}, Script{C_END});
    load(file);
    Trig_ParseNodes();
    CPelko* one = addSkater(0);

    // A name that is not found leaves no restart set, so the restart after it must report this,
    // move nobody and run nothing.
    Trig_FindRestart("nowhere");
    EXPECT_EQ(CurrentRestart, 0xFFFF);
    EXPECT_TRUE(logged("Restart point nowhere not found in level"));
    Trig_DoRestart();
    EXPECT_TRUE(logged("Tried to execute a restart with no restart node set"));
    EXPECT_EQ(one->mPos, CVector());
    EXPECT_TRUE(gRuns.empty());

    // The node is called \"Start\", so the search ignores case.
    Trig_FindRestart("START");
    EXPECT_EQ(CurrentRestart, start);
    Trig_DoRestart();
    EXPECT_EQ(one->mPos, CVector(10 << 12, -30 << 12, 20 << 12));
    // The old position is set too, so the jump does not look like movement.
    EXPECT_EQ(one->mOldPos, one->mPos);
    // The skater gets the node's angle plus half a turn, 2048 of 4096: 1024 becomes 3072.
    EXPECT_EQ(one->mAngles.vy, 1024 + 2048);
    // Down is positive y, so upright is -4096, and the matrix carries the same sign.
    EXPECT_EQ(one->mUp, CVector(0, -4096, 0));
    EXPECT_EQ(one->mMatrix.m[1][1], -4096);
    ASSERT_EQ(gRuns.size(), 1u);
    EXPECT_EQ(gRuns[0].node, start);
    EXPECT_EQ(gRuns[0].wait, 1);

    // A restart node that is not one: reported, nothing moves.
    CurrentRestart = 2; // the terminator
    gRuns.clear();
    one->mPos = CVector();
    Trig_DoRestart();
    EXPECT_TRUE(logged("Eh? Restart node isn't a restart node!"));
    EXPECT_EQ(one->mPos, CVector());
    EXPECT_TRUE(gRuns.empty());
}

TEST_F(Triggers, TwoPlayerRestarts)
{
    for (bool withSecondPoint : {false, true}) {
        SCOPED_TRACE(withSecondPoint);
        TrigFile file;
        file.addRestart("start", {0, 0, 0}, {0, 0, 0});
        if (withSecondPoint)
            file.addRestart("re_2p", {50, 0, 0});
        load(file);
        Trig_ParseNodes();
        // The order matters: the skater made last heads MechList and is the one expected at the
        // second place, while the other stands on the restart itself.
        CPelko* second = addSkater(1);
        CPelko* first = addSkater(0); // the head of MechList
        GNumberOfPlayers = 2;
        Trig_FindRestart("start");
        Trig_DoRestart();
        EXPECT_EQ(second->mPos, CVector());
        if (withSecondPoint)
            EXPECT_EQ(first->mPos, CVector(50 << 12, 0, 0));
        else
            EXPECT_EQ(first->mPos, first->mForward * 100); // 100 units along its forward vector
        // Guards the check above it, which would also hold if both the position and the forward
        // vector were zero.
        EXPECT_NE(first->mPos, CVector());
        GNumberOfPlayers = 1;
        // Called by hand so that the second round gets a fresh file and new skaters; the
        // framework's own TearDown then cleans up after the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(Triggers, TheEndToEndLevelsTriggerFileLoadsCleanly)
{
    WriteEndToEndFolder(dir_.path());
    Trig_LoadFile("SkMar_T");
    ASSERT_NE(Trig_FileData(), nullptr);
    // The AUTOEXEC, "start", the floor's command point, "RE_2P", the grind
    // run's two rail nodes, the pick-up, two camera points, the cone, HORSE's
    // three restart points and the terminator.
    ASSERT_EQ(Trig_NodeCount(), 14);
    EXPECT_EQ(Trig_NodeType(0), NODE_AUTOEXEC);
    EXPECT_EQ(Trig_NodeType(4), NODE_RAIL);
    EXPECT_EQ(Trig_NodeType(5), NODE_RAIL);
    EXPECT_EQ(Trig_NodeType(6), NODE_POWERUPPOINT);
    EXPECT_EQ(Trig_NodeType(7), NODE_CAMERAPOINT);
    EXPECT_EQ(Trig_NodeType(8), NODE_CAMERAPOINT);
    EXPECT_EQ(Trig_NodeType(9), NODE_OBJECTPOINT);
    EXPECT_EQ(Trig_NodeType(13), NODE_TERMINATOR);
    // Setting up gathers the HORSE points and runs the AUTOEXEC, node 0, which is the one list run
    // so far.
    Trig_SetupRestarts();
    ASSERT_EQ(NumHorsePoints, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(HorsePoints[i], kEndToEndHorsePoints[i].name);
    EXPECT_EQ(runNodes(), (std::vector<uint16_t>{0}));
    Trig_ParseNodes();
    ASSERT_NE(Trig_FindCommandPoint(2), nullptr);
    // This shared id is what ties a touch of the floor to the command point.
    EXPECT_EQ(Trig_FindCommandPoint(2)->mId, 0x1000u); // the floor model's checksum
    Trig_FindRestart("start");
    CVector pos;
    Trig_GetPosition(&pos, CurrentRestart);
    EXPECT_EQ(pos.vy, -30 << 12);
    EXPECT_STREQ(Trig_GetRestartName(3), "RE_2P");
    Trig_FindRestart("Ho_2");
    Trig_GetPosition(&pos, CurrentRestart);
    // Shifted back to whole units before comparing.
    EXPECT_EQ((std::vector<int>{pos.vx >> 12, pos.vy >> 12, pos.vz >> 12}), (std::vector<int>{-300, -30, 300}));
    // The bonus pick-up, made at level start.
    ASSERT_NE(PowerUpList, nullptr);
    EXPECT_EQ(PowerUpList->mNode, 6);
    EXPECT_EQ(PowerUpList->mType, 21);
    EXPECT_EQ(gCamPt.Count, 2);
    EXPECT_EQ(gCamPt.Points[1].Node, 8);
    // The cone, made at level start.
    ASSERT_NE(EnvironmentalObjectList, nullptr);
    EXPECT_EQ(EnvironmentalObjectList->mNode, 9);
    EXPECT_EQ(EnvironmentalObjectList->mType, 402);
    // Covers the load, the setup and the parsing together, as the log has gathered messages since
    // the test began.
    EXPECT_FALSE(logged("ASSERT"));
}

} // namespace
