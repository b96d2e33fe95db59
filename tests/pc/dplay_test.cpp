/*
 * Drives the DPLAY calls over loopback and checks their return codes, the connection's fields and
 * the log text. The fixture hosts through a DPlayConnection and a TestPeer built from the same
 * settings joins it: what the peer sends comes out of DPLAY_Receive, and what DPLAY_Send sends
 * comes out of the peer's Next. Both sides run in one test, so a wait on the peer also calls the
 * hosting side through the pump. The plain tests set up their own connection to cover failures and
 * session listing.
 */
#include "pc/dplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logfile.h"
#include "support/netpeer.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace {

const GUID kApp = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// The game's connection hosting on loopback, a test peer joined to it, and
// the peer's join notice taken.
class DPlayHosted : public ::testing::Test {
protected:
    // The order matters: the object is created, then connected, then hosting, and only then can
    // the peer find a session to join. The join notice, from sender 0, is taken here because
    // otherwise a test's first receive() would return it instead of the peer's message.
    void SetUp() override
    {
        StartTestLog();
        conn = DPLAY_Init();
        ASSERT_EQ(DPLAY_Create(conn), DP_OK);
        ASSERT_TRUE(DPLAY_ConnectTCPIP(conn, ""));
        ASSERT_EQ(DPLAY_HostSession(conn, "table", "me", kApp), DP_OK);
        ASSERT_TRUE(peer.JoinFirst(kApp, "peer", pump, kHangMs));
        const DPlayMessage* joined = receive();
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->sender, 0u);
        EXPECT_EQ(joined->type, DPSYS_CREATEPLAYERORGROUP);
    }

    // Polls the receive count until a message is waiting, then takes it. Gives null after kHangMs,
    // so callers assert on the result before reading it.
    const DPlayMessage* receive()
    {
        if (!WaitFor([&] { return DPLAY_GetReceiveCount(conn) > 0; }, {}, kHangMs))
            return nullptr;
        return DPLAY_Receive(conn);
    }

    TempDir dir;
    ResetScope reset;
    // No side's silence is under test: the time-out only bounds a hung join.
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    // Members are built in this order and destroyed in reverse: the settings exist before the
    // environment and the peer that take them, and the peer goes before the environment.
    NetEnvironment env{settings};
    DPlayConnection* conn = nullptr;
    // Reads conn when called, not when built, so it can be made here while conn is still null.
    std::function<void()> pump = [this] { DPLAY_GetReceiveCount(conn); };
    TestPeer peer{settings};
};

TEST_F(DPlayHosted, TheReceiveBufferGrowsBy64BytesARound)
{
    struct Case {
        uint32_t size, bufferAfter;
    };
    // 4096 fits the first call; 4097 takes one more (4160); 5000 fifteen (5056).
    for (const Case c : {Case{4096, 4096}, Case{4097, 4160}, Case{5000, 5056}}) {
        SCOPED_TRACE(c.size);
        // Growth stays with the connection, so each case goes back to the starting size. For 5000
        // bytes 904 are lacking, and 904 / 64 is just over 14, hence 15 rounds: 4096 + 960 = 5056.
        conn->buffer.assign(kDPlayBufferSize, 0);
        conn->bufferSize = kDPlayBufferSize;
        std::vector<uint8_t> bytes(c.size, 0xAB);
        // The first four bytes are the message type, low byte first: 5, 0, 0, 0 reads as 5. Left
        // at the 0xAB fill, the upper three would change it.
        bytes[0] = 5;
        bytes[1] = bytes[2] = bytes[3] = 0;
        ASSERT_TRUE(peer.Send(bytes));
        const DPlayMessage* m = receive();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->size, c.size);
        EXPECT_EQ(m->type, 5u);
        EXPECT_EQ(m->sender, peer.session.LocalPlayer());
        EXPECT_EQ(m->receiver, conn->player);
        // The last byte shows that the tail arrived too, not just the right size.
        EXPECT_EQ(m->data[c.size - 1], 0xAB);
        EXPECT_EQ(conn->bufferSize, c.bufferAfter);
        EXPECT_EQ(conn->buffer.size(), c.bufferAfter);
    }
}

// The largest message the session carries is the receive buffer's cap:
// received whole, the buffer grown to exactly that.
TEST_F(DPlayHosted, AMessageOfExactlyTheCapIsReceivedWhole)
{
    std::vector<uint8_t> bytes(kDPlayBufferCap, 0xCD);
    bytes[0] = 5;
    bytes[1] = bytes[2] = bytes[3] = 0;
    ASSERT_TRUE(peer.Send(bytes));
    const DPlayMessage* m = receive();
    ASSERT_NE(m, nullptr) << TestLog();
    EXPECT_EQ(m->size, kDPlayBufferCap);
    EXPECT_EQ(m->data[kDPlayBufferCap - 1], 0xCD);
    EXPECT_EQ(conn->bufferSize, kDPlayBufferCap);
    // The log must not speak of a dropped message: the cap itself is still within the limit.
    EXPECT_EQ(TestLog().find("dropped"), std::string::npos);
}

TEST_F(DPlayHosted, SendsGoToThePeerWithTheirFlags)
{
    const uint8_t data[8] = {7, 0, 0, 0, 1, 2, 3, 4};
    struct Case {
        int flags;
        uint32_t passed;
    };
    // The second value is what DPLAY_LastSendFlags must report after the send. Delivery is the
    // same for both: the peer gets all 8 bytes, from the connection's own player.
    for (const Case c : {Case{int(DPSEND_ASYNC), 0x600}, Case{int(DPSEND_GUARANTEED), 1}}) {
        ASSERT_EQ(DPLAY_Send(conn, data, sizeof data, 0, c.flags), DP_OK);
        EXPECT_EQ(DPLAY_LastSendFlags(), c.passed);
        PeerMessage m;
        ASSERT_TRUE(peer.Next(&m, pump, kHangMs));
        EXPECT_EQ(m.from, conn->player);
        EXPECT_EQ(m.bytes, std::vector<uint8_t>(data, data + sizeof data));
    }
    // Nothing comes back to the sender itself.
    EXPECT_EQ(DPLAY_GetReceiveCount(conn), 0);
    DPNAME* name = nullptr;
    // The name is the one the peer gave when it joined in SetUp, looked up by its player id.
    ASSERT_EQ(DPLAY_GetPlayerName(conn, peer.session.LocalPlayer(), &name), DP_OK);
    EXPECT_STREQ(name->lpszShortNameA, "peer");
}

TEST(DPlay, HostingWithoutAnObjectIsUninitialisedAndQuiet)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    // DPLAY_Create is left out on purpose: the connection has its defaults but no object, so the
    // calls below fail and write nothing to the log.
    DPlayConnection* conn = DPLAY_Init();
    EXPECT_EQ(conn->bufferSize, 4096u);
    EXPECT_EQ(conn->maxPlayers, 4u);
    EXPECT_EQ(conn->sessionFlags, 0xE000u);
    EXPECT_EQ(DPLAY_HostSession(conn, "s", "p", kApp), DPERR_UNINITIALIZED);
    EXPECT_EQ(DPLAY_JoinSession(conn, kApp, "p"), DPERR_UNINITIALIZED);
    EXPECT_FALSE(DPLAY_EnumSessions(conn, kApp));
    EXPECT_EQ(TestLog(), "");
}

TEST(DPlay, JoiningAMissingSessionLogsTheError)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    DPlayConnection* conn = DPLAY_Init();
    ASSERT_EQ(DPLAY_Create(conn), DP_OK);
    // No listing was made, so index 3 names no session. E_FAIL is 80004005 in hex, the number in
    // the log; the source line after it is left out of the match, so edits to dplay.cpp don't
    // break the test.
    EXPECT_EQ(DPLAY_JoinSessionByIndex(conn, 3, "p"), E_FAIL);
    EXPECT_NE(TestLog().find("DPlay Error! #80004005   line:"), std::string::npos) << TestLog();
    EXPECT_NE(TestLog().find(" dplay.cpp\n"), std::string::npos);
}

// A port another program holds: hosting fails, and the log says which port.
TEST(DPlay, HostingOnAPortInUseFailsAndLogsWhichPort)
{
    // Held outside the loop, so the same port stays taken for both cases while the folder, state
    // and log start afresh in each.
    HeldUdpPort held;
    ASSERT_NE(held.port(), 0);
    for (const bool gamePort : {true, false}) {
        SCOPED_TRACE(gamePort ? "game port" : "session list port");
        TempDir dir;
        ResetScope reset;
        StartTestLog();
        plat::NetSettings settings = LoopbackNetSettings(kHangMs);
        (gamePort ? settings.gamePort : settings.discoveryPort) = held.port();
        // Built only after the held port is put into one of the two settings; the other port keeps
        // its loopback value, so the log line can name only the one in use.
        NetEnvironment env{settings};
        DPlayConnection* conn = DPLAY_Init();
        ASSERT_EQ(DPLAY_Create(conn), DP_OK);
        ASSERT_TRUE(DPLAY_ConnectTCPIP(conn, ""));
        EXPECT_EQ(DPLAY_HostSession(conn, "table", "me", kApp), E_FAIL);
        const std::string line = std::string("Net: Host: could not open the ") +
                                 (gamePort ? "game's" : "session list's") + " UDP port " + std::to_string(held.port()) +
                                 " (in use?)\n";
        EXPECT_NE(TestLog().find(line), std::string::npos) << TestLog();
        EXPECT_NE(TestLog().find("DPlay Error! #80004005"), std::string::npos) << TestLog();
    }
}

TEST(DPlay, TheOneProviderIsTcpIpAndSessionsListAsTheyAnswer)
{
    TempDir dir;
    ResetScope reset;
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    NetEnvironment env{settings};
    // The far side is a bare session with no DPLAY connection. It is polled only inside the wait
    // below, so the first listing can't have its answer yet.
    plat::NetSession host{settings};
    uint32_t id = 0;
    ASSERT_TRUE(host.Host(kApp, "far table", "far", 2, &id));
    DPlayConnection* conn = DPLAY_Init();
    ASSERT_EQ(DPLAY_Create(conn), DP_OK);
    DPLAY_EnumConnections(conn, kApp);
    ASSERT_NE(DPLAY_GetConnection(0), nullptr);
    EXPECT_EQ(DPLAY_GetConnection(0)->shortName, "TCP/IP");
    EXPECT_EQ(DPLAY_GetConnection(1), nullptr);
    // The connection data found by the listing takes the place of the DPLAY_ConnectTCPIP call the
    // other tests make.
    ASSERT_EQ(DPLAY_InitializeConnection(conn, DPLAY_GetConnection(0)->connection.data()), DP_OK);
    // The listing returns at once, empty; the answer shows in a later one.
    ASSERT_TRUE(DPLAY_EnumSessions(conn, kApp));
    EXPECT_EQ(DPLAY_GetSession(0), nullptr);
    ASSERT_TRUE(WaitFor(
        [&] {
            // Each try lists again, since an answer shows only in a listing made after it came in.
            DPLAY_EnumSessions(conn, kApp);
            return DPLAY_GetSession(0) != nullptr;
        },
        [&] { host.Poll(); }, kHangMs));
    EXPECT_STREQ(DPLAY_GetSession(0)->desc.lpszSessionNameA, "far table");
    EXPECT_EQ(DPLAY_GetSession(0)->desc.lpszPasswordA, nullptr);
    EXPECT_EQ(DPLAY_GetSession(1), nullptr);
    // Releasing drops the object; the next listing has nothing to ask.
    EXPECT_EQ(DPLAY_Release(conn), DP_OK);
    EXPECT_EQ(conn->play, nullptr);
    EXPECT_FALSE(DPLAY_EnumSessions(conn, kApp));
}

} // namespace
