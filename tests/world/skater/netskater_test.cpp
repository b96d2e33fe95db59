#include "world/skater/netskater.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pc/dplay.h"
#include "pc/netgame.h"
#include "pc/services.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/spool.h"
#include "world/skater/pelko.h"
#include "support/animtable.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/netmessages.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

std::vector<uint32_t> gNetTouched;
CPelko* gTouchedFor = nullptr;

class NetSkater : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override { StartTestLog(); }
    void TearDown() override
    {
        while (MechList)
            delete MechList;
    }
    // A network game in session with two skaters set up in creation order.
    void pair(bool host, bool quiet = false)
    {
        gNetGame.inSession = true;
        gNetGame.quiet = quiet;
        DPLAY_Connection()->host = host ? 1 : 0;
        for (int i = 0; i < 2; ++i) {
            skaters[i] = new CPelko;
            skaters[i]->mPadNumber = i;
            GSkater[i] = skaters[i];
            NETGAME_SetupPlayer(skaters[i]);
        }
    }
    CPelko* skaters[2] = {};
};

TEST_F(NetSkater, TheHostPlaysPlayerOneTheClientPlayerTwo)
{
    struct Case {
        bool host, quiet;
        int local, view;
    };
    for (const Case c :
         {Case{true, false, 0, 0}, Case{false, false, 1, 1}, Case{false, true, 1, 0}, Case{true, true, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.host << c.quiet);
        pair(c.host, c.quiet);
        EXPECT_EQ(NetSkater_Local(), skaters[c.local]);
        EXPECT_EQ(NetSkater_Remote(), skaters[1 - c.local]);
        EXPECT_EQ(NetLocalPlayer, c.local);
        EXPECT_EQ(gNetGame.viewIndex, c.view);
        EXPECT_TRUE(NETGAME_IsRemoteSkater(skaters[1 - c.local]));
        EXPECT_FALSE(NETGAME_IsRemoteSkater(skaters[c.local]));
        delete skaters[0];
        delete skaters[1];
        GSkater[0] = GSkater[1] = nullptr;
        // A deleted skater is no longer paired.
        EXPECT_EQ(NetSkater_Local(), nullptr);
        EXPECT_EQ(NetSkater_Remote(), nullptr);
    }
    EXPECT_NE(TestLog().find("  1 \n"), std::string::npos);
}

TEST_F(NetSkater, WithoutAStateTheRemoteSkaterRollsOnOnlyOnTheGround)
{
    pair(true);
    CPelko* remote = skaters[1];
    TimeScale = 128;
    struct Case {
        EPhysicsState state;
        bool stateArrived;
        CVector after;
    };
    for (const Case c : {Case{PHYSICS_ON_GROUND, false, CVector(1256, 2000, 2872)},
                         Case{PHYSICS_IN_AIR, false, CVector(1000, 2000, 3000)},
                         Case{PHYSICS_ON_RAIL, false, CVector(1000, 2000, 3000)},
                         Case{PHYSICS_ON_GROUND, true, CVector(1000, 2000, 3000)}}) {
        remote->mPos = CVector(1000, 2000, 3000);
        remote->mVel = CVector(512, 0, -256);
        remote->mPhysicsState = c.state;
        gNetGame.receivedEventFlags = c.stateArrived ? 0u : uint32_t(NETEVENT_NOSTATE);
        NETGAME_UpdateRemoteSkater();
        EXPECT_EQ(remote->mPos.vx, c.after.vx);
        EXPECT_EQ(remote->mPos.vz, c.after.vz);
    }
}

TEST_F(NetSkater, AStateMovesTheRemoteSkaterWithinWhatItHas)
{
    pair(false);
    CPelko* remote = skaters[0];
    remote->mPos = CVector(5, 6, 7);
    NetStateMsg m;
    m.flags = ITEMFLAGS_ISSUPER;
    m.pos[0] = 100, m.pos[1] = 200, m.pos[2] = 300;
    m.vel[0] = 9;
    m.physicsState = PHYSICS_IN_AIR;
    m.matrix[0] = 4096;
    m.events = NETEVENT_BLOOD1;
    const char* why = nullptr;
    ASSERT_EQ(NetSkater_ApplyState(m, &why), 1);
    EXPECT_EQ(remote->mOldPos.vx, 5);
    EXPECT_EQ(remote->mPos.vz, 300);
    EXPECT_EQ(remote->mVel.vx, 9);
    EXPECT_EQ(remote->mMatrix.m[0][0], 4096);
    EXPECT_EQ(remote->mPhysicsState, PHYSICS_IN_AIR);
    // A model-less skater has no animations: any other than 0 is refused,
    // as are physics states and modes of no skater, and a skater that is no
    // hierarchical object.
    struct Case {
        uint16_t anim;
        int16_t frame;
        int32_t physics;
        uint8_t mode;
        uint16_t flags = ITEMFLAGS_ISSUPER;
    };
    for (const Case c : {Case{1, 0, 0, 0}, Case{0, 3, 0, 0}, Case{0, -1, 0, 0}, Case{0, 0, 10, 0}, Case{0, 0, -1, 0},
                         Case{0, 0, 0, 5}, Case{0, 0, 0, 0, 0}}) {
        NetStateMsg bad = m;
        bad.anim = c.anim, bad.frame = c.frame, bad.physicsState = c.physics, bad.animMode = c.mode;
        bad.flags = c.flags;
        bad.pos[0] = 999;
        EXPECT_EQ(NetSkater_ApplyState(bad, &why), -1);
        EXPECT_NE(why, nullptr);
        EXPECT_EQ(remote->mPos.vx, 100);
    }
}

// A skater with a model: each animation's last frame is the last a peer may
// name, the one past it is refused, as is an animation past the last. In
// ping-pong mode the frame comes from the range, so both its ends are held to
// the same frames, and a range of one frame is none; outside it a range left from an earlier animation is
// neither checked nor taken.
TEST_F(NetSkater, AFrameOnePastItsAnimationIsRefused)
{
    pair(true);
    CPelko* remote = skaters[1];
    const AnimTableScope anims({5, 3});
    remote->mRegion = AnimTableScope::kRegion;
    struct Case {
        uint16_t anim;
        int16_t frame;
        uint8_t mode;
        int16_t start, end;
        int result;
    };
    const Case cases[] = {
        {0, 4, 0, 0, 0, 1},
        {0, 5, 0, 0, 0, -1},
        {1, 2, 0, 0, 0, 1},
        {1, 3, 0, 0, 0, -1},
        {2, 0, 0, 0, 0, -1},
        {0, 1, ANIM_PINGPONG, 1, 4, 1},
        {0, 4, ANIM_PINGPONG, 4, 0, 1},
        {0, 0, ANIM_PINGPONG, 0, 5, -1},
        {0, 0, ANIM_PINGPONG, 5, 0, -1},
        {0, 0, ANIM_PINGPONG, -1, 2, -1},
        {0, 2, ANIM_PINGPONG, 2, -1, -1},
        {1, 2, ANIM_PINGPONG, 2, 3, -1},
        {1, 0, ANIM_PINGPONG, 0, INT16_MAX, -1},
        {1, 0, ANIM_PINGPONG, INT16_MIN, 0, -1},
        {0, 3, ANIM_PINGPONG, 3, 3, -1},
        {1, 1, ANIM_RUNSTOP, 30, INT16_MIN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "animation " << c.anim << " frame " << c.frame << " mode " << int(c.mode)
                                        << " range " << c.start << " to " << c.end);
        remote->mPingPongStart = 1;
        remote->mPingPongEnd = 2;
        remote->mPingPongFrame = 3;
        NetStateMsg m;
        m.flags = ITEMFLAGS_ISSUPER;
        m.anim = c.anim;
        m.frame = c.frame;
        m.animMode = c.mode;
        m.pingPongStart = c.start;
        m.pingPongEnd = c.end;
        m.pingPongFrame = 77;
        const char* why = nullptr;
        EXPECT_EQ(NetSkater_ApplyState(m, &why), c.result);
        const bool takesRange = c.result == 1 && c.mode == ANIM_PINGPONG;
        EXPECT_EQ(remote->mPingPongStart, takesRange ? c.start : 1);
        EXPECT_EQ(remote->mPingPongEnd, takesRange ? c.end : 2);
        EXPECT_EQ(remote->mPingPongFrame, takesRange ? 77 : 3);
        if (c.result == 1) {
            EXPECT_EQ(remote->mFrame, c.frame);
            EXPECT_EQ(remote->mAnimMode, c.mode);
        } else {
            EXPECT_NE(why, nullptr);
        }
    }
}

// A peer's skater rocking in a manual: the mirror takes the range and swings
// over it on the game's clock, every frame one its animation has, both ends
// reached. The clock stamp is a 16-bit cut of the peer's clock: any is one.
TEST_F(NetSkater, APingPongStatePlaysWithinItsAnimation)
{
    pair(true);
    CPelko* remote = skaters[1];
    const AnimTableScope anims({5, 27});
    remote->mRegion = AnimTableScope::kRegion;
    remote->SetAnimSpeed(0x10000);
    for (const int16_t stamp : {int16_t(0), int16_t(-25536), int16_t(INT16_MAX)}) {
        SCOPED_TRACE(stamp);
        NetStateMsg m;
        m.flags = ITEMFLAGS_ISSUPER;
        m.anim = 1;
        m.frame = 26;
        m.animMode = ANIM_PINGPONG;
        m.animDir = -1;
        m.pingPongStart = 26;
        m.pingPongEnd = 19;
        m.pingPongFrame = stamp;
        const char* why = nullptr;
        ASSERT_EQ(NetSkater_ApplyState(m, &why), 1) << why;
        std::set<int> shown;
        for (GClock = 40000; GClock < 40200; ++GClock) {
            remote->UpdateFrame();
            ASSERT_GE(remote->mFrame, 19) << GClock;
            ASSERT_LE(remote->mFrame, 26) << GClock;
            shown.insert(remote->mFrame);
        }
        EXPECT_EQ(shown.size(), 8u);
    }
}

// Positions and speeds come from the peer: what no level holds and no skater
// reaches is refused like a bad animation, and leaves the skater where it was.
TEST_F(NetSkater, AStateFromBeyondEveryLevelIsRefused)
{
    pair(true);
    CPelko* remote = skaters[1];
    constexpr int32_t P = kNetMaxCoordinate, V = kNetMaxSpeed;
    struct Case {
        int32_t pos[3], vel[3];
        int result;
    };
    const Case cases[] = {
        {{P, -P, P}, {V, -V, 0}, 1}, // the very edges
        {{0, INT32_MIN, 0}, {}, -1}, // the height the soak sent
        {{P + 1, 0, 0}, {}, -1},         {{0, 0, -P - 1}, {}, -1}, {{0, 0, 0}, {INT32_MAX, 0, 0}, -1},
        {{0, 0, 0}, {0, -V - 1, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos[0] << " " << c.pos[1] << " " << c.pos[2] << " speed " << c.vel[0]
                                        << " " << c.vel[1] << " " << c.vel[2]);
        remote->mPos = CVector(1, 2, 3);
        remote->mVel = CVector(4, 5, 6);
        NetStateMsg m;
        m.flags = ITEMFLAGS_ISSUPER;
        for (int i = 0; i < 3; ++i)
            m.pos[i] = c.pos[i], m.vel[i] = c.vel[i];
        const char* why = nullptr;
        EXPECT_EQ(NetSkater_ApplyState(m, &why), c.result);
        const CVector pos = c.result == 1 ? CVector(c.pos[0], c.pos[1], c.pos[2]) : CVector(1, 2, 3);
        EXPECT_EQ(remote->mPos.vx, pos.vx);
        EXPECT_EQ(remote->mPos.vy, pos.vy);
        EXPECT_EQ(remote->mPos.vz, pos.vz);
        if (c.result == -1) {
            ASSERT_NE(why, nullptr);
            EXPECT_EQ(remote->mVel.vx, 4);
        }
    }
}

// Without states the remote skater rolls on at its last speed, at the
// longest frame scale, but never past what a level holds.
TEST_F(NetSkater, TheRemoteSkaterRollsNoFurtherThanALevelReaches)
{
    pair(true);
    CPelko* remote = skaters[1];
    TimeScale = 640; // the longest frame the timing allows
    remote->mPhysicsState = PHYSICS_ON_GROUND;
    for (const int32_t dir : {1, -1}) {
        remote->mPos = CVector(0, 0, 0);
        remote->mVel = CVector(dir * kNetMaxSpeed, -dir * kNetMaxSpeed, dir * kNetMaxSpeed);
        int32_t last = 0;
        for (int pass = 0; pass < 200; ++pass) {
            gNetGame.receivedEventFlags = NETEVENT_NOSTATE;
            NETGAME_UpdateRemoteSkater();
            for (int32_t c : {remote->mPos.vx, remote->mPos.vy, remote->mPos.vz}) {
                ASSERT_GE(c, -kNetMaxCoordinate) << pass;
                ASSERT_LE(c, kNetMaxCoordinate) << pass;
            }
            last = remote->mPos.vx;
        }
        // It went as far as it could, and stopped short of the edge.
        EXPECT_GT(int64_t(last) * dir, int64_t(kNetMaxCoordinate) - int64_t(kNetMaxSpeed) * 640 / 256);
    }
}

// One axis leaving what a level holds stops the whole roll, whichever axis it
// is and whatever the others do; a roll inside moves all three.
TEST_F(NetSkater, OneAxisOutOfBoundsStopsTheWholeRoll)
{
    pair(true);
    CPelko* remote = skaters[1];
    TimeScale = 256;
    remote->mPhysicsState = PHYSICS_ON_GROUND;
    constexpr int32_t P = kNetMaxCoordinate, V = 4096;
    struct Case {
        const char* what;
        int32_t pos[3], vel[3];
        bool rolls;
    };
    const Case cases[] = {
        {"all inside", {P - V, -P + V, 0}, {V, -V, V}, true},      {"x past the top", {P - 10, 0, 0}, {V, V, V}, false},
        {"x past the bottom", {-P + 10, 0, 0}, {-V, V, V}, false}, {"y past the top", {0, P - 10, 0}, {V, V, V}, false},
        {"y past the bottom", {0, -P + 10, 0}, {V, -V, V}, false}, {"z past the top", {0, 0, P - 10}, {V, V, V}, false},
        {"z past the bottom", {0, 0, -P + 10}, {V, V, -V}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CVector from(c.pos[0], c.pos[1], c.pos[2]);
        remote->mPos = from;
        remote->mVel = CVector(c.vel[0], c.vel[1], c.vel[2]);
        gNetGame.receivedEventFlags = NETEVENT_NOSTATE;
        NETGAME_UpdateRemoteSkater();
        const CVector to = c.rolls ? from + remote->mVel : from;
        EXPECT_EQ(remote->mPos.vx, to.vx);
        EXPECT_EQ(remote->mPos.vy, to.vy);
        EXPECT_EQ(remote->mPos.vz, to.vz);
    }
}

// A state message from the peer, delivered as the network layer takes it,
// sets the joiner's clock to the host's; the host keeps its own clock.
TEST_F(NetSkater, AStateSetsTheJoinersClockNeverTheHosts)
{
    SPcServices pc;
    pc.applyState = NetSkater_ApplyState;
    Pc_InstallServices(pc);
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "joiner");
        pair(host);
        GClock = 100;
        skaters[0]->mEndTime = 3730; // 3630 vertical blanks left on player 1's timer
        gNetGame.peerState = NETSTATE_PLAYING;
        fixture::NetState state;
        state.timeLeft = 777;
        const fixture::Bytes bytes = fixture::NetStateMessage(state);
        NETGAME_Dispatch(2, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        EXPECT_TRUE(gNetGame.stateReceived);
        EXPECT_EQ(NETGAME_GetLevelTime(), host ? 3630 : 777);
        // Nor does the host keep the joiner's time as the host's.
        EXPECT_EQ(gNetGame.hostTimeLeft, host ? 0 : 777);
        delete skaters[0];
        delete skaters[1];
        GSkater[0] = GSkater[1] = nullptr;
    }
}

TEST_F(NetSkater, ReceivedTriggersFireOnceForTheRemoteSkater)
{
    pair(true);
    gNetTouched.clear();
    Trig_SetTouchRecorderForTest([](TrigTouchCall call, uint32_t id) {
        if (call == TrigTouchCall::Touch) {
            gNetTouched.push_back(id);
            gTouchedFor = TriggerSkater;
        }
    });
    NETGAME_AddTrigger(0x31, &gNetGame.receivedTriggers);
    NETGAME_AddTrigger(0x32, &gNetGame.receivedTriggers);
    gNetGame.receivedTriggerCount = 2;
    NETGAME_UpdateRemoteSkater();
    Trig_SetTouchRecorderForTest(nullptr);
    EXPECT_EQ(gNetTouched, (std::vector<uint32_t>{0x31, 0x32}));
    EXPECT_EQ(gTouchedFor, skaters[1]);
    EXPECT_EQ(TriggerSkater, nullptr);
    EXPECT_EQ(gNetGame.receivedTriggerCount, 0);
    EXPECT_EQ(gNetGame.receivedTriggers.ids[0], 0u);
    EXPECT_NE(TestLog().find("Do Triggers: "), std::string::npos);
}

TEST_F(NetSkater, OnlyTheLocalSkatersEventsAreReported)
{
    pair(true);
    NETGAME_ReportSparks(skaters[0]);
    NETGAME_ReportBlood(skaters[0], 1);
    NETGAME_ReportBlood(skaters[0], 2);
    NETGAME_ReportObjectHit(skaters[1]);
    EXPECT_EQ(gNetGame.eventFlags, NETEVENT_SPARKS | NETEVENT_BLOOD1);
    // A client's clock is the host's once the host plays.
    DPLAY_Connection()->host = 0;
    gNetGame.hostTimeLeft = 500;
    gNetGame.peerState = NETSTATE_WAITING;
    EXPECT_EQ(NETGAME_GetLevelTime(), 500);
    int32_t score = 0, tags = 0;
    skaters[0]->mPanel.mScore = 700;
    skaters[0]->mGraffiti = 4;
    ASSERT_TRUE(NetSkater_LocalScore(&score, &tags));
    EXPECT_EQ(score, 700);
    NetSkater_ApplyScore(900, 2);
    EXPECT_EQ(skaters[1]->mPanel.mScore, 900u);
    EXPECT_EQ(skaters[1]->mGraffiti, 2);
}

} // namespace
