// Platforms over scripted frames: the opcodes and variables as programs,
// breakable platforms hit directly and through the trigger command's explode
// mode, and kickable props kicked, tumbling, bouncing on the floor and settling.
#include "world/objects/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/sfx.h"
#include "base/utils.h"
#include "runtime/globals.h"
#include "world/m3dcolij.h"
#include "world/objects/bit.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/logfile.h"
#include "support/objectfiles.h"
#include "support/skater_env.h"
#include "support/trigfile.h"
#include "support/world_units.h"

using fixture::Long;
using fixture::Script;

namespace {

constexpr uint32_t kPlatformPane = 0x1000; // the pane file's model 0

// Sound ids in the order PlayX got them. It is global so that the capture-free check functions can
// read it; tests clear it just before the part they measure.
std::vector<int> gPlatformPlayed;

class PlatformSounds : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        gPlatformPlayed.push_back(id);
        // A handle other than 0 lets the sounds program tell a stopped sound, whose mSoundHandle
        // is 0, from one still held.
        return 7;
    }
};

// A test hands Make a script, gets back the platform created from it and steps it with Frames.
// Prop adds the script for a kickable cone and Skater the one who kicks it.
class Platforms : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        ASSERT_GE(LoadModel("props", fixture::ConePropFile()), 0);
        ASSERT_GE(LoadModel("pane", fixture::PaneItemFile()), 0);
        gPlatformPlayed.clear();
        SFX_SetSinkForTest(&sink);
        Utils_SeedRandom(312921176);
        // A platform binds to the region named here when it is created, so tests that need the
        // pane change the name before calling Make.
        std::strcpy(Trig_ObjectPSXName, "props");
    }
    void TearDown() override
    {
        while (EnvironmentalObjectList)
            delete EnvironmentalObjectList;
        // The pointer stays null in tests that never call Skater, and deleting null does nothing.
        delete skater;
        Bit_KillAll();
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
        // The sink is a member of the fixture, so it has to be unhooked before the fixture is
        // destroyed or the sound code would keep a dangling pointer.
        SFX_SetSinkForTest(nullptr);
        SkaterTest::TearDown();
    }
    int LoadModel(const std::string& name, const fixture::PsxFile& file)
    {
        dir.write("data/" + name + ".psx", fixture::BuildPsx(file).bytes);
        const int r = Spool_PSX(name.c_str(), 0, 0, 1);
        SpoolSync();
        return r;
    }
    // Node 0: a waypoint at (0, 0, -64); node 1: the platform with the script
    // at pos; further nodes as the caller adds them.
    CPlatform* Make(const Script& script, fixture::Position pos = {},
                    const std::function<void(fixture::TrigFile&)>& more = {})
    {
        fixture::TrigFile f;
        f.addNode(NODE_WAYPOINT, {}, {0, 0, -64});
        // Being added second makes this node 1, the number passed to Trig_CreateObject below;
        // nodes from the caller's function start at 2.
        f.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {NODEFLAG_AWAKE}, fixture::TrigFile::scriptObjectData(script, pos));
        if (more)
            more(f);
        dir.write("data/plat.trg", f.bytes());
        Trig_LoadFile("plat");
        Trig_ParseNodes();
        auto* p = dynamic_cast<CPlatform*>(Trig_CreateObject(1));
        // An ASSERT cannot be used in a function that returns a value, so a failed creation is
        // reported here and null still reaches the caller.
        EXPECT_NE(p, nullptr);
        return p;
    }
    static void Frames(CPlatform* p, int n)
    {
        for (int i = 0; i < n; i++) {
            GFrameCount++;
            p->AI();
        }
    }
    // A cone made kickable as type `type`, standing on the floor.
    CPlatform* Prop(int type, fixture::Position pos = {})
    {
        CPlatform* p =
            Make(Script{} << V_MODEL << Long{fixture::kConeChecksum} << C_PLATFORM_BOUNCY << type << C_END, pos);
        // One frame runs the short script to its end, so the caller gets a prop whose model, type
        // and extents are already set.
        Frames(p, 1);
        return p;
    }
    CPelko* Skater()
    {
        // The fixture frees just the pointer it holds last, so call this once per test.
        skater = new CPelko();
        return skater;
    }

    PlatformSounds sink;
    CPelko* skater = nullptr;
};

TEST_F(Platforms, CreationBindsTheCurrentRegionHiddenUntilItsModelIsSet)
{
    CPlatform* p = Make(Script{C_WAIT, 1} << V_MODEL << Long{fixture::kConeChecksum} << C_END, {10, -20, 30});
    EXPECT_EQ(p->mFlags & (ITEMFLAGS_INACTIVE | ITEMFLAGS_ENVOBJ | ITEMFLAGS_ISPLATFORM | ITEMFLAGS_ISSUPER),
              ITEMFLAGS_INACTIVE | ITEMFLAGS_ENVOBJ | ITEMFLAGS_ISPLATFORM);
    EXPECT_EQ(p->mRegion, Spool_FindRegion("props"));
    EXPECT_EQ(p->mBouncyType, kPlatformNotBouncy);
    // This default is the speed, in units a frame, that the movement programs below rely on.
    EXPECT_EQ(p->mAttributes[0], 32);
    EXPECT_EQ(p->mPos, CVector(10 * U, -20 * U, 30 * U));
    EXPECT_EQ(EnvironmentalObjectList, p);
    // A C_WAIT of 1 holds the script through two frames and lets it go on in the third. In the
    // same way the frame counter program, with a wait of 2, reads 4.
    Frames(p, 2);
    EXPECT_NE(p->mFlags & ITEMFLAGS_INACTIVE, 0) << "still waiting";
    Frames(p, 1);
    EXPECT_EQ(p->mFlags & ITEMFLAGS_INACTIVE, 0) << "shown once its model is set";
    EXPECT_EQ(p->mFrameCounter, 3);
}

TEST_F(Platforms, TheOpcodesAndVariablesRunAsPrograms)
{
    // The frame count belongs to the check: it is how many AI steps the program needs before its
    // result can be read.
    struct Case {
        const char* what;
        Script script;
        int frames;
        std::function<void(CPlatform*)> check;
    };
    const std::vector<Case> cases = {
        {"to a point at speed 32", Script{} << C_PLATFORM_MOVE_TO_POINT << Long{100} << Long{0} << Long{0} << C_END, 4,
         [](CPlatform* p) {
             // At 32 units a frame the platform reaches 32, 64 and 96, so the fourth step has only
             // 4 units left. It has to stop exactly on 100 rather than run on to 128.
             EXPECT_EQ(p->mPos, CVector(100 * U, 0, 0));
             EXPECT_EQ(p->mVel, CVector());
             EXPECT_EQ(p->mScriptFlags & PLATFORM_MOVING, 0u);
         }},
        {"to a node", Script{C_PLATFORM_MOVE_TO_NODE, 0, C_END}, 2,
         [](CPlatform* p) { EXPECT_EQ(p->mPos, CVector(0, 0, -64 * U)); }},
        {"to a node no file holds", Script{C_PLATFORM_MOVE_TO_NODE, 77, C_END}, 2,
         [](CPlatform* p) {
             // The file holds nodes 0 and 1 only, so there is no target: the platform stays put
             // and no move is left pending.
             EXPECT_EQ(p->mPos, CVector());
             EXPECT_EQ(p->mScriptFlags & PLATFORM_MOVING, 0u);
         }},
        {"by an offset", Script{} << C_PLATFORM_MOVE_BY << Long{0} << Long{uint32_t(-50)} << Long{0} << C_END, 2,
         [](CPlatform* p) { EXPECT_EQ(p->mPos, CVector(0, -50 * U, 0)); }},
        {"still on the way", Script{} << C_PLATFORM_MOVE_TO_POINT << Long{100} << Long{0} << Long{0} << C_END, 1,
         [](CPlatform* p) {
             EXPECT_NE(p->mScriptFlags & PLATFORM_MOVING, 0u);
             EXPECT_NEAR(p->mPos.vx, 32 * U, U);
         }},
        {"scaling 100 percent over 4 frames", Script{C_PLATFORM_SCALE, 100, 4, C_END}, 5,
         [](CPlatform* p) {
             EXPECT_NE(p->mFlags & ITEMFLAGS_SCALED, 0);
             // A quarter of 100 percent is 1024 in 4096ths, and 9216 is 4096 plus five such steps,
             // one more than the 4 frames given. In the next program a count of 0 still applies
             // the whole -50 percent.
             EXPECT_EQ(p->mScale, CSVector(9216, 9216, 9216)) << "2.25 times";
         }},
        {"scaling one axis in no frames", Script{C_PLATFORM_SCALE_Y, -50, 0, C_END}, 3,
         [](CPlatform* p) { EXPECT_EQ(p->mScale, CSVector(4096, 2048, 4096)); }},
        {"held for good", Script{C_PLATFORM_HOLD, C_PLATFORM_WATER, 1, C_END}, 30,
         [](CPlatform* p) {
             // The water opcode stands after the hold, so the flag staying clear over 30 frames
             // shows that the script never got past it, although it still counts as running.
             EXPECT_EQ(p->mFlags & ITEMFLAGS_INWATER, 0);
             EXPECT_EQ(p->mScriptRunning, 1);
         }},
        {"in water, a vector, a value",
         Script{C_PLATFORM_WATER, 1, C_PLATFORM_VECTOR, 1, 2, 3, C_PLATFORM_VALUE, 9, C_END}, 1,
         [](CPlatform* p) {
             EXPECT_NE(p->mFlags & ITEMFLAGS_INWATER, 0);
             // Each script value is stored times 2048, so 1, 2, 3 become 2048, 4096, 6144.
             EXPECT_EQ(p->mUnreadVector, CVector(2048, 4096, 6144));
             EXPECT_NE(p->mScriptFlags & PLATFORM_VECTOR, 0u);
             EXPECT_EQ(p->mUnreadValue, 9);
         }},
        {"bouncy type and extents",
         Script{} << V_MODEL << Long{fixture::kConeChecksum} << C_PLATFORM_BOUNCY << 3 << C_END, 1,
         [](CPlatform* p) {
             EXPECT_EQ(p->mBouncyType, 3);
             EXPECT_NE(p->mScriptFlags & PLATFORM_KICKABLE, 0u);
             // The extents are full sizes, not halves: twice the cone's half-width in x and z, and
             // its height in y.
             EXPECT_EQ(std::vector<int>(p->mExtent, p->mExtent + 3),
                       (std::vector<int>{2 * fixture::kConeHalf, fixture::kConeHeight, 2 * fixture::kConeHalf}));
         }},
        {"bouncy type 0", Script{C_PLATFORM_BOUNCY, 2, C_PLATFORM_BOUNCY, 0, C_END}, 1,
         [](CPlatform* p) { EXPECT_EQ(p->mScriptFlags & PLATFORM_KICKABLE, 0u); }},
        {"spin and angles", Script{V_PLATFORM_ANGVEL, 0, 16, 0, V_PLATFORM_ANGLES, 0, 100, 0, C_END}, 2,
         [](CPlatform* p) {
             EXPECT_EQ(p->mAngVel, CSVector(0, 16, 0));
             EXPECT_EQ(p->mAngles.vy, 100 + 16 + 16) << "set, then turned in each of the two frames";
         }},
        {"velocity and gravity", Script{V_PLATFORM_VELOCITY, 1, 0, 0, V_PLATFORM_GRAVITY, 1, C_END}, 1,
         [](CPlatform* p) {
             EXPECT_EQ(p->mGravity, 1);
             // Gravity is added in the same frame that the script sets it, so one frame already
             // leaves one kPropGravity in y.
             EXPECT_EQ(p->mVel, CVector(U, kPropGravity, 0));
         }},
        {"model by index, one past the table refused",
         Script{V_PLATFORM_MODEL_INDEX, 0, V_PLATFORM_MODEL_INDEX, 1, C_END}, 1,
         [](CPlatform* p) { EXPECT_EQ(p->mModel, 0); }},
        {"model by a checksum its region lacks", Script{} << V_MODEL << Long{0xBAD0BAD0u} << C_END, 1,
         [](CPlatform* p) {
             EXPECT_EQ(p->mModel, 0);
             // Index 0 is also a valid model, so the hidden flag is what tells a failed lookup
             // from a found one.
             EXPECT_NE(p->mFlags & ITEMFLAGS_INACTIVE, 0) << "still hidden";
         }},
        // An interval of 0 from the level's data: the sound never follows.
        {"a positional sound of interval 0", Script{C_POSITIONAL_SOUND_ON, 56, 0, C_END}, 3,
         [](CPlatform* p) { EXPECT_EQ(p->mSoundPeriod, 0); }},
        {"the frame counter", Script{C_WAIT, 2, V_REGISTER, 0, V_PLATFORM_FRAMES, C_END}, 4,
         [](CPlatform* p) { EXPECT_EQ(p->GetRegister(0), 4); }},
        {"dying", Script{C_DIE, C_PLATFORM_WATER, 1, C_END}, 1,
         [](CPlatform* p) {
             EXPECT_TRUE(p->IsDead());
             EXPECT_EQ(p->mFlags & ITEMFLAGS_INWATER, 0) << "the script stopped for the frame";
         }},
        {"shattering", Script{} << V_MODEL << Long{kPlatformPane} << C_PLATFORM_SHATTER << C_END, 1,
         [](CPlatform* p) {
             EXPECT_TRUE(p->IsDead());
             EXPECT_NE(p->mFlags & ITEMFLAGS_INACTIVE, 0);
             EXPECT_EQ(p->mScriptRunning, 0);
             EXPECT_GT(BitCount, 0) << "its faces burst";
         }},
        {"sounds", Script{C_SOUND_ON, 55, C_WAIT_FRAME, C_POSITIONAL_SOUND_ON, 56, 3, C_WAIT_FRAME, C_SOUND_OFF, C_END},
         3,
         [](CPlatform* p) {
             // Sound 56 is positional and is not expected among the ids recorded in these three
             // frames.
             EXPECT_EQ(gPlatformPlayed, std::vector<int>{55});
             EXPECT_EQ(p->mSoundHandle, 0);
             EXPECT_EQ(p->mSoundPeriod, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlatformPlayed.clear();
        // Effects and recorded sounds are cleared for each program, so the shatter and sound
        // checks see only their own.
        Bit_KillAll();
        // Only "shattering" starts with "sh", and it needs the pane's region to find its model. A
        // new case whose description starts that way would get the pane too.
        std::strcpy(Trig_ObjectPSXName, c.what[0] == 's' && c.what[1] == 'h' ? "pane" : "props");
        CPlatform* p = Make(c.script);
        ASSERT_NE(p, nullptr);
        Frames(p, c.frames);
        c.check(p);
        delete p;
        Trig_UnloadFile();
    }
}

TEST_F(Platforms, TurningPlatformsNeverDivideByADistanceOfNothing)
{
    // Motion type 1 at a speed below 0, sent to where it already is.
    CPlatform* p = Make(Script{V_ATTRIBUTE, 2, 1, V_ATTRIBUTE, 0, uint16_t(-1), C_PLATFORM_MOVE_TO_POINT}
                            << Long{5} << Long{0} << Long{0} << C_END,
                        {5, 0, 0});
    // The target is the platform's own position, so the distance left is 0 from the first step;
    // the move has to end there with the position unchanged.
    Frames(p, 2);
    EXPECT_EQ(p->mScriptFlags & PLATFORM_MOVING, 0u);
    EXPECT_EQ(p->mPos, CVector(5 * U, 0, 0));
}

TEST_F(Platforms, ABreakablePlatformFlashesWhileItHasHealthThenDiesAndShatters)
{
    std::strcpy(Trig_ObjectPSXName, "pane");
    // Setting attribute 1 to 1 is what makes the platform breakable. The command point added after
    // it is node 2 and links to node 1, the platform.
    CPlatform* p =
        Make(Script{V_ATTRIBUTE, 1, 1, V_HEALTH, 10} << V_MODEL << Long{kPlatformPane} << C_END, {}, [](auto& f) {
            f.addCommandPoint(0x4400, Script{12, 0xFFFF}, {1});
        });
    Frames(p, 1);
    EXPECT_EQ(p->Hit(0, ZeroVector, 4), 1);
    EXPECT_EQ(p->mHealth, 6);
    EXPECT_EQ(p->mFlashTimer, 4) << "white for 3 frames";
    EXPECT_EQ(p->mRGB & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(p->IsDead());
    EXPECT_EQ(p->mHitCount, 1);

    // The trigger command's explode mode hits it with its own health.
    Trig_SendPulseToNode(2);
    // The first hit left a health of 6, so a hit of that same amount brings it to exactly 0 and
    // kills it.
    EXPECT_TRUE(p->IsDead());
    EXPECT_EQ(p->mHealth, 0);
    EXPECT_NE(p->mFlags & ITEMFLAGS_INACTIVE, 0);
    EXPECT_GT(BitCount, 0) << "its glass burst";

    // Not breakable: hits are only counted.
    std::strcpy(Trig_ObjectPSXName, "props");
    // Attribute 1 is left alone here, so a hit of 50 against a health of 10 takes nothing off.
    CPlatform* solid = Make(Script{V_HEALTH, 10, C_END});
    Frames(solid, 1);
    solid->Hit(0, ZeroVector, 50);
    EXPECT_EQ(solid->mHealth, 10);
    EXPECT_FALSE(solid->IsDead());
    EXPECT_EQ(solid->mHitCount, 1);
}

TEST_F(Platforms, KickedPropsFlyUpByTypeAndSpeedAndSlowOnesTopple)
{
    // Speeds and the upward kick are in units a frame. For type 1 a speed of 50 is thrown up by
    // 64, while 30 and 10 get 32 and only 10 topples. Type 2 goes up by 80.
    struct Case {
        int type, speed;
        int up;
        bool topples;
        int sound;
    } cases[] = {
        {1, 50, 64, false, 104}, {1, 30, 32, false, 104}, {1, 10, 32, true, 104},
        {3, 50, 64, false, 60},  {3, 10, 32, true, 60},   {2, 30, 80, false, 106},
    };
    CPelko* s = Skater();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.speed));
        gPlatformPlayed.clear();
        CPlatform* p = Prop(c.type);
        // Angles other than 0 make the targets below tell a real change from a value that was
        // never set.
        p->mAngles = CSVector(100, 200, 300);
        Platform_Bounce(p, s, CVector(c.speed * U, 0, 0));
        EXPECT_NE(p->mScriptFlags & PLATFORM_KICKED, 0u);
        EXPECT_NE(p->mFlags & ITEMFLAGS_NONCOLLIDABLE, 0);
        EXPECT_EQ(p->mVel.vy, -c.up * U);
        // Type 2 leaves half as fast again as it was kicked, so 30 becomes 45; the others keep the
        // speed of the kick.
        EXPECT_EQ(p->mVel.vx, c.type == 2 ? c.speed * U * 3 / 2 : c.speed * U);
        // This has to stop the test, because calling front on an empty vector is undefined.
        ASSERT_FALSE(gPlatformPlayed.empty());
        EXPECT_EQ(gPlatformPlayed.front(), c.sound);
        // A toppling prop aims for 0 in x and z and a yaw within an eighth of a turn of its own. A
        // faster one aims a quarter turn, 1024, away in x.
        if (c.topples) {
            EXPECT_EQ(p->mTargetAngles.vx, 0);
            EXPECT_EQ(p->mTargetAngles.vz, 0);
            EXPECT_LE(std::abs(p->mTargetAngles.vy - 200), 512);
        } else {
            EXPECT_EQ(std::abs(p->mTargetAngles.vx - 100), 1024);
        }
        delete p;
        Trig_UnloadFile();
    }
}

TEST_F(Platforms, AKickedPropBouncesSettlesAfterNineteenBouncesAndDiesTenFramesLater)
{
    CPlatform* p = Prop(1);
    Platform_Bounce(p, Skater(), CVector(10 * U, 0, 4 * U));
    int frames = 0, settledAt = -1, bounceSounds = 0;
    for (; frames < 400 && !p->IsDead(); frames++) {
        const uint16_t stamp = QueryStamp;
        gPlatformPlayed.clear();
        GFrameCount++;
        p->AI();
        // The difference is cut to 16 bits so that it stays right when the stamp wraps: going from
        // 65534 to 1 still gives 3.
        EXPECT_LE(uint16_t(QueryStamp - stamp), 3u) << "at most three line tests a frame";
        for (int id : gPlatformPlayed)
            bounceSounds += id == 102 || id == 103;
        // The settle count starts at kPropSettleFrames, so this catches the frame in which the
        // prop comes to rest; the test on settledAt lets it be recorded once only.
        if (settledAt < 0 && p->mSettle == kPropSettleFrames) {
            settledAt = frames;
            EXPECT_EQ(p->mBounceCount, 19);
            EXPECT_EQ(p->mScriptFlags & PLATFORM_KICKED, 0u);
            EXPECT_EQ(p->mVel, CVector());
            EXPECT_EQ(p->mAngles.vx, p->mTargetAngles.vx);
            EXPECT_EQ(p->mAngles.vz, p->mTargetAngles.vz);
        }
    }
    ASSERT_GE(settledAt, 0);
    EXPECT_TRUE(p->IsDead());
    // The loop adds one more after the frame in which the prop dies, hence the -1. Settling in
    // frame 100 and dying in frame 110 leaves frames at 111, and 111 - 1 - 100 is 10.
    EXPECT_EQ(frames - 1 - settledAt, kPropSettleFrames);
    EXPECT_EQ(bounceSounds, 5) << "bounce sounds for the first five bounces only";
    // Upwards is negative, so the resting origin has to lie between the floor at 0 and one cone
    // height above it.
    EXPECT_GE(p->mPos.vy, -fixture::kConeHeight * U) << "resting on the floor";
    EXPECT_LE(p->mPos.vy, 0);
}

TEST_F(Platforms, TheSkatersMoveKicksATouchedPropOnceWhileItFlies)
{
    CPlatform* far = Prop(1, {300, 0, 0});
    CPlatform* near = Prop(3);
    // Both are then on the list; only the one the move touches is kicked.
    CPelko* s = Skater();
    // The move runs from x -60 to -30, 30 units above the floor. It stops short of the near prop's
    // centre at 0, so the touch depends on the prop's extents, and the far prop at 300 is well
    // clear.
    s->mOldPos = CVector(-60 * U, -30 * U, 0);
    s->mPos = CVector(-30 * U, -30 * U, 0);
    s->mVel = CVector(30 * U, 0, 0);
    gPlatformPlayed.clear();
    Platform_CheckBouncy(s);
    EXPECT_NE(near->mScriptFlags & PLATFORM_KICKED, 0u);
    EXPECT_EQ(far->mScriptFlags & PLATFORM_KICKED, 0u);
    EXPECT_NE(far->mFlags & ITEMFLAGS_NONCOLLIDABLE, 0) << "every kickable prop leaves the collision";
    // No AI step runs between the two checks, so only a second kick could change this velocity or
    // add a sound.
    const CVector flying = near->mVel;
    const size_t sounds = gPlatformPlayed.size();
    Platform_CheckBouncy(s);
    EXPECT_EQ(near->mVel, flying);
    EXPECT_EQ(gPlatformPlayed.size(), sounds);
}

} // namespace
