// The network layer reaches the game through the services the game installs.
#include <gtest/gtest.h>

#include <string>

#include "game/front/frontend2.h"
#include "game/init.h"
#include "game/player.h"
#include "pc/dplay.h"
#include "pc/netgame.h"
#include "pc/services.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/skater/netskater.h"
#include "world/skater/pelko.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/netmessages.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class NetGameHooks : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        Init_InstallServices();
    }
    void TearDown() override
    {
        GSkater[0] = GSkater[1] = nullptr;
        while (MechList)
            delete MechList;
    }
};

TEST_F(NetGameHooks, OptionsReachThePlayerSelection)
{
    Player_SetSkater(2, 0);
    Player_SetSkater(4, 1);
    FrontEnd2_Level = 1;
    // The game chosen in the front end, not the last one played.
    FrontEnd2_GameType = GAME_GRAFFITI;
    GGame = GAME_CAREER;
    NetOptions own;
    PcServices().readOptions(&own);
    EXPECT_EQ(own.skater1, 2);
    EXPECT_EQ(own.skater2, 4);
    EXPECT_EQ(own.level, 1);
    EXPECT_EQ(own.game, GAME_GRAFFITI);
    EXPECT_GT(own.levelCount, 1);
    // The host takes the joiner's skater as player 2's; a joiner the host's
    // skater for player 1, its level and its game.
    PcServices().applyOptions({7, 9, 0, 8}, true);
    EXPECT_EQ(Get_Selected_Skater(0), 2);
    EXPECT_EQ(Get_Selected_Skater(1), 9);
    EXPECT_EQ(FrontEnd2_GameType, GAME_GRAFFITI);
    PcServices().applyOptions({7, 11, 0, GAME_TAG}, false);
    EXPECT_EQ(Get_Selected_Skater(0), 7);
    EXPECT_EQ(Get_Selected_Skater(1), 9);
    EXPECT_EQ(FrontEnd2_Level, 0);
    EXPECT_EQ(FrontEnd2_GameType, GAME_TAG);
}

TEST_F(NetGameHooks, AStateMessageMovesTheRemoteSkater)
{
    gNetGame.inSession = true;
    DPLAY_Connection()->host = 1;
    for (int i = 0; i < 2; ++i) {
        GSkater[i] = new CPelko;
        GSkater[i]->mPadNumber = i;
        NETGAME_SetupPlayer(GSkater[i]);
    }
    fixture::NetState s;
    s.pos[0] = 4096 * 10;
    s.pos[2] = -4096 * 3;
    s.physics = 1;
    const fixture::Bytes bytes = fixture::NetStateMessage(s);
    NETGAME_Dispatch(2, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    EXPECT_EQ(GSkater[1]->mPos.vx, 4096 * 10);
    EXPECT_EQ(GSkater[1]->mPos.vz, -4096 * 3);
    EXPECT_EQ(GSkater[1]->mPhysicsState, PHYSICS_IN_AIR);
    EXPECT_EQ(GSkater[0]->mPos.vx, 0);
    EXPECT_TRUE(gNetGame.stateReceived);
    // The local skater fills the state the host sends.
    GSkater[0]->mPos = CVector(1, 2, 3);
    NetStateMsg out;
    ASSERT_TRUE(PcServices().fillState(&out));
    EXPECT_EQ(out.pos[2], 3);
}

} // namespace
