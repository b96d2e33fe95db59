#include "pc/netgame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc/d3dtimer.h"
#include "pc/services.h"
#include "platform/window.h"
#include "runtime/sysexit.h"
#include "runtime/globals.h"
#include "support/exit_trap.h"
#include "support/logfile.h"
#include "support/netmessages.h"
#include "support/netpeer.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace {

using fixture::AsVector;

// The skater half stood in by a fixed local skater and a remote one that
// takes every state: what the network layer sends and takes is what is tested.
struct FakeSkaters {
    static inline int applied = 0;
    static inline NetStateMsg last;
    static bool fill(NetStateMsg* m)
    {
        m->timeLeft = 1234;
        m->flags = 0x21;
        m->pos[0] = 1, m->pos[1] = -2, m->pos[2] = 3;
        m->vel[2] = 70;
        m->matrix[0] = m->matrix[4] = m->matrix[8] = 4096;
        m->frame = 3;
        m->anim = 9;
        m->animMode = 1;
        m->physicsState = 1;
        m->animDir = -1;
        m->pingPongStart = 1, m->pingPongEnd = 5, m->pingPongFrame = 2;
        return true;
    }
    static int apply(const NetStateMsg& m, const char**)
    {
        ++applied;
        last = m;
        return 1;
    }
    static bool score(int32_t* s, int32_t* t)
    {
        *s = 4500;
        *t = 3;
        return true;
    }
    // The game about to be launched: a graffiti game.
    static void options(NetOptions* out)
    {
        *out = NetOptions{};
        out->game = 8;
        out->levelCount = 1;
    }
    static void install()
    {
        applied = 0;
        SPcServices pc;
        pc.fillState = fill;
        pc.applyState = apply;
        pc.localScore = score;
        pc.readOptions = options;
        Pc_InstallServices(pc);
    }
};

fixture::NetState expectedState()
{
    fixture::NetState s;
    s.timeLeft = 1234;
    s.flags = 0x21;
    s.pos[0] = 1, s.pos[1] = -2, s.pos[2] = 3;
    s.vel[2] = 70;
    s.frame = 3;
    s.anim = 9;
    s.animMode = 1;
    s.physics = 1;
    s.animDir = -1;
    s.pingPongStart = 1, s.pingPongEnd = 5, s.pingPongFrame = 2;
    return s;
}

uint32_t typeOf(const PeerMessage& m) { return m.bytes.size() >= 4 ? m.bytes[0] : 0xFFFFFFFF; }

// The game hosting from the command line (-NH) on loopback, a test peer joined.
class NetGameHosted : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FakeSkaters::install();
        NETGAME_ParseOptions("-NH");
        NETGAME_Init(nullptr);
        ASSERT_TRUE(gNetGame.inSession);
        ASSERT_TRUE(NETGAME_IsHost());
        ASSERT_TRUE(peer.JoinFirst(kNetGameApplication, "peer", pump, kHangMs));
        ASSERT_TRUE(WaitFor([] { return gNetGame.pinnedPeer != 0; }, pump, kHangMs));
    }

    // Every message the peer got in a short while.
    // (The game is not pumped meanwhile: its passes send messages of their own.)
    // A check that nothing came, or a clearing: a slow machine can only make
    // it miss a message that came late.
    std::vector<PeerMessage> drain() { return peer.Drain({}, 150); }
    // The peer's messages until `enough` holds of them, then any more that
    // come in a short while (which a slow machine can only miss, so a count
    // taken from them is never short).
    std::vector<PeerMessage> receive(const std::function<bool(const std::vector<PeerMessage>&)>& enough)
    {
        std::vector<PeerMessage> got;
        PeerMessage m;
        while (!enough(got) && peer.Next(&m, {}, kHangMs))
            got.push_back(m);
        for (const PeerMessage& more : drain())
            got.push_back(more);
        return got;
    }
    int count(const std::vector<PeerMessage>& ms, uint32_t type)
    {
        int n = 0;
        for (const PeerMessage& m : ms)
            n += typeOf(m) == type;
        return n;
    }
    void sendFromPeer(const fixture::Bytes& b, bool guaranteed = true)
    {
        ASSERT_TRUE(peer.Send(AsVector(b), guaranteed));
        ASSERT_TRUE(WaitFor([&] { return DPLAY_GetReceiveCount(DPLAY_Connection()) > 0; }, {}, kHangMs));
        NETGAME_Update();
    }

    TempDir dir;
    ResetScope reset;
    // Both sides wait on each other for as long as a hung run takes: only
    // the test that is about the time-out gives the game a short one.
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    NetEnvironment env{settings};
    std::function<void()> pump = [] { NETGAME_Update(); };
    TestPeer peer{settings};
};

TEST_F(NetGameHosted, EveryMessageTypeByteForByte)
{
    drain();
    Vblanks = 77;
    // The options carry the game chosen for the launch, not the last one played.
    GGame = 1;
    NETGAME_SendChat("hi");
    NETGAME_SendPause(1);
    NETGAME_SendScore();
    NETGAME_SendOptions();
    NETGAME_SendControl(2, 6);
    NETGAME_SendState();
    std::vector<fixture::Bytes> expected = {
        fixture::NetChat("hi"),
        fixture::NetPause(77, 1),
        fixture::NetScore(77, 4500, 3, EndCode),
        fixture::NetOptionsMessage(77, gNetGame.ownState, 0, 0, 0, 8),
        fixture::NetControl(2, 6),
        fixture::NetStateMessage(expectedState()),
    };
    EXPECT_EQ(expected[0].size(), 10u);
    // The state goes unordered beside the guaranteed ones: match by type.
    std::vector<PeerMessage> got = receive([&](const auto& ms) { return ms.size() >= expected.size(); });
    ASSERT_EQ(got.size(), expected.size());
    for (const fixture::Bytes& e : expected) {
        bool found = false;
        for (const PeerMessage& m : got)
            found |= m.bytes == AsVector(e);
        EXPECT_TRUE(found) << "type " << int(uint8_t(e[0]));
    }
}

TEST_F(NetGameHosted, TheHostsHandshakeWaitsForTheClientsOptions)
{
    std::atomic<bool> sent{false};
    std::thread client([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sent = true;
        peer.Send(AsVector(fixture::NetOptionsMessage(5, NETSTATE_SYNC, 0, 5, 0, 8)));
    });
    NETGAME_SyncOptions();
    const bool wasSent = sent;
    client.join();
    EXPECT_TRUE(wasSent);
    EXPECT_EQ(gNetGame.ownState, NETSTATE_SYNCED);
    EXPECT_EQ(gNetGame.peerOptions.skater2, 5);
    EXPECT_EQ(gNetGame.peerOptions.game, 8);
    const std::string log = TestLog();
    EXPECT_NE(log.find("NETGAME_SyncOptions()\n"), std::string::npos);
    EXPECT_NE(log.find("Recv Options: 0 5 0\n"), std::string::npos);
    EXPECT_NE(log.find("Options set: 0 0 L0 G"), std::string::npos) << log;
}

// A joiner that says nothing holds the host's handshake no longer than the
// time-out the joining side has (two seconds here, read when the handshake
// starts), and network play ends.
TEST_F(NetGameHosted, ASilentJoinerHoldsTheHostsHandshakeOnlyUntilTheTimeOut)
{
    plat::NetSettings shortWait = settings;
    shortWait.timeoutMs = 2000;
    NetEnvironment shortEnv{shortWait};
    const auto start = std::chrono::steady_clock::now();
    // The joiner's side keeps its connection alive, and says nothing.
    WhilePolling(peer.session, [] { NETGAME_SyncOptions(); });
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(gNetGame.inSession);
    // At least the time-out; and it was that one that ended the wait, not the
    // session's own (the fixture's), which is far longer than any slow pass.
    EXPECT_GE(waited, int64_t(shortWait.timeoutMs) - 50);
    EXPECT_LT(waited, int64_t(settings.timeoutMs));
    const std::string log = TestLog();
    EXPECT_NE(log.find("NETGAME_SyncOptions: no options from the joiner in time\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Options set:"), std::string::npos);
}

TEST_F(NetGameHosted, TheLevelStartWaitsFrozenForThePeer)
{
    gNetGame.ownState = NETSTATE_SYNCED;
    // The level start sets the vertical-blank count back below the time the
    // handshake left for the next state: states flow at once all the same.
    gNetGame.nextStateTime = 5000;
    Vblanks = 10;
    drain();
    NETGAME_StartLevel();
    EXPECT_EQ(gNetGame.ownState, NETSTATE_WAITING);
    gNetGame.passCounter = 0;
    for (int i = 0; i < 16; ++i)
        NETGAME_Update();
    EXPECT_EQ(GFrozen.load(), 1);
    std::vector<PeerMessage> got =
        receive([&](const auto& ms) { return count(ms, NETMSG_OPTIONS) >= 1 + 4 && count(ms, NETMSG_STATE) > 0; });
    // One from the start, one every 4th pass; state messages flow meanwhile.
    EXPECT_EQ(count(got, NETMSG_OPTIONS), 1 + 4);
    EXPECT_GT(count(got, NETMSG_STATE), 0);
    // The peer still waiting (its options say 3) changes nothing.
    sendFromPeer(fixture::NetOptionsMessage(9, NETSTATE_SYNCED, 0, 0, 0, 0));
    EXPECT_EQ(GFrozen.load(), 1);
    sendFromPeer(fixture::NetOptionsMessage(9, NETSTATE_WAITING, 0, 0, 0, 0));
    NETGAME_Update();
    EXPECT_EQ(GFrozen.load(), 0);
    EXPECT_EQ(gNetGame.ownState, NETSTATE_PLAYING);
}

TEST_F(NetGameHosted, TriggersGoOneAStateInTurnUntilAcknowledged)
{
    // States are sent by hand here, none by the passes.
    gNetGame.ownState = NETSTATE_SYNC;
    NETGAME_SetLocalTrigger(0x11);
    NETGAME_SetLocalTrigger(0x22);
    NETGAME_SetLocalTrigger(0x11); // already queued: nothing changes
    EXPECT_EQ(gNetGame.localTriggers.ids[2], 0u);
    drain();
    auto sentTriggers = [&](int n) {
        std::vector<uint32_t> ids;
        for (int i = 0; i < n; ++i) {
            NETGAME_SendState();
            PeerMessage m;
            EXPECT_TRUE(peer.Next(&m, pump, kHangMs));
            ids.push_back(m.bytes[76] | m.bytes[77] << 8);
        }
        return ids;
    };
    EXPECT_EQ(sentTriggers(3), (std::vector<uint32_t>{0x11, 0x22, 0x11}));
    fixture::NetState ack;
    ack.ack = 0x11;
    sendFromPeer(fixture::NetStateMessage(ack), false);
    EXPECT_EQ(sentTriggers(2), (std::vector<uint32_t>{0x22, 0x22}));
    // A trigger from the peer is queued to fire and to acknowledge once.
    fixture::NetState touched;
    touched.trigger = 0x77;
    sendFromPeer(fixture::NetStateMessage(touched), false);
    EXPECT_EQ(gNetGame.receivedTriggers.ids[0], 0x77u);
    EXPECT_EQ(gNetGame.receivedTriggerCount, 1);
    NETGAME_SendState();
    PeerMessage m;
    ASSERT_TRUE(peer.Next(&m, pump, kHangMs));
    EXPECT_EQ(m.bytes[80], 0x77);
    EXPECT_EQ(gNetGame.acknowledgements.ids[0], 0u);
    EXPECT_NE(TestLog().find("Rcv Trigger 77  Ack 0\n"), std::string::npos);
}

TEST_F(NetGameHosted, ControlRequestsOptionsAndCannotEndTheProgram)
{
    drain();
    sendFromPeer(fixture::NetControl(2, 6));
    EXPECT_EQ(count(receive([&](const auto& ms) { return count(ms, NETMSG_OPTIONS) >= 1; }), NETMSG_OPTIONS), 1);
    sendFromPeer(fixture::NetControl(6, 0));
    sendFromPeer(fixture::NetControl(3, 1));
    EXPECT_TRUE(drain().empty());
    EXPECT_NE(TestLog().find("control command 6 (end the program)"), std::string::npos);
    EXPECT_TRUE(gNetGame.inSession);
}

TEST_F(NetGameHosted, APeerThatLeavesIsLoggedAndEndsNetworkPlay)
{
    gNetGame.ownState = NETSTATE_WAITING;
    GFrozen = 1;
    peer.session.Close();
    ASSERT_TRUE(WaitFor([] { return TestLog().find("\"peer\" has left\r\n") != std::string::npos; }, pump, kHangMs));
    // The game goes on alone, no longer frozen for the peer.
    EXPECT_FALSE(gNetGame.inSession);
    EXPECT_EQ(GFrozen.load(), 0);
}

TEST(NetGame, TriggerListsHoldSixAndWrapTheirCursor)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    NetTriggerList list;
    for (uint32_t id = 1; id <= 7; ++id)
        NETGAME_AddTrigger(id, &list);
    EXPECT_EQ(list.ids[5], 6u);
    EXPECT_EQ(Occurrences(TestLog(), "ERROR:  at netgame.cpp line"), 0);
    EXPECT_EQ(Occurrences(TestLog(), "ERROR: Trigger list full! at netgame.cpp line"), 1);
    NETGAME_RemoveTrigger(&list, 1);
    NETGAME_RemoveTrigger(&list, 2);
    list.cursor = 5;
    EXPECT_EQ(NETGAME_NextTrigger(&list, false), 6u);
    EXPECT_EQ(list.cursor, 0u);
    EXPECT_EQ(NETGAME_NextTrigger(&list, true), 3u); // slots 0 and 1 are free
    EXPECT_EQ(list.ids[2], 0u);
    EXPECT_EQ(list.cursor, 3u);
    NetTriggerList empty;
    EXPECT_EQ(NETGAME_NextTrigger(&empty, true), 0u);
}

// Every message a peer may send is checked before use: each refused one is
// logged and changes nothing; the good one after it still applies.
TEST(NetGame, AMessageThatFailsItsChecksIsDroppedWithALogLine)
{
    struct Case {
        const char* what;
        fixture::Bytes bytes;
    };
    fixture::NetState fiveCars;
    fiveCars.cars.resize(5);
    fixture::NetState oneCar;
    oneCar.cars.resize(1);
    fixture::Bytes longState = fixture::NetStateMessage(oneCar);
    longState.resize(longState.size() + 3);
    fixture::NetState cut = oneCar;
    cut.carCount = 2;
    const std::vector<Case> cases = {
        {"short", "\x02\x00"},
        {"chat without end", fixture::Bytes("\0\0\0\0abc", 7)},
        {"state short", fixture::NetStateMessage({}).substr(0, 87)},
        {"state five cars", fixture::NetStateMessage(fiveCars)},
        {"state longer than its cars", longState},
        {"state shorter than its cars", fixture::NetStateMessage(cut)},
        {"pause short", fixture::NetPause(1, 1).substr(0, 11)},
        {"score long", fixture::NetScore(1, 2, 3, 4) + "x"},
        {"options short", fixture::NetOptionsMessage(1, 3, 0, 0, 0, 0).substr(0, 15)},
        {"options skater", fixture::NetOptionsMessage(1, 3, 14, 0, 0, 0)},
        {"options level", fixture::NetOptionsMessage(1, 3, 0, 0, 1, 0)}, // the default table has one level
        {"options game", fixture::NetOptionsMessage(1, 3, 0, 0, 0, 11)},
        {"options state", fixture::NetOptionsMessage(1, 9, 0, 0, 0, 0)},
        {"control short", fixture::NetControl(2, 6).substr(0, 10)},
        {"unknown type", fixture::Bytes("\x09\0\0\0\0\0\0\0", 8)},
        {"system short", fixture::NetSystem(3, 2, 2, "x").substr(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ResetScope reset;
        StartTestLog();
        FakeSkaters::install();
        gNetGame.inSession = true;
        gNetGame.chatOnly = false;
        const uint32_t sender = std::string(c.what) == "system short" ? 0 : 2;
        NETGAME_Dispatch(sender, reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()));
        EXPECT_EQ(Occurrences(TestLog(), "Net: refused "), 1) << TestLog();
        EXPECT_EQ(FakeSkaters::applied, 0);
        EXPECT_FALSE(gNetGame.peerOptionsArrived);
        // The next good message applies.
        const fixture::Bytes good = fixture::NetStateMessage(oneCar);
        NETGAME_Dispatch(2, reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size()));
        EXPECT_EQ(FakeSkaters::applied, 1);
    }
}

TEST(NetGame, GameMessagesComeOnlyFromThePinnedPeer)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    FakeSkaters::install();
    gNetGame.inSession = true;
    const fixture::Bytes join = fixture::NetSystem(3, 2, 2, "peer");
    NETGAME_Dispatch(0, reinterpret_cast<const uint8_t*>(join.data()), uint32_t(join.size()));
    EXPECT_EQ(gNetGame.pinnedPeer, 2u);
    const fixture::Bytes state = fixture::NetStateMessage({});
    NETGAME_Dispatch(3, reinterpret_cast<const uint8_t*>(state.data()), uint32_t(state.size()));
    EXPECT_EQ(FakeSkaters::applied, 0);
    NETGAME_Dispatch(2, reinterpret_cast<const uint8_t*>(state.data()), uint32_t(state.size()));
    EXPECT_EQ(FakeSkaters::applied, 1);
    EXPECT_NE(TestLog().find("\"peer\" has joined  2 Players\r\n"), std::string::npos);
}

TEST(NetGame, AJoiningMachineWaitsForTheHostsOptionsThenGivesUp)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    // The join has as long as a hung run takes; the handshake after it the
    // short time-out under test.
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    NetEnvironment env{settings};
    plat::NetSession host{settings};
    uint32_t hostId = 0;
    ASSERT_TRUE(host.Host(kNetGameApplication, "table", "host", 2, &hostId));
    NETGAME_ParseOptions("-NJ");
    gNetGame.skipDialog = true;
    NETGAME_Init(nullptr);
    ASSERT_TRUE(gNetGame.tcpipPrepared);
    ASSERT_TRUE(WaitFor(
        [] {
            NETGAME_EnumSessions();
            return NETGAME_GetSessionName(0) != nullptr;
        },
        [&] { host.Poll(); }, kHangMs));
    EXPECT_STREQ(NETGAME_GetSessionName(0), "table");
    bool joined = false;
    WhilePolling(host, [&] { joined = NETGAME_JoinSession(0, "me"); });
    ASSERT_TRUE(joined);
    EXPECT_EQ(gNetGame.hostTimeLeft, 216030);
    plat::NetSettings shortWait = settings;
    shortWait.timeoutMs = 600;
    NetEnvironment shortEnv{shortWait};
    // The host stays silent about its options.
    std::atomic<bool> stop{false};
    std::thread hostThread([&] {
        while (!stop) {
            host.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    NETGAME_SyncOptions();
    stop = true;
    hostThread.join();
    EXPECT_FALSE(gNetGame.inSession);
    EXPECT_NE(TestLog().find("NETGAME_SyncOptions: no options from the host in time\n"), std::string::npos);
    EXPECT_EQ(TestLog().find("Options set:"), std::string::npos);
}

// A host with nobody in its session waits past the time-out for its first
// joiner, whose time-out starts only when it is in; a quit ends the wait (and
// is left for the caller's loop), the window's close ends the program. The
// time-out is short to keep the wait short: two seconds, in which the joiner,
// once in, sends its options.
class NetGameHostAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FakeSkaters::install();
        NETGAME_ParseOptions("-NH");
        NETGAME_Init(nullptr);
        ASSERT_TRUE(gNetGame.inSession);
    }
    TempDir dir;
    ResetScope reset;
    plat::NetSettings settings = LoopbackNetSettings(2000);
    NetEnvironment env{settings};
};

TEST_F(NetGameHostAlone, WaitsPastTheTimeOutUntilSomeoneJoins)
{
    std::atomic<bool> joined{false}, synced{false};
    std::thread joiner([&] {
        // Past the host's time-out (a slow machine only sleeps longer).
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.timeoutMs + 1000));
        // The joiner's own time-out bounds only its join.
        plat::NetSettings own = settings;
        own.timeoutMs = kHangMs;
        TestPeer peer{own};
        // The host answers while its handshake polls.
        if (!peer.JoinFirst(kNetGameApplication, "late", {}, kHangMs))
            return;
        joined = true;
        peer.Send(AsVector(fixture::NetOptionsMessage(5, NETSTATE_SYNC, 0, 2, 0, 8)));
        // Here until the host has its options: a goodbye that the host reads
        // in the same poll as the options loses them.
        WaitFor([&] { return synced.load(); }, [&] { peer.session.Poll(); }, kHangMs);
    });
    NETGAME_SyncOptions();
    synced = true;
    joiner.join();
    EXPECT_TRUE(joined);
    EXPECT_TRUE(gNetGame.inSession);
    EXPECT_EQ(gNetGame.ownState, NETSTATE_SYNCED);
    EXPECT_EQ(gNetGame.peerOptions.skater2, 2);
    EXPECT_EQ(TestLog().find("in time"), std::string::npos) << TestLog();
}

TEST_F(NetGameHostAlone, AQuitEndsTheWait)
{
    plat::PostQuitMessage(3);
    NETGAME_SyncOptions();
    EXPECT_FALSE(gNetGame.inSession);
    EXPECT_NE(TestLog().find("NETGAME_SyncOptions: quit while waiting for the peer\n"), std::string::npos);
    // The quit is there again for the caller's own loop.
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ(m.kind, plat::MessageKind::Quit);
    EXPECT_EQ(m.param, 3);
}

TEST_F(NetGameHostAlone, TheWindowsCloseEndsTheProgram)
{
    plat::PostMessage({plat::MessageKind::Close, 0});
    EXPECT_EQ(ExitCodeOf([] { NETGAME_SyncOptions(); }), 0);
    EXPECT_FALSE(gNetGame.inSession);
}

TEST(NetGame, ShutdownLetsAFrozenGameGoOn)
{
    TempDir dir;
    ResetScope reset;
    gNetGame.inSession = true;
    gNetGame.ownState = NETSTATE_WAITING;
    GFrozen = 1;
    NETGAME_Shutdown();
    EXPECT_EQ(GFrozen.load(), 0);
    EXPECT_FALSE(gNetGame.inSession);
    EXPECT_FALSE(gNetGame.enabled);
}

} // namespace
