#include "platform/net.h"

#include <enet/enet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/netpeer.h"
#include "support/waits.h"

namespace {

const plat::NetGuid kApp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A host and a joiner on loopback, the joiner in. Neither side's silence is
// under test here: the time-out only bounds a hung join.
struct Pair {
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    plat::NetSession host{settings};
    TestPeer joiner{settings};
    uint32_t hostId = 0;

    void SetUp()
    {
        ASSERT_TRUE(host.Host(kApp, "table", "hoster", 4, &hostId));
        ASSERT_TRUE(joiner.JoinFirst(
            kApp, "joiner", [&] { host.Poll(); }, kHangMs));
    }
};

// Test programs start under the loopback rule, with queries aimed at
// 127.0.0.1: a broadcast, or any other machine, is refused, and the refusal
// fails the running test. All of 127.0.0.0/8 is this machine.
TEST(Net, UnderTestABroadcastOrAnotherMachineIsRefused)
{
    EXPECT_TRUE(plat::NetLoopbackOnly());
    EXPECT_EQ(plat::NetSettingsFromEnvironment().discoveryTarget, "127.0.0.1");
    for (const char* target : {"255.255.255.255", "192.168.1.255", "10.0.0.7", "128.0.0.1"}) {
        SCOPED_TRACE(target);
        plat::NetSettings settings = LoopbackNetSettings();
        settings.discoveryTarget = target;
        plat::NetSession session{settings};
        bool sent = true;
        EXPECT_NONFATAL_FAILURE(sent = session.QuerySessions(kApp), target);
        EXPECT_FALSE(sent);
        std::string notice;
        ASSERT_TRUE(session.TakeNotice(&notice));
        EXPECT_NE(notice.find(std::string("a session query to ") + target), std::string::npos) << notice;
    }
    plat::NetSettings settings = LoopbackNetSettings();
    settings.discoveryTarget = "127.1.2.3";
    plat::NetSession session{settings};
    EXPECT_TRUE(session.QuerySessions(kApp));
}

TEST(Net, DiscoveryFindsTheHostAndAJoinTellsBothSides)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(p.SetUp());
    ASSERT_EQ(p.joiner.session.Sessions().size(), 1u);
    EXPECT_STREQ(p.joiner.session.Sessions()[0].name, "table");
    EXPECT_EQ(p.joiner.session.Sessions()[0].port, p.host.GamePort());
    // The host hears of the new player, with its name and the count.
    uint32_t from = 1, to = 0, size = 0;
    ASSERT_TRUE(WaitFor([&] { return p.host.ReceiveCount() > 0; }, {}, kHangMs));
    std::vector<uint8_t> buf(plat::kNetSystemMessageSize);
    size = uint32_t(buf.size());
    ASSERT_EQ(p.host.Receive(&from, &to, buf.data(), &size), plat::NetReceive::Ok);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(size, plat::kNetSystemMessageSize);
    EXPECT_EQ(buf[0], plat::kNetSysCreatePlayer);
    EXPECT_EQ(buf[8], 2); // players now
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.data() + 12), "joiner");
    char name[32];
    ASSERT_TRUE(p.joiner.session.PlayerName(p.hostId, name, sizeof name));
    EXPECT_STREQ(name, "hoster");
}

TEST(Net, MessagesGoToTheOthersNeverBackAndABufferTooSmallSaysTheSize)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(p.SetUp());
    const std::string text(300, 'x');
    ASSERT_TRUE(p.joiner.session.Send(0, text.data(), text.size(), true));
    ASSERT_TRUE(p.joiner.session.Send(0, "fast", 4, false));
    // Nothing larger than the largest message goes out.
    const std::vector<uint8_t> huge(plat::kNetMaxMessage + 1, 1);
    EXPECT_FALSE(p.joiner.session.Send(0, huge.data(), huge.size(), true));
    // Nothing comes back to the sender.
    EXPECT_TRUE(p.joiner.Drain({}, 100).empty());
    // Skip the host's join notice, then the two messages in order.
    uint32_t from = 0, to = 0, size = 0;
    std::vector<uint8_t> buf(64);
    ASSERT_TRUE(WaitFor([&] { return p.host.ReceiveCount() >= 3; }, {}, kHangMs));
    size = uint32_t(buf.size());
    ASSERT_EQ(p.host.Receive(&from, &to, buf.data(), &size), plat::NetReceive::Ok); // the join notice
    size = uint32_t(buf.size());
    ASSERT_EQ(p.host.Receive(&from, &to, buf.data(), &size), plat::NetReceive::BufferTooSmall);
    EXPECT_EQ(size, 300u);
    buf.resize(size);
    ASSERT_EQ(p.host.Receive(&from, &to, buf.data(), &size), plat::NetReceive::Ok);
    EXPECT_EQ(from, p.joiner.session.LocalPlayer());
    EXPECT_EQ(to, p.hostId);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), text);
    ASSERT_TRUE(WaitFor([&] { return p.host.ReceiveCount() >= 1; }, {}, kHangMs));
    size = uint32_t(buf.size());
    ASSERT_EQ(p.host.Receive(&from, &to, buf.data(), &size), plat::NetReceive::Ok);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + size), "fast");
}

// A peer busy elsewhere while a host sends its last line and closes finds the
// line first and the loss after it, never the loss alone.
TEST(Net, ALineSentJustBeforeClosingReachesAPeerThatWasBusy)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(p.SetUp());
    std::atomic<bool> closing{false};
    std::thread host([&] {
        const std::string line = "last line";
        EXPECT_TRUE(p.host.Send(0, line.data(), line.size(), true));
        closing = true;
        p.host.Close();
    });
    // Long enough for a goodbye sent at once to wait in the joiner's socket
    // beside the line, as it would for a game stopped for a moment.
    while (!closing)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PeerMessage m;
    ASSERT_TRUE(p.joiner.Next(&m, {}, kHangMs));
    EXPECT_EQ(std::string(m.bytes.begin(), m.bytes.end()), "last line");
    ASSERT_TRUE(p.joiner.Next(&m, {}, kHangMs));
    EXPECT_EQ(m.from, 0u);
    ASSERT_FALSE(m.bytes.empty());
    EXPECT_EQ(m.bytes[0], plat::kNetSysSessionLost);
    host.join();
}

TEST(Net, TheSessionAdmitsTwoPlayersAndTellsTheThirdWhy)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(p.SetUp());
    TestPeer third{p.settings};
    EXPECT_FALSE(third.JoinFirst(
        kApp, "third", [&] { p.host.Poll(); }, kHangMs));
    std::string notice, all;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (p.host.TakeNotice(&notice))
                all += notice + "\n";
            return all.find("full") != std::string::npos;
        },
        {}, kHangMs));
}

// What a poll counts of the time since the last, at most: more is the game's
// own stall (a quarter of a second, as the README says).
constexpr int kCountedStallMs = 250;

// Gathers a session's notices into `notices`.
void TakeNoticesOf(plat::NetSession& session, std::string* notices)
{
    for (std::string n; session.TakeNotice(&n);)
        *notices += n + "\n";
}

// Polls `session` only after a stall of `stallMs` each time, nothing in
// between, until it drops a peer for silence; the polls that took (0: no drop
// in the time a hung run is given).
int PollAfterStallsUntilDropped(plat::NetSession& session, int stallMs, std::string* notices)
{
    for (int polls = 1; polls * stallMs < kHangMs; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        session.Poll();
        TakeNoticesOf(session, notices);
        if (notices->find("Dropped \"") != std::string::npos)
            return polls;
    }
    return 0;
}

// The milliseconds of silence a drop notice for player `name` reports; -1
// without one.
long SilenceReported(const std::string& notices, const std::string& name)
{
    const std::string lead = "Dropped \"" + name + "\": silent for ";
    const size_t at = notices.find(lead);
    if (at == std::string::npos)
        return -1;
    char* end = nullptr;
    const long ms = std::strtol(notices.c_str() + at + lead.size(), &end, 10);
    return std::string_view(end).starts_with(" ms of play, past the time-out\n") ? ms : -1;
}

// A host whose joiner is in, with the joiner's own time-out long: only the
// host's is under test, and a loaded machine may take a while over the join.
// After the set-up the joiner says nothing unless a test polls it.
struct SilenceHost {
    explicit SilenceHost(uint32_t timeoutMs) : settings(LoopbackNetSettings(timeoutMs))
    {
        plat::NetSettings joinerSettings = settings;
        joinerSettings.timeoutMs = kHangMs;
        joiner = std::make_unique<TestPeer>(joinerSettings);
    }
    void SetUp()
    {
        uint32_t id = 0;
        ASSERT_TRUE(host.Host(kApp, "table", "hoster", 2, &id));
        ASSERT_TRUE(joiner->JoinFirst(
            kApp, "joiner", [&] { host.Poll(); }, kHangMs));
    }
    // Whether the joiner's leaving is among the host's messages; its notices
    // are gathered meanwhile.
    bool Left()
    {
        uint32_t from = 0, to = 0, size = 0;
        std::vector<uint8_t> buf(plat::kNetMaxMessage);
        bool left = false;
        for (;;) {
            size = uint32_t(buf.size());
            if (host.Receive(&from, &to, buf.data(), &size) != plat::NetReceive::Ok)
                break;
            left |= from == 0 && buf[0] == plat::kNetSysDestroyPlayer;
        }
        TakeNoticesOf(host, &notices);
        return left;
    }

    plat::NetSettings settings;
    plat::NetSession host{settings};
    std::unique_ptr<TestPeer> joiner;
    std::string notices;
};

// The host's own silence rule drops the joiner, and says so: the transport's
// backstop (thirty seconds here) would drop it too, without the notice.
// Polled without a pause, it drops it at the first poll whose count passes
// the time-out: more than the time-out, at most one poll's count past it.
TEST(Net, ASilentPeerIsDroppedAfterTheTimeOut)
{
    SilenceHost h{500};
    ASSERT_NO_FATAL_FAILURE(h.SetUp());
    // The joiner stops answering without a word: the host notices on its own.
    ASSERT_TRUE(WaitFor([&] { return h.Left(); }, {}, kHangMs));
    const long silent = SilenceReported(h.notices, "joiner");
    EXPECT_GT(silent, long(h.settings.timeoutMs)) << h.notices;
    EXPECT_LE(silent, long(h.settings.timeoutMs) + kCountedStallMs) << h.notices;
}

// Polled only after stalls of three times the threshold, each poll counts the
// threshold exactly, however long the stall really took: the drop comes past a
// time-out of 500, not later, and the stalls do not keep a peer that has gone
// for ever. Either a stalled poll still heard the joiner's last packet, and
// three whole stalls after it make the count, or none did, and the count is
// every stall's plus what the set-up's last polls counted after that packet,
// less than one stall's.
TEST(Net, AStallOfOurOwnCountsAQuarterOfASecondOfSilence)
{
    SilenceHost h{500};
    ASSERT_NO_FATAL_FAILURE(h.SetUp());
    const int polls = PollAfterStallsUntilDropped(h.host, 3 * kCountedStallMs, &h.notices);
    ASSERT_GT(polls, 0) << h.notices;
    const long silent = SilenceReported(h.notices, "joiner");
    EXPECT_GT(silent, long(h.settings.timeoutMs)) << h.notices;
    EXPECT_LE(silent, long(h.settings.timeoutMs) + kCountedStallMs) << h.notices;
    const long beforeTheStalls = silent - long(polls) * kCountedStallMs;
    EXPECT_TRUE(silent == 3 * kCountedStallMs || (beforeTheStalls >= 0 && beforeTheStalls < kCountedStallMs))
        << polls << " stalls: " << h.notices;
    EXPECT_TRUE(h.Left());
}

// A joiner counts its host's silence from the join: its first poll, at once,
// counts the moment since, not a whole stall. The host says nothing after
// the join; each later poll, after a stall, counts a quarter of a second, so
// the drop comes only once those alone pass the time-out of 1,999 ms: at the
// eighth (a first poll that counted a whole stall would bring it at the
// seventh).
TEST(Net, AJoinersCountStartsAtTheJoin)
{
    const plat::NetSettings hostSettings = LoopbackNetSettings(kHangMs);
    plat::NetSettings joinerSettings = hostSettings;
    joinerSettings.timeoutMs = 1999;
    // The rule shows only when the join and the first poll took less than a
    // stall's count together; a try the machine held up longer than that
    // proves nothing either way and is made again.
    for (int tries = 0; tries < 40; ++tries) {
        plat::NetSession host{hostSettings};
        TestPeer joiner{joinerSettings};
        uint32_t id = 0;
        ASSERT_TRUE(host.Host(kApp, "table", "hoster", 2, &id));
        const enet_uint32 joinStart = enet_time_get();
        ASSERT_TRUE(joiner.JoinFirst(
            kApp, "joiner", [&] { host.Poll(); }, kHangMs));
        joiner.session.Poll();
        const enet_uint32 joined = enet_time_get() - joinStart;
        if (joined >= enet_uint32(kCountedStallMs) - 10)
            continue;
        std::string notices;
        const int polls = PollAfterStallsUntilDropped(joiner.session, kCountedStallMs + 50, &notices);
        EXPECT_EQ(polls, 8) << notices;
        // Past the stalls, the count holds what the first poll counted: no
        // more than the join and that poll took (a whole stall is more).
        const long first = SilenceReported(notices, "hoster") - long(polls) * kCountedStallMs;
        EXPECT_GE(first, 0) << notices;
        EXPECT_LE(first, long(joined)) << notices;
        return;
    }
    GTEST_SKIP() << "every join took longer than a stall's count: the machine was too busy to tell";
}

// The transport's clock (the wall clock) set back, as a time server may set
// it: every receive time after the step is earlier than the last one heard
// before it, and the joiner, which answers all along, is still heard.
TEST(Net, ALivePeerIsKeptWhenTheClockIsSetBack)
{
    constexpr enet_uint32 kBackMs = 2500;
    // Sets the transport's clock forward again after the sessions have closed.
    struct Step {
        bool back = false;
        ~Step()
        {
            if (back)
                enet_time_set(enet_time_get() + kBackMs);
        }
    } step;
    SilenceHost h{1000};
    ASSERT_NO_FATAL_FAILURE(h.SetUp());
    const enet_uint32 before = enet_time_get();
    enet_time_set(before - kBackMs);
    step.back = true;
    // The host sends, the joiner takes and acknowledges, until the clock is
    // where it stood before the step: a rule that took only a later receive
    // time for the joiner heard would have dropped it by then.
    const uint8_t beat = 1;
    bool left = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            left = left || h.Left();
            return left || int32_t(enet_time_get() - before) > 0;
        },
        [&] {
            h.host.Send(0, &beat, 1, true);
            h.joiner->session.Poll();
        },
        kHangMs));
    EXPECT_FALSE(left) << h.notices;
    EXPECT_EQ(h.notices, "");
}

// A stall of the host's own, three times the time-out, loses no peer: the
// joiner says nothing through it either (as while both load a level) and
// speaks again only once the host polls.
TEST(Net, ALongPauseOfOurOwnLosesNoPeer)
{
    SilenceHost h{500};
    ASSERT_NO_FATAL_FAILURE(h.SetUp());
    for (int round = 0; round < 2; ++round) {
        const uint8_t beat = uint8_t(round);
        ASSERT_TRUE(h.joiner->session.Send(0, &beat, 1, true));
        ASSERT_TRUE(WaitFor([&] { return h.host.ReceiveCount() > 0; }, {}, kHangMs));
        EXPECT_FALSE(h.Left());
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * h.settings.timeoutMs));
        h.host.Poll();
        ASSERT_FALSE(h.Left()) << round << ": " << h.notices;
    }
    EXPECT_EQ(h.notices, "");
}

TEST(Net, OwnPacketsRoundTripAndAnythingElseIsRefused)
{
    plat::NetAnswer a;
    a.application = kApp;
    a.instance[3] = 9;
    a.port = 4321;
    a.players = 1;
    a.maxPlayers = 2;
    std::strcpy(a.name, "box");
    const std::vector<uint8_t> bytes = plat::NetWriteAnswer(a);
    ASSERT_EQ(bytes.size(), plat::kNetAnswerSize);
    plat::NetAnswer back;
    ASSERT_TRUE(plat::NetReadAnswer(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.port, 4321);
    EXPECT_EQ(back.instance, a.instance);
    EXPECT_STREQ(back.name, "box");
    EXPECT_FALSE(plat::NetReadAnswer(bytes.data(), bytes.size() - 1, &back));
    std::vector<uint8_t> hello = plat::NetWriteHello({kApp, a.instance, "n"});
    EXPECT_EQ(hello.size(), plat::kNetHelloSize);
    EXPECT_FALSE(plat::NetReadAnswer(hello.data(), hello.size(), &back));
    // A name without its end is cut to its field.
    std::memset(hello.data() + 40, 'z', 32);
    plat::NetHello h;
    ASSERT_TRUE(plat::NetReadHello(hello.data(), hello.size(), &h));
    EXPECT_EQ(std::strlen(h.name), plat::kNetNameSize - 1);
    EXPECT_EQ(plat::NetWriteQuery({kApp}).size(), plat::kNetQuerySize);
    EXPECT_EQ(plat::NetWriteWelcome({2, 1, 2, "h"}).size(), plat::kNetWelcomeSize);
}

} // namespace
