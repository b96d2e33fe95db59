// Script objects running scripts from a trigger file: commands, variables,
// labels, conditionals, signals and effects, and a script held inside its node.
#include "world/objects/scriptob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/globals.h"
#include "world/objects/bit.h"
#include "world/objects/ribbon.h"
#include "world/objects/camera.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/packedfigure.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trigfile.h"
#include "world/decomp.h"
#include "world/services.h"
#include "world/spool.h"

namespace {

using fixture::Long;
using fixture::Script;
using fixture::Str;
using fixture::TrigFile;

// Runs scripts on a private temporary directory and game heap. A test builds a trigger file, loads
// it, spawns the object of a node and calls AI() once per frame, then reads registers, globals or
// the log. TearDown() runs before the members are destroyed, so leftover objects are freed while
// the heap still exists.
class ScriptObjects : public ::testing::Test {
protected:
    void SetUp() override { FileIO_Init(); }
    void TearDown() override
    {
        // Ends only because the destructor takes the object off the head of BaddyList; the
        // CameraList loop relies on the same.
        while (BaddyList)
            delete BaddyList;
        while (CameraList)
            delete CameraList;
        while (MechList) {
            CBody* b = MechList;
            // Unlinked by hand first, so that the loop moves on to the next body whatever the
            // destructor does with the list.
            b->DeleteFrom(&MechList);
            delete b;
        }
        // Comes after the objects are gone, because their mpScript points into the loaded trigger
        // data.
        Trig_UnloadFile();
    }

    void load(const TrigFile& file)
    {
        // The file is written with its directory and extension but loaded by its bare name.
        dir_.write("data/level.trg", file.bytes());
        Trig_LoadFile("level");
    }
    // The object the trigger layer makes for a node.
    static CScriptObject* spawn(int node)
    {
        // The position read here is thrown away. Only the returned pointer matters: 12 bytes back
        // from it is where the constructor starts reading the position and angles itself.
        CVector pos;
        const auto* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, uint16_t(node)));
        return new CScriptObject(after - 12, uint16_t(node));
    }
    // One object of a file with just that script (at node 0).
    CScriptObject* run(const Script& script)
    {
        // The TrigFile can be local because load() goes through the disk. A test that runs a
        // second script first deletes the object and calls Trig_UnloadFile().
        TrigFile file;
        file.addScriptObject(script);
        load(file);
        return spawn(0);
    }
    static CPelko* addSkater(int x, int y, int z)
    {
        // A skater joins MechList as it is made.
        auto* p = new CPelko;
        // Positions carry 12 fraction bits, so whole units are shifted up: 20000 becomes 81920000,
        // which still fits an int.
        p->mPos = CVector(x << 12, y << 12, z << 12);
        return p;
    }
    std::string log() const { return dir_.read("ZKPCERR.LOG"); }
    // Counts over the whole log, which keeps growing through a test, so expected numbers include
    // messages from earlier scripts of the same test.
    size_t count(const std::string& text) const
    {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            ++n;
        return n;
    }

    // Declaration order matters: heap_ is built from dir_, and destruction runs in reverse, so the
    // heap goes before its directory and the global reset comes last.
    ResetScope reset_;
    TempDir dir_;
    GameHeapScope heap_{dir_};
};

TEST_F(ScriptObjects, CreationReadsPositionAnglesAndStartsItsScript)
{
    TrigFile file;
    // The waypoint takes node 0, so the script object gets a nonzero node and the mNode check
    // cannot pass on a zeroed field.
    file.addNode(NODE_WAYPOINT);
    const int node = file.addScriptObject({C_END}, {}, {10, -20, 30}, {100, 200, 300});
    load(file);
    CScriptObject* o = spawn(node);
    EXPECT_EQ(o->mPos.vx, 10 << 12);
    // Multiplied instead of shifted, since shifting a negative value left is not well defined in
    // older C++ standards.
    EXPECT_EQ(o->mPos.vy, -20 * 4096);
    EXPECT_EQ(o->mAngles.vz, 300);
    EXPECT_EQ(o->mNode, node);
    EXPECT_EQ(o->mType, 203);
    EXPECT_EQ(o->mScriptRunning, 1);
    EXPECT_EQ(o->mScriptParam, 32);
    // Both bits of 0x41 have to be set, not just one of them.
    EXPECT_EQ(o->mFlags & 0x41, 0x41);
    EXPECT_FALSE(o->IsTargettable());
    EXPECT_EQ(BaddyList, o);
    EXPECT_EQ(NumBaddies, 1);
    delete o;
    EXPECT_EQ(NumBaddies, 0);
    EXPECT_EQ(BaddyList, nullptr);
}

TEST_F(ScriptObjects, EndWordAloneDiesOnTheSecondAI)
{
    // The first AI() reads the end word and only stops the script; the object dies in the next
    // call, which finds no script running.
    CScriptObject* o = run({C_END});
    o->AI();
    EXPECT_EQ(o->mScriptRunning, 0);
    EXPECT_FALSE(o->IsDead());
    o->AI();
    EXPECT_TRUE(o->IsDead());
}

TEST_F(ScriptObjects, WaitResumesOnTheFourthFrame)
{
    // The first AI() reads the wait of 3, calls 2, 3 and 4 leave register 0 alone, and the fifth
    // carries on to the assignment and the end word.
    CScriptObject* o = run({C_WAIT, 3, V_REGISTER, 0, 1, C_END_SCRIPT});
    o->AI();
    for (int frame = 2; frame <= 4; ++frame) {
        o->AI();
        EXPECT_EQ(o->mRegisters[0], 0) << frame;
    }
    o->AI();
    EXPECT_EQ(o->mRegisters[0], 1);
    EXPECT_EQ(o->mScriptRunning, 0);
}

TEST_F(ScriptObjects, WaitSignalWaitsOnItsCommandAndSignalsAreCounted)
{
    // The three C_WAIT_FRAME words keep the script alive for the later calls, so signals that no
    // command is waiting for are counted too.
    CScriptObject* o = run({C_WAIT_SIGNAL, V_REGISTER, 0, 1, C_WAIT_FRAME, C_WAIT_FRAME, C_WAIT_FRAME, C_END});
    // Taken before any AI(), so it is the address of C_WAIT_SIGNAL itself; a waiting script must
    // still point there and test the flag again next frame.
    const uint16_t* waitAt = o->mpScript;
    o->AI();
    EXPECT_EQ(o->mpScript, waitAt) << "stays on the command";
    EXPECT_EQ(o->mRegisters[0], 0);

    o->mInputFlags |= INPUT_SIGNAL;
    o->AI();
    EXPECT_EQ(o->mRegisters[0], 1) << "the frame whose AI sees the signal continues";
    // The flag is consumed by the AI() that sees it, so each signal has to be raised anew to be
    // counted.
    EXPECT_EQ(o->mInputFlags & INPUT_SIGNAL, 0);
    o->AI();
    o->mInputFlags |= INPUT_SIGNAL;
    o->AI();
    o->mInputFlags |= INPUT_SIGNAL;
    o->AI();
    EXPECT_EQ(o->mSignalCount, 3);
}

TEST_F(ScriptObjects, AddAndSubWriteBackThroughTheVariable)
{
    // When plain is set the result is read from that CBaddy field and reg is unused; otherwise reg
    // picks the register. Every script assigns or starts from 0, then applies one C_ADD or C_SUB,
    // for example 5 + 10 = 15 in register 2.
    struct Case {
        const char* name;
        Script script;
        int16_t CBaddy::*plain;
        int reg;
        int want;
    } cases[] = {
        {"add to a register", {V_REGISTER, 2, 5, C_ADD, V_REGISTER, 2, 10, C_END_SCRIPT}, nullptr, 2, 15},
        {"sub from health", {V_HEALTH, 10, C_SUB, V_HEALTH, 3, C_END_SCRIPT}, &CBaddy::mHealth, -1, 7},
        {"add a variable's value",
         {V_REGISTER, 1, 4, V_REGISTER, 0, 3, C_ADD, V_REGISTER, 1, V_REGISTER, 0, C_END_SCRIPT},
         nullptr,
         1,
         7},
        // 8500 is read again as a variable code when the assignment evaluates it.
        {"sum above 8191", {V_REGISTER, 3, 8000, C_ADD, V_REGISTER, 3, 500, C_END_SCRIPT}, nullptr, 3, 0},
        {"negative result", {C_SUB, V_REGISTER, 4, 7, C_END_SCRIPT}, nullptr, 4, -7},
    };
    for (Case& c : cases) {
        CScriptObject* o = run(c.script);
        o->AI();
        const int got = c.plain ? o->*c.plain : o->mRegisters[c.reg];
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(o->mScriptRunning, 0) << c.name;
        delete o;
        // The object is deleted before the file its script lies in, and the next case then loads
        // under the same name.
        Trig_UnloadFile();
    }
    // Just the 8000 + 500 case may report this; its register ends at 0 because the unknown code
    // evaluates to 0.
    EXPECT_EQ(count("Unknown script variable, maybe value above 8191 ?"), 1u);

    // The 5 is no variable, so C_ADD reports it and gives up; the 6 is then read as a command and
    // reported in turn, and the assignment after it still runs.
    CScriptObject* o = run({C_ADD, 5, 6, V_REGISTER, 0, 9, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(count("Bad C_ADD syntax"), 1u);
    EXPECT_EQ(count("Bad script command"), 1u) << "the 6 after the bad code";
    EXPECT_EQ(o->mRegisters[0], 9);
}

TEST_F(ScriptObjects, ConditionalOnMyNodeSkipsOverNestedBlocks)
{
    // On node 6 the outer test fails, and the skip must count the two inner conditionals to find
    // the third C_ENDIF as its own. Stopping at the first one would run the assignment to register
    // 0. Register 1 lies after all blocks and is set on both nodes.
    const Script script{C_IF_EQUAL, V_MY_NODE, 5,       C_IF_GREATER, 1, 2, C_IF_FLAGS_SET,
                        1,          C_ENDIF,   C_ENDIF, V_REGISTER,   0, 1, C_ENDIF,
                        V_REGISTER, 1,         1,       C_END_SCRIPT};
    for (int node : {5, 6}) {
        TrigFile file;
        // Seven nodes, 0 to 6, with the script at the tested index, so V_MY_NODE yields 5 in one
        // pass and 6 in the other.
        for (int i = 0; i < 7; ++i)
            if (i == node)
                file.addScriptObject(script);
            else
                file.addNode(NODE_WAYPOINT);
        load(file);
        CScriptObject* o = spawn(node);
        o->AI();
        EXPECT_EQ(o->mRegisters[0], node == 5 ? 1 : 0) << node;
        EXPECT_EQ(o->mRegisters[1], 1) << node;
        delete o;
        Trig_UnloadFile();
    }
    EXPECT_EQ(count("ASSERT"), 0u) << log();
}

TEST_F(ScriptObjects, MissingEndifReportsAndTheScriptEnds)
{
    // 1 and 2 differ, so the skip searches for a C_ENDIF and meets C_END instead. That stops the
    // script at once, before register 0 is touched, and the next AI() kills the object as after a
    // normal end.
    CScriptObject* o = run({C_IF_EQUAL, 1, 2, V_REGISTER, 0, 1, C_END});
    o->AI();
    EXPECT_EQ(count("Mismatched conditionals"), 1u);
    EXPECT_EQ(o->mRegisters[0], 0);
    EXPECT_EQ(o->mScriptRunning, 0);
    o->AI();
    EXPECT_TRUE(o->IsDead());
}

TEST_F(ScriptObjects, CameraShakeTypes)
{
    CPelko* skater = addSkater(0, 0, 0);
    // Not deleted here: the camera is in CameraList and TearDown() frees it.
    auto* camera = new CCamera(skater, 0);
    struct Case {
        int type;
        int16_t ampZ;
    } cases[] = {{0, 25}, {1, 30}, {7, 50}};
    for (const Case& c : cases) {
        // Cleared for each case, so the amplitude read afterwards was set by this shake and not
        // left by the one before.
        camera->mShakeAmp = CSVector();
        CScriptObject* o = run({C_CAMERA_SHAKE, c.type, C_END_SCRIPT});
        o->AI();
        EXPECT_EQ(camera->mShakeAmp.vz, c.ampZ) << c.type;
        delete o;
        Trig_UnloadFile();
    }
}

TEST_F(ScriptObjects, PlayerDistanceIsCappedAt8191)
{
    // C_WAIT_FRAME splits the script so the distance is read once with no skater and once with one
    // 20000 units away. Both give 8191, the largest number a script word can hold without being
    // taken for a variable code.
    CScriptObject* o = run({V_REGISTER, 0, V_PLAYER_DISTANCE, C_WAIT_FRAME, V_REGISTER, 1, V_PLAYER_DISTANCE,
                            V_REGISTER, 2, V_PLAYER_X, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(o->mRegisters[0], 8191) << "no skater";
    addSkater(20000, 0, 0);
    o->AI();
    EXPECT_EQ(o->mRegisters[1], 8191);
    // The cap belongs to the distance alone. V_PLAYER_X delivers 20000 in full, since the value of
    // a variable is not looked up again as a code.
    EXPECT_EQ(o->mRegisters[2], 20000);
}

TEST_F(ScriptObjects, SparksOnlyUnderTheBitBudget)
{
    // Set by hand without making any bits: at 200 the command must add none, so the count stays
    // where it is.
    BitCount = 200;
    CScriptObject* o = run({C_SPARKS, 5, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(BitCount, 200);
    delete o;
    Trig_UnloadFile();
    // Put back to 0 by hand, as there are no real bits to remove; the same command now makes its
    // five sparks.
    BitCount = 0;
    o = run({C_SPARKS, 5, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(BitCount, 5);
}

TEST_F(ScriptObjects, PlayXaReadsNoOperand)
{
    // Each XA command is followed directly by an assignment. If either took an operand it would
    // swallow V_REGISTER, and the register would not get its 7 or 8.
    CScriptObject* o = run({C_PLAY_XA, V_REGISTER, 0, 7, C_PLAY_POSITIONAL_XA, V_REGISTER, 1, 8, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(o->mRegisters[0], 7);
    EXPECT_EQ(o->mRegisters[1], 8);
    EXPECT_EQ(count("C_PLAY_XA not supported"), 1u);
    EXPECT_EQ(count("C_PLAY_POSITIONAL_XA not supported"), 1u);
}

TEST_F(ScriptObjects, LongOperandAlignsFromTheStartOfTheTriggerData)
{
    // This script is never run; the object is only needed to call SetScriptBounds() and
    // RunScript() on the hand-made data below.
    CScriptObject* o = run({C_END});
    // Trigger data starting 2 bytes past a 4-byte host boundary: the operand
    // lies at data offset 8, which is host offset 10.
    alignas(8) uint8_t host[32] = {};
    // After the command word the script is at data offset 6, which is host offset 8. Aligning by
    // address would read the long there and pick up the 0xAAAA filler; aligning by data offset
    // skips to 8 and finds the value.
    uint8_t* data = host + 2;
    const uint16_t words[] = {C_SET_FMV_CHECKSUM, 0xAAAA};
    std::memcpy(data + 4, words, sizeof(words));
    const uint32_t value = 0xDEADBEEF;
    std::memcpy(data + 8, &value, 4);
    const uint16_t end = C_END_SCRIPT;
    std::memcpy(data + 12, &end, 2);
    // The bounds must cover the hand-made block before RunScript(), because script reads are
    // checked against them and not against the loaded file.
    o->SetScriptBounds(data, data, data + 16);
    o->RunScript(reinterpret_cast<const uint16_t*>(data + 4));
    EXPECT_EQ(count("ignoring script cmd: setting fmv checksum deadbeef"), 1u) << log();
    EXPECT_EQ(o->mScriptRunning, 0);

    // The same through the file: strings and longs as the assembler lays them out.
    delete o;
    Trig_UnloadFile();
    // The string and both longs have to leave the script pointer exactly on the next command; the
    // final assignment to register 0 shows that nothing slipped.
    o = run(Script{C_SKIP_STRING} << Str{"abc"} << C_SET_FMV_CHECKSUM << Long{0x1234} << V_STORE_2135 << Long{7}
                                  << V_REGISTER << 0 << 3 << C_END_SCRIPT);
    o->AI();
    EXPECT_EQ(count("setting fmv checksum 1234"), 1u);
    EXPECT_EQ(o->mStore2135, 7u);
    EXPECT_EQ(o->mRegisters[0], 3);
}

TEST_F(ScriptObjects, LabelsAndGotos)
{
    // C_FIND_LABELS comes first so that the forward jump to label 2 is already known. Labels 8 and
    // 9 are too high and label 3 is never placed; each is reported and the script goes on to the
    // next command. C_GOTO_WAIT jumps back to label 2 but ends the frame there.
    CScriptObject* o = run({C_FIND_LABELS, C_GOTO, 2, V_REGISTER, 0, 1, C_LABEL, 2, V_REGISTER, 1, 1, C_GOTO, 8, C_GOTO,
                            3, C_LABEL, 9, C_GOTO_WAIT, 2});
    o->AI();
    EXPECT_EQ(o->mRegisters[0], 0) << "jumped over";
    EXPECT_EQ(o->mRegisters[1], 1);
    EXPECT_EQ(count("C_GOTO out of bounds"), 1u);
    EXPECT_EQ(count("C_GOTO to uninitialised label"), 1u);
    EXPECT_EQ(count("Label exceeds MAX_BADDY_LABELS"), 1u);
    // Cleared so that the 1 seen after the next AI() proves the code behind label 2 ran again. The
    // log is counted before that call, which passes the bad jumps a second time.
    o->mRegisters[1] = 0;
    o->AI();
    EXPECT_EQ(o->mRegisters[1], 1) << "continued at the label next frame";
}

TEST_F(ScriptObjects, RegisterAndAttributeIndexesAreChecked)
{
    // Register 6 is refused as a target and register 7 as a source, which makes two reports.
    // Attribute 6 is refused while 5, the last valid one, is written.
    CScriptObject* o =
        run({V_REGISTER, 6, 1, V_REGISTER, 0, V_REGISTER, 7, V_ATTRIBUTE, 6, 9, V_ATTRIBUTE, 5, 9, C_END_SCRIPT});
    // Preset to 42 so that the 0 found later must have come from the refused read and not from an
    // assignment that never happened.
    o->mRegisters[0] = 42;
    o->AI();
    EXPECT_EQ(count("Bad register index"), 2u);
    EXPECT_EQ(o->mRegisters[0], 0) << "an index of 7 reads 0";
    EXPECT_EQ(count("Attribute index out of bounds"), 1u);
    EXPECT_EQ(o->mAttributes[5], 9);
    EXPECT_EQ(o->mEyeHeight, 0) << "nothing written past the attributes";
}

TEST_F(ScriptObjects, ReadsStayInsideTheNode)
{
    // The register's value word is missing: the next node's type word follows.
    TrigFile file;
    // The node ends after the register index. Reading on would store the type word of the next
    // node; instead the value counts as 0 and the script is stopped.
    file.addScriptObject({V_REGISTER, 0});
    file.addNode(NODE_WAYPOINT);
    load(file);
    CScriptObject* o = spawn(0);
    o->AI();
    EXPECT_EQ(o->mRegisters[0], 0);
    EXPECT_EQ(o->mScriptRunning, 0);
    EXPECT_EQ(count("reads past its node"), 1u);
    delete o;

    // A script without its end word stops at the end of its node.
    o = spawn(0);
    // mpScript steps in 16-bit words, so 2 passes both words of the script and leaves it at the
    // end of the node, with nothing to read.
    o->mpScript += 2;
    o->AI();
    EXPECT_EQ(o->mScriptRunning, 0);
    EXPECT_EQ(count("runs outside its node"), 1u);
    delete o;

    // A string that does not end inside the node is not used.
    Trig_UnloadFile();
    TrigFile file2;
    // Two characters packed into one word fill the node up to its end without a terminator. The
    // next node begins its data with zero bytes, which would end the string if the read were
    // allowed to run on.
    file2.addScriptObject(Script{C_INIT_ITEM, 'a' | 'b' << 8});
    file2.addRaw(NODE_WAYPOINT, std::string(2, '\0') + std::string(14, 'x'));
    load(file2);
    o = spawn(0);
    o->AI();
    EXPECT_EQ(o->mScriptRunning, 0);
}

// A script object playing a packed animation of one file binds itself to a
// file of more parts: it is posed from the new file, nothing kept from the old
// (neither its decoded animation nor its pose buffer and joints).
TEST_F(ScriptObjects, InitItemRebindsToAFileOfMoreParts)
{
    // The second figure has far more parts than the first, so a buffer sized for 2 poses that
    // survived the rebind would be too small for 30.
    constexpr int kSmall = 2, kLarge = 30;
    Pal_Init();
    Spool_Init();
    // A guard object, so the regions and palettes are released even when an ASSERT leaves the test
    // early. It is declared before the owner of the script object and therefore destroyed after
    // it.
    struct Loaded {
        ~Loaded()
        {
            Spool_ClearAll();
            Pal_Cleanup();
        }
    } loaded;
    dir_.write("data/figa.psx", fixture::BuildPsx(fixture::PackedFigure(kSmall, {{3}})).bytes);
    dir_.write("data/figb.psx", fixture::BuildPsx(fixture::PackedFigure(kLarge, {{3}})).bytes);
    Spool_PSX("figa", 0, 0, 1);
    Spool_PSX("figb", 0, 0, 1);
    SpoolSync();
    const int a = Spool_FindRegion("figa"), b = Spool_FindRegion("figb");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    // Owned here, after the regions, so that a failed assertion frees it before
    // they go.
    const std::unique_ptr<CScriptObject> owner(run(Script{C_INIT_ITEM} << Str{"figa"} << C_CYCLE_ANIM << 0 << 1
                                                                       << C_WAIT_FRAME << C_INIT_ITEM << Str{"figb"}
                                                                       << C_END_SCRIPT));
    CScriptObject* o = owner.get();
    o->AI();
    ASSERT_EQ(o->mRegion, a);
    // Frame 2 is set by hand and still holds after the rebind, which is why the expected places
    // below are asked for with frame 2.
    o->mFrame = 2;
    // Decodes the animation of the first file, and ApplyPose() then makes the pose buffer, so that
    // there is old state for the rebind to drop.
    ASSERT_NE(Decomp_GetAnimTransform(o), nullptr);
    o->mFlags |= ITEMFLAGS_POSED;
    o->ApplyPose(reinterpret_cast<short*>(PSXRegions[a].pHierarchy), PSXRegions[a].HierarchyBytes);
    ASSERT_EQ(o->mPoseCount, kSmall);
    // Resumes after C_WAIT_FRAME and runs the second C_INIT_ITEM, which does the rebind.
    o->AI();
    EXPECT_EQ(o->mRegion, b);
    EXPECT_EQ(o->mpDecompressedFrame, nullptr) << "the first file's cache went with the bind";
    EXPECT_EQ(o->mpPoseBuffer, nullptr) << "the first file's pose buffer went with the bind";
    EXPECT_EQ(o->mpJoints, nullptr);
    const SMatrix* poses = Decomp_GetAnimTransform(o);
    ASSERT_NE(poses, nullptr);
    for (int p = 0; p < kLarge; p++) {
        const fixture::Pose want = fixture::FigurePlace(0, p, 2);
        // 4096 is 1.0 with 12 fraction bits, so an unrotated part keeps it on the diagonal; a
        // matrix that was never filled would not match.
        EXPECT_EQ(poses[p].m[1][1], 4096) << p;
        EXPECT_EQ(poses[p].t[0], want.t[0]) << p;
        EXPECT_EQ(poses[p].t[1], want.t[1]) << p;
        EXPECT_EQ(poses[p].t[2], want.t[2]) << p;
    }
    o->ApplyPose(reinterpret_cast<short*>(PSXRegions[b].pHierarchy), PSXRegions[b].HierarchyBytes);
    EXPECT_EQ(o->mPoseCount, kLarge);
}

TEST_F(ScriptObjects, SetScriptNodeReachesOnlyScriptPoints)
{
    TrigFile file;
    // The file has nodes 0 to 2. Node 1 is a waypoint and node 3 does not exist, so both commands
    // are reported and the script goes on with its next word; node 2 is a script point and takes
    // over for good.
    file.addScriptObject({C_SET_SCRIPT_NODE, 1, V_REGISTER, 0, 1, C_SET_SCRIPT_NODE, 3, V_REGISTER, 1, 1,
                          C_SET_SCRIPT_NODE, 2, C_END_SCRIPT});
    file.addNode(NODE_WAYPOINT);
    file.addScriptPoint({V_REGISTER, 2, 1, C_END_SCRIPT});
    load(file);
    CScriptObject* o = spawn(0);
    o->AI();
    EXPECT_EQ(count("C_SET_SCRIPT_NODE for non SCRIPTPOINT node"), 2u) << "a waypoint and a missing node";
    EXPECT_EQ(o->mRegisters[0], 1);
    EXPECT_EQ(o->mRegisters[1], 1);
    EXPECT_EQ(o->mRegisters[2], 1) << "continued in the script point";
    EXPECT_EQ(o->mScriptRunning, 0);
}

TEST_F(ScriptObjects, RainCountIsSigned)
{
    // The rain is placed relative to the skater, so one has to exist before the first AI().
    addSkater(0, 0, 0);
    // 0xFFFB is -5 as a signed 16-bit word and makes no drops; read as unsigned it would ask for
    // 65531. The waits put each rain command in its own AI() call.
    CScriptObject* o = run({C_RAIN, 0xFFFB, C_WAIT_FRAME, C_RAIN, 3, C_WAIT_FRAME, C_RAIN, 2, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(o->mpRain, nullptr);
    EXPECT_EQ(BitCount, 0);
    o->AI();
    ASSERT_NE(o->mpRain, nullptr);
    EXPECT_EQ(o->mRainCount, 3);
    EXPECT_EQ(BitCount, 3);
    const SRainDrop& d = o->mpRain[0];
    // 801 to 1200 units above the skater, less one frame's fall.
    EXPECT_GE(-d.mpDrop->mpPoints[0].mPos.vy >> 12, 801 - 96);
    EXPECT_LE(-d.mpDrop->mpPoints[0].mPos.vy >> 12, 1200);
    EXPECT_EQ(d.mpDrop->mpPoints[0].mColour, 0x52504040u);
    EXPECT_EQ(d.mpDrop->mProtected, 1);
    o->AI();
    EXPECT_EQ(BitCount, 2) << "a second rain replaces the first";
    delete o;
    // The drops belong to the script object, so deleting it brings the count from 2 back to 0.
    EXPECT_EQ(BitCount, 0);
}

TEST_F(ScriptObjects, ScriptThatNeverYieldsIsStopped)
{
    // The jump returns to its own label with no wait in between, so AI() can only come back
    // because the run is cut off; the script is then marked as stopped.
    CScriptObject* o = run({C_LABEL, 0, C_GOTO, 0});
    o->AI();
    EXPECT_EQ(o->mScriptRunning, 0);
    EXPECT_EQ(count("without yielding: stopped"), 1u);
}

TEST_F(ScriptObjects, FlashWaterAndFlags)
{
    // V_Y with 0xFFFF sets the object's height to -1 unit, which C_SET_WATER_LEVEL then takes
    // over. The second C_SMOKEJET_ON finds a jet already there, the first C_SMOKEJET_OFF removes
    // it and the second finds none, so one report of each kind is expected.
    CScriptObject* o = run({C_FLASH,
                            0x1FF,
                            0,
                            0,
                            10,
                            0,
                            V_Y,
                            0xFFFF,
                            C_SET_WATER_LEVEL,
                            C_SET_FLAG_100,
                            1,
                            0x4227,
                            5,
                            C_IF_FLAGS_SET,
                            0x102,
                            V_REGISTER,
                            0,
                            1,
                            C_ENDIF,
                            C_SMOKEJET_ON,
                            100,
                            1,
                            255,
                            0,
                            0,
                            3,
                            C_SMOKEJET_ON,
                            100,
                            1,
                            255,
                            0,
                            0,
                            3,
                            C_SMOKEJET_OFF,
                            C_SMOKEJET_OFF,
                            C_END_SCRIPT});
    o->AI();
    // -1 unit with 12 fraction bits is -4096, and both water levels receive it.
    EXPECT_EQ(CurrentWaterLevel, -4096);
    EXPECT_EQ(CurrentWaterLevel2, -4096);
    EXPECT_EQ(o->mRegisters[0], 1);
    EXPECT_EQ(count("C_SMOKEJET_ON command with existing jet"), 1u);
    EXPECT_EQ(count("C_SMOKEJET_OFF command with no jet"), 1u);
    EXPECT_EQ(o->mpJet, nullptr);
    EXPECT_EQ(BitCount, 0);
}

// At namespace scope so that the hook can return its address without capturing anything.
uint8_t gFlagByte = 0;

TEST_F(ScriptObjects, CareerFlagsGoThroughTheCareerHooks)
{
    gFlagByte = 0;
    SWorldServices hooks;
    hooks.firstPlayerLevelFlags = [] { return &gFlagByte; };
    // 0x4 has only bit 2 set, so goal 2 counts as done and goal 3 does not.
    hooks.firstPlayerLevelGoals = [] { return 0x4; };
    // Must happen before the script runs, as its career commands reach the flags and goals through
    // these hooks.
    World_InstallServices(hooks);
    const Script script{C_SET_CAREER_FLAG,
                        3,
                        C_SET_CAREER_FLAG,
                        9,
                        C_IF_CAREER_FLAG,
                        3,
                        V_REGISTER,
                        0,
                        1,
                        C_ENDIF,
                        C_IF_GOAL_DONE,
                        2,
                        V_REGISTER,
                        1,
                        1,
                        C_ENDIF,
                        C_IF_GOAL_DONE,
                        3,
                        V_REGISTER,
                        2,
                        1,
                        C_ENDIF,
                        C_END_SCRIPT};
    // Selects a career game, in which C_SET_CAREER_FLAG may write: flag 3 becomes 1 << 3 = 0x08.
    // Flag 9 does not fit in the byte and is only reported.
    GGame = 1;
    CScriptObject* o = run(script);
    o->AI();
    EXPECT_EQ(gFlagByte, 0x08);
    EXPECT_EQ(count("Illegal Flag (9)"), 1u);
    EXPECT_EQ(o->mRegisters[0], 1);
    EXPECT_EQ(o->mRegisters[1], 1);
    EXPECT_EQ(o->mRegisters[2], 0);
    delete o;
    Trig_UnloadFile();

    // Outside a career the flags are only read.
    gFlagByte = 0;
    // With the byte back at 0 and this other game mode, the set command writes nothing, so the
    // test of flag 3 fails and register 0 stays 0.
    GGame = 3;
    o = run(script);
    o->AI();
    EXPECT_EQ(gFlagByte, 0);
    EXPECT_EQ(o->mRegisters[0], 0);
}

TEST_F(ScriptObjects, UnknownWordsAreReportedAndSkipped)
{
    // 0x4FFF is reported as a command and 5 as a bad one. The first 0x2FFF stands where an
    // assignment would start, the second where the register's value is read, and both are unknown
    // variables. Each is stepped over, so the end word is still reached.
    CScriptObject* o = run({0x4FFF, 5, 0x2FFF, V_REGISTER, 0, 0x2FFF, C_END_SCRIPT});
    o->AI();
    EXPECT_EQ(count("Unknown script command"), 1u);
    EXPECT_EQ(count("Bad script command"), 1u);
    // The shorter text also matches the longer message counted next, so the two reports are one of
    // each kind.
    EXPECT_EQ(count("Unknown script variable"), 2u) << "assignment, then a read inside the register's value";
    EXPECT_EQ(count("Unknown script variable, maybe value above 8191 ?"), 1u);
    EXPECT_EQ(o->mScriptRunning, 0);
}

} // namespace
