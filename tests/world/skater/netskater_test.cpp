#include "world/skater/netskater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dplay.h"
#include "pc/netgame.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

std::vector<uint32_t> gTouched;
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
    // as are physics states and modes of no skater.
    struct Case {
        uint16_t anim;
        int16_t frame;
        int32_t physics;
        uint8_t mode;
    };
    for (const Case c : {Case{1, 0, 0, 0}, Case{0, 3, 0, 0}, Case{0, -1, 0, 0}, Case{0, 0, 10, 0}, Case{0, 0, -1, 0},
                         Case{0, 0, 0, 5}}) {
        NetStateMsg bad = m;
        bad.anim = c.anim, bad.frame = c.frame, bad.physicsState = c.physics, bad.animMode = c.mode;
        bad.pos[0] = 999;
        EXPECT_EQ(NetSkater_ApplyState(bad, &why), -1);
        EXPECT_NE(why, nullptr);
        EXPECT_EQ(remote->mPos.vx, 100);
    }
}

TEST_F(NetSkater, ReceivedTriggersFireOnceForTheRemoteSkater)
{
    pair(true);
    gTouched.clear();
    Trig_SetTouchRecorderForTest([](TrigTouchCall call, uint32_t id) {
        if (call == TrigTouchCall::Touch) {
            gTouched.push_back(id);
            gTouchedFor = TriggerSkater;
        }
    });
    NETGAME_AddTrigger(0x31, &gNetGame.receivedTriggers);
    NETGAME_AddTrigger(0x32, &gNetGame.receivedTriggers);
    gNetGame.receivedTriggerCount = 2;
    NETGAME_UpdateRemoteSkater();
    Trig_SetTouchRecorderForTest(nullptr);
    EXPECT_EQ(gTouched, (std::vector<uint32_t>{0x31, 0x32}));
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
