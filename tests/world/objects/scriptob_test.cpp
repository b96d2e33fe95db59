// The script object's own parts: where it reads its position and angles, and
// its loop sound. Its scripts run through the baddy's interpreter (baddy_test).
#include "world/objects/scriptob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/sfx.h"
#include "runtime/globals.h"
#include "world/objects/trig.h"
#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trigfile.h"

namespace {

using fixture::Angles;
using fixture::Position;
using fixture::Script;
using fixture::TrigFile;

// The sounds the object plays and stops, each with the game's volume at the call.
class SoundLog : public SFXSink {
public:
    int PlayX(int id, short volume, int pitch) override
    {
        calls.push_back("play " + std::to_string(id) + " " + std::to_string(volume) + " " + std::to_string(pitch));
        return nextHandle++;
    }
    void Stop(int handle) override { calls.push_back("stop " + std::to_string(handle)); }
    std::vector<std::string> calls;
    int nextHandle = 100;
};

class ScriptObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileIO_Init();
        SFX_SetSinkForTest(&sounds_);
    }
    void TearDown() override
    {
        while (BaddyList)
            delete BaddyList;
        SFX_SetSinkForTest(nullptr);
        Trig_UnloadFile();
    }
    void load(const TrigFile& file)
    {
        dir_.write("data/level.trg", file.bytes());
        Trig_LoadFile("level");
    }
    // The object the trigger layer makes for a node: its data begins at the position.
    static CScriptObject* spawn(int node)
    {
        CVector pos;
        const auto* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, uint16_t(node)));
        return after ? new CScriptObject(after - 12, uint16_t(node)) : nullptr;
    }
    std::string log() const { return dir_.read("ZKPCERR.LOG"); }

    ResetScope reset_;
    TempDir dir_;
    GameHeapScope heap_{dir_};
    SoundLog sounds_;
};

// Position and angles take 18 bytes: a node ending exactly there gives an
// object with an empty script; one byte fewer gives an object with no data.
TEST_F(ScriptObject, PositionAndAnglesNeedEighteenBytesOfTheNode)
{
    TrigFile file;
    const fixture::Bytes data = TrigFile::scriptObjectData(Script{}, Position{1, 2, 3}, Angles{4, 5, 6});
    ASSERT_EQ(data.size(), 18u);
    const int whole = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {}, data);
    const int cut = file.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {}, data.substr(0, 17));
    load(file);
    ASSERT_NE(Trig_FileData(), nullptr);

    CScriptObject* o = spawn(whole);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->mPos.vz, 3 << 12);
    EXPECT_EQ(o->mAngles.vx, 4);
    EXPECT_EQ(o->mAngles.vz, 6);
    EXPECT_NE(o->mpScript, nullptr);
    EXPECT_EQ(log().find("has no data in its node"), std::string::npos);
    delete o;

    o = spawn(cut);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->mPos.vz, 0);
    EXPECT_EQ(o->mAngles.vz, 0) << "the sixth angle byte lies in the next node";
    EXPECT_EQ(o->mpScript, nullptr);
    EXPECT_NE(log().find("Script object of node 1 has no data in its node"), std::string::npos) << log();
    delete o;
}

// The loop-sound commands: a plain loop plays at 8192 and is stopped when
// replaced, switched off or deleted; the positional loop's refresh turns the
// game's volume down for its own call only.
TEST_F(ScriptObject, LoopSoundsStartStopAndLeaveTheGameVolumeAsItWas)
{
    TrigFile file;
    file.addScriptObject({C_SOUND_ON, 5, C_WAIT_FRAME, C_SOUND_ON, 6, C_WAIT_FRAME, C_POSITIONAL_SOUND_ON, 7, 1,
                          C_WAIT_FRAME, C_WAIT_FRAME, C_SOUND_OFF, C_WAIT_FRAME, C_SOUND_ON, 8, C_WAIT_FRAME});
    load(file);
    CScriptObject* o = spawn(0);
    ASSERT_NE(o, nullptr);
    SfxVolume = 80;
    struct Frame {
        std::vector<std::string> calls;
        int loopSound, period;
    } frames[] = {
        {{"play 5 8192 0"}, 100, -1},
        {{"stop 100", "play 6 8192 0"}, 101, -1},
        // The positional sound has no handle here.
        {{"stop 101"}, -1, 1},
        {{}, -1, 1},
        {{"stop -1"}, 0, 1},
        {{"play 8 8192 0"}, 102, -1},
    };
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE(i);
        sounds_.calls.clear();
        GFrameCount = int(i);
        o->AI();
        EXPECT_EQ(sounds_.calls, frames[i].calls);
        EXPECT_EQ(o->mLoopSound, frames[i].loopSound);
        EXPECT_EQ(o->mLoopSoundPeriod, frames[i].period);
        EXPECT_EQ(SfxVolume, 80);
    }
    sounds_.calls.clear();
    delete o;
    EXPECT_EQ(sounds_.calls, std::vector<std::string>{"stop 102"});
}

} // namespace
