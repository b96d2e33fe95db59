// Network play between real processes over 127.0.0.1, headless: two games
// playing the end-to-end level, a lost peer on either side, the chat, and a
// hostile peer against a hosting game.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "pc/netgame.h"
#include "support/bmpfile.h"
#include "support/endtoend.h"
#include "support/logfile.h"
#include "support/netmessages.h"
#include "support/netpeer.h"
#include "support/sample.h"
#include "support/tempdir.h"
#include "support/waits.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fixture::AsVector;

// Waits on the games' files, which a game grows every pass: read a few times
// a second, not in a spin that takes a processor from the games.
bool Await(const std::function<bool()>& done)
{
    return WaitFor(
        done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, kHangMs);
}

std::string tail(const std::string& log) { return log.substr(log.size() > 3000 ? log.size() - 3000 : 0); }

// One game process in its own folder.
class Game {
public:
    // `write` fills the data folder: the end-to-end folder, or the sample's.
    Game(const fs::path& folder, const std::string& events, const std::string& dialogs = "",
         void (*write)(const fs::path&) = WriteEndToEndFolder)
        : folder_(folder)
    {
        write(folder);
        std::ofstream(folder / "events.txt") << events;
        if (!dialogs.empty())
            std::ofstream(folder / "dialogs.txt") << dialogs;
    }
    ~Game()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Whether the process started.
    [[nodiscard]] bool start(const std::string& args, const std::string& env)
    {
        const std::string cmd = "cd '" + folder_.string() +
                                "' && exec env CORVEL_PLATFORM=headless CORVEL_EVENTS=events.txt "
                                "CORVEL_DIALOGS=dialogs.txt CORVEL_GAME_TRACE=trace.txt " +
                                env + " '" + CORVEL_EXE + "' " + args + " >stdout.txt 2>stderr.txt";
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
        return posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) == 0;
    }

    // The exit code, or -1 when it had to be killed at the time-out.
    int wait(int timeoutMs = kHangMs)
    {
        const bool ended = WaitFor([&] { return !running(); }, {}, timeoutMs);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        pid_ = -1;
        return ended && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    // Whether the process is still there; one that has ended is reaped here,
    // and wait() then gives its code.
    bool running()
    {
        if (pid_ > 0 && !ended_ && waitpid(pid_, &status_, WNOHANG) == pid_)
            ended_ = true;
        return pid_ > 0 && !ended_;
    }

    // Waits until `done` holds, or the game has ended: a game that died says
    // so at once, with how it ended and what it wrote to standard error.
    ::testing::AssertionResult until(const std::function<bool()>& done)
    {
        if (Await([&] { return done() || !running(); }) && done())
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failed = ::testing::AssertionFailure();
        if (ended_)
            failed << "the game ended ("
                   << (WIFSIGNALED(status_) ? "signal " + std::to_string(WTERMSIG(status_))
                                            : "exit code " + std::to_string(WEXITSTATUS(status_)))
                   << ") before it came to pass; its errors:\n"
                   << errors() << "\n";
        return failed << "its log ends:\n" << tail(log());
    }

    void killNow()
    {
        if (!ended_)
            kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string log() const { return ReadTestLog(folder_); }
    bool logs(const std::string& text) const { return log().find(text) != std::string::npos; }
    // Lets the `waitfile NAME` of its event script go on.
    void signal(const std::string& name) const { std::ofstream(folder_ / name) << ""; }
    // What the program wrote to standard error (the sanitizers' reports).
    std::string errors() const
    {
        std::ifstream in(folder_ / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The first screenshot the game took (keypad 0).
    fixture::Bmp24Read shot() const
    {
        std::ifstream in(folder_ / "SCR00000.bmp", std::ios::binary);
        return fixture::ReadBmp24(fixture::Bytes(std::istreambuf_iterator<char>(in), {}));
    }

    // The trace's passes: per skater (physics state, bailing, x, y, z, score),
    // then in network play whether a state of the peer came. A line the game
    // is still writing is left for the next read.
    std::vector<std::vector<int>> trace() const
    {
        std::vector<std::vector<int>> rows;
        std::ifstream file(folder_ / "trace.txt");
        std::string text((std::istreambuf_iterator<char>(file)), {});
        text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::vector<int> row;
            for (int v; fields >> v;)
                row.push_back(v);
            rows.push_back(row);
        }
        return rows;
    }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// x, y, z (whole units) of skater `which` (0 or 1) in a trace row.
std::vector<int> position(const std::vector<int>& row, int which)
{
    const size_t at = 3 + 6 * size_t(which) + 2;
    return row.size() >= at + 3 ? std::vector<int>(row.begin() + long(at), row.begin() + long(at) + 3)
                                : std::vector<int>{};
}

// The space held over the loading screen, then F12 at the given flip.
std::string events(int quitFlip)
{
    return "0 key Space down\n5 key Space up\n" + std::to_string(quitFlip) + " key F12 down\n";
}

// The space held over the loading screen, then F12 once the test says "quit".
const char* kEventsUntilQuit = "0 key Space down\n5 key Space up\n6 waitfile quit\n6 key F12 down\n";

const char* kJoinFirst = "wait 1004 120\npick 1004 0\nclick 1006\n";

// -L1 plays level 0 again and again; -I keeps its clock from ending it, so
// nothing ends network play but what a test does.
const char* kHostArgs = "-L1 -I -NH -R320,240";
const char* kJoinArgs = "-L1 -I -NJ -R320,240";

// Starts the host, and the joiner once the host's session is there to join.
// Its failures are fatal to the caller through ASSERT_NO_FATAL_FAILURE.
void StartPair(Game& host, Game& client, const std::string& env)
{
    ASSERT_TRUE(host.start(kHostArgs, env));
    ASSERT_TRUE(host.until([&] { return host.logs("Net game inited"); }));
    ASSERT_TRUE(client.start(kJoinArgs, env));
}

// The positions a skater took in a trace, in order, without repeats.
std::vector<std::vector<int>> path(const std::vector<std::vector<int>>& trace, int which)
{
    std::vector<std::vector<int>> out;
    for (const auto& row : trace) {
        std::vector<int> p = position(row, which);
        if (!p.empty() && (out.empty() || out.back() != p))
            out.push_back(p);
    }
    return out;
}

// Whether the host comes to show the mirrored skater at x (whole units). The
// state that puts it there goes again now and then, so that one arriving
// while the host is busy elsewhere (between passes of a loaded machine, or at
// its timed level's end) is not the only one.
bool ShowsMirrorAt(Game& host, TestPeer& peer, int x, const fixture::Bytes& state)
{
    auto lastSent = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
            for (const auto& p : path(host.trace(), 1))
                if (p[0] == x)
                    return true;
            return false;
        },
        [&] {
            peer.session.Poll();
            if (std::chrono::steady_clock::now() - lastSent > std::chrono::milliseconds(250)) {
                peer.Send(AsVector(state));
                lastSent = std::chrono::steady_clock::now();
            }
        },
        kHangMs);
}

// Whether a trace row of network play's two skaters is of a pass that applied
// a state of the peer: the mirrored skater then stands where that state put it.
bool AppliedState(const std::vector<int>& row) { return row.size() == 3 + 6 * 2 + 1 && row.back() == 1; }

// Where the mirrored skater `which` stood in each pass that applied a state.
std::vector<std::vector<int>> receivedPlaces(const std::vector<std::vector<int>>& trace, int which)
{
    std::vector<std::vector<int>> out;
    for (const auto& row : trace)
        if (AppliedState(row))
            out.push_back(position(row, which));
    return out;
}

size_t distinctPlaces(const std::vector<std::vector<int>>& places)
{
    return std::set<std::vector<int>>(places.begin(), places.end()).size();
}

// The places of `places` that are not places of `along`.
std::vector<std::vector<int>> placesOutside(const std::vector<std::vector<int>>& places,
                                            const std::vector<std::vector<int>>& along)
{
    const std::set<std::vector<int>> known(along.begin(), along.end());
    std::vector<std::vector<int>> outside;
    for (const auto& p : places)
        if (known.count(p) == 0)
            outside.push_back(p);
    return outside;
}

// What the session logs when its own silence rule drops a peer; the
// transport's backstop, long after, drops it without a word.
const char* kSilenceDrop = "Net: Dropped \"";

// Whether a game's log tells of a peer dropped by the session's silence rule
// before the loss that the drop brings (`loss`).
::testing::AssertionResult DroppedForSilenceBefore(const std::string& log, const std::string& loss)
{
    const size_t drop = log.find(kSilenceDrop), lost = log.find(loss);
    if (drop == std::string::npos || lost == std::string::npos || drop > lost)
        return ::testing::AssertionFailure() << "no drop by the silence rule before \"" << loss << "\":\n" << tail(log);
    return ::testing::AssertionSuccess();
}

// Whether a game's own skater (`which`) took more than a few places in the
// trace rows from `from` on: only a game that runs moves it (a frozen or
// paused one stands it still, while its clock may rise).
::testing::AssertionResult SkaterMovesAfter(const std::vector<std::vector<int>>& rows, size_t from, int which)
{
    const std::vector<std::vector<int>> after(rows.begin() + long(std::min(from, rows.size())), rows.end());
    const size_t places = path(after, which).size();
    if (places > 10)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the game's own skater took " << places << " places in " << after.size()
                                         << " passes: it does not run";
}

// The games' own time-out (ten seconds) for a silent peer: a game that joins
// goes on starting up, and both load the level, without a word to the other,
// which on a loaded machine takes seconds. A test of the time-out itself
// sets a shorter one.
class NetPlay : public ::testing::Test {
protected:
    TempDir dir;
    plat::NetSettings settings = LoopbackNetSettings(10000);
    std::string env = NetEnvironment(settings).Assignments();
};

// Each game shows the other's skater exactly where the other sent it: every
// pass that applied a state of the peer stands its mirrored skater on a place
// the peer's own skater took.
TEST_F(NetPlay, TwoGamesPlayTheLevelTogether)
{
    Game host(dir.path() / "host", kEventsUntilQuit);
    Game client(dir.path() / "client", kEventsUntilQuit, kJoinFirst);
    ASSERT_NO_FATAL_FAILURE(StartPair(host, client, env));
    // Both play until each has shown many places of the other's skater
    // (which rides on as long as it plays); then both quit. The checks read
    // the traces as they were then, when every state either had applied was
    // one its peer had already traced.
    std::vector<std::vector<int>> hostTrace, clientTrace;
    const bool played = Await([&] {
        hostTrace = host.trace();
        clientTrace = client.trace();
        return distinctPlaces(receivedPlaces(hostTrace, 1)) >= 20 &&
               distinctPlaces(receivedPlaces(clientTrace, 0)) >= 20;
    });
    host.signal("quit");
    client.signal("quit");
    EXPECT_TRUE(played) << tail(host.log()) << "\n----\n" << tail(client.log());
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(client.wait(), 0);
    for (const Game* g : {&host, &client}) {
        const std::string log = g->log();
        EXPECT_NE(log.find("Options set: 0 0 L0 G8"), std::string::npos) << log;
        EXPECT_EQ(Occurrences(log, "Net: refused"), 0);
    }
    const auto hostOwn = path(host.trace(), 0), clientOwn = path(client.trace(), 1);
    EXPECT_GT(hostOwn.size(), 3u);
    EXPECT_GT(clientOwn.size(), 3u);
    // Between states a mirrored skater rolls on by the last speed; in a pass
    // that applied one it stands exactly where the other game's skater was.
    EXPECT_EQ(placesOutside(receivedPlaces(hostTrace, 1), clientOwn), std::vector<std::vector<int>>{});
    EXPECT_EQ(placesOutside(receivedPlaces(clientTrace, 0), hostOwn), std::vector<std::vector<int>>{});
}

TEST_F(NetPlay, ALostPeerEndsNetworkPlayAndTheOtherGoesOnAlone)
{
    struct Case {
        bool killHost;
        const char* survivorLogs;
    };
    for (const Case c : {Case{false, "\" has left\r\n"}, Case{true, "Net Session Lost!\n"}}) {
        SCOPED_TRACE(c.killHost ? "host killed" : "client killed");
        const fs::path base = dir.path() / (c.killHost ? "a" : "b");
        Game host(base / "host", kEventsUntilQuit);
        Game client(base / "client", kEventsUntilQuit, kJoinFirst);
        ASSERT_NO_FATAL_FAILURE(StartPair(host, client, env + " CORVEL_FRAME_MICROS=1000"));
        Game& victim = c.killHost ? host : client;
        Game& survivor = c.killHost ? client : host;
        const int victimSkater = c.killHost ? 0 : 1;
        // Both play: the survivor has shown a state of the victim's skater.
        ASSERT_TRUE(survivor.until([&] { return !receivedPlaces(survivor.trace(), victimSkater).empty(); }))
            << "\n----\n"
            << tail(victim.log());
        victim.killNow();
        // The survivor's own silence rule drops the victim, and the survivor
        // tells of the loss in the level it played with the victim (its
        // clock does not end it)...
        ASSERT_TRUE(survivor.until([&] { return survivor.logs(c.survivorLogs); }));
        const std::string log = survivor.log();
        EXPECT_TRUE(DroppedForSilenceBefore(log, c.survivorLogs));
        EXPECT_LT(log.find(c.survivorLogs), log.find("NETGAME_EndLevel()"));
        // ...and plays on alone, out of network play, until it is told to quit.
        const size_t atLoss = survivor.trace().size();
        ASSERT_TRUE(survivor.until([&] { return survivor.trace().size() > atLoss + 100; }));
        survivor.signal("quit");
        EXPECT_EQ(survivor.wait(), 0);
        const auto rows = survivor.trace();
        EXPECT_EQ(rows.back().size(), size_t(3 + 6 * 2));
        EXPECT_TRUE(SkaterMovesAfter(rows, atLoss, c.killHost ? 1 : 0));
    }
}

TEST_F(NetPlay, ChatOnlyMachinesExchangeALineEachAndQuit)
{
    Game host(dir.path() / "host", events(100000),
              "waittext 1000 120 has joined\ntype 1001 from host\nclick 1002\n"
              "waittext 1000 120 >\tfrom client\r\nsleep 300\ncancel\n");
    Game client(dir.path() / "client", events(100000),
                std::string(kJoinFirst) +
                    "type 1001 from client\nclick 1002\nwaittext 1000 120 >\tfrom host\r\nsleep 300\ncancel\n");
    ASSERT_TRUE(host.start("-NCH -R320,240", env));
    ASSERT_TRUE(host.until([&] { return host.logs("Net game inited"); }));
    ASSERT_TRUE(client.start("-NCJ -R320,240", env));
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(client.wait(), 0);
    for (const Game* g : {&host, &client}) {
        const std::string log = g->log();
        const size_t transcript = log.find("Dialog \"DirectPlay Chat\" ended with 0\n  1000: ");
        ASSERT_NE(transcript, std::string::npos) << log;
        EXPECT_NE(log.find(">\tfrom host\r\n", transcript), std::string::npos) << log.substr(transcript);
        EXPECT_NE(log.find(">\tfrom client\r\n", transcript), std::string::npos) << log.substr(transcript);
        // Chat-only machines never reach the game.
        EXPECT_EQ(log.find("NETGAME_SyncOptions()"), std::string::npos);
    }
}

// A peer that sends what no game of ours sends: each bad message is refused
// with a log line, every good one around it applies, and the game plays on.
TEST_F(NetPlay, AHostilePeerIsRefusedMessageByMessage)
{
    plat::NetSettings s = LoopbackNetSettings(5000);
    const std::string peerEnv = NetEnvironment(s).Assignments();
    Game host(dir.path() / "host", events(100000000));
    ASSERT_TRUE(host.start(kHostArgs, peerEnv + " CORVEL_FRAME_MICROS=1000"));
    TestPeer peer{s};
    ASSERT_TRUE(peer.JoinFirst(kNetGameApplication, "rogue", {}, kHangMs));
    const auto pump = [&] { peer.session.Poll(); };
    // Messages go on one guaranteed, ordered channel: each is taken before
    // the next without waiting here.
    // Whether the message went.
    auto send = [&](const fixture::Bytes& b) {
        const bool sent = peer.Send(AsVector(b));
        pump();
        return sent;
    };
    auto shows = [&](int x, const fixture::Bytes& state) { return ShowsMirrorAt(host, peer, x, state); };
    ASSERT_TRUE(send(fixture::NetOptionsMessage(1, NETSTATE_SYNC, 0, 0, 0, 0)));
    ASSERT_TRUE(send(fixture::NetOptionsMessage(2, NETSTATE_WAITING, 0, 0, 0, 0)));
    // The host plays (its own skater moves) before the test goes on.
    ASSERT_TRUE(WaitFor([&] { return path(host.trace(), 0).size() > 2; }, pump, kHangMs));

    fixture::NetState fiveCars;
    fiveCars.cars.resize(5);
    fixture::NetState oneCar;
    oneCar.cars.resize(1);
    fixture::NetState pastItsAnimation; // rocking over frames no animation has
    pastItsAnimation.animMode = 3;
    pastItsAnimation.pingPongEnd = INT16_MAX;
    const std::vector<fixture::Bytes> hostile = {
        fixture::Bytes("\x02\x00", 2),
        fixture::NetStateMessage({}).substr(0, 60),
        fixture::NetStateMessage(fiveCars),
        fixture::NetStateMessage(oneCar) + fixture::Bytes(5, '\0'),
        fixture::NetStateMessage(pastItsAnimation),
        fixture::Bytes("\0\0\0\0no end", 10),
        fixture::NetPause(1, 1).substr(0, 8),
        fixture::NetScore(1, 2, 3, 4) + "!",
        fixture::NetOptionsMessage(3, 6, 20, 0, 0, 0),
        fixture::NetOptionsMessage(3, 6, 0, 0, 0, 99),
        fixture::NetOptionsMessage(3, 6, 0, 0, 0, 0).substr(0, 12),
        fixture::NetControl(2, 6).substr(0, 9),
        fixture::Bytes("\x09\0\0\0\0\0\0\0", 8),
        fixture::Bytes(std::string(16000, '\x03')),
    };
    std::vector<int> goodX;
    for (size_t i = 0; i < hostile.size(); ++i) {
        fixture::NetState good;
        good.physics = 1; // in the air: it stays where the message puts it
        good.pos[0] = int32_t(4096 * (200 + int(i)));
        goodX.push_back(200 + int(i));
        ASSERT_TRUE(send(fixture::NetStateMessage(good)));
        // Each good message applies before the next bad one goes.
        EXPECT_TRUE(shows(200 + int(i), fixture::NetStateMessage(good))) << i;
        ASSERT_TRUE(send(hostile[i])) << i;
    }
    ASSERT_TRUE(send(fixture::NetControl(6, 0)));
    // A third player is turned away.
    TestPeer third{s};
    EXPECT_FALSE(third.JoinFirst(kNetGameApplication, "third", pump, kHangMs));
    EXPECT_TRUE(WaitFor([&] { return host.logs("Net: Join refused: the session is full"); }, pump, kHangMs));
    fixture::NetState last;
    last.physics = 1;
    last.pos[0] = 4096 * 300;
    goodX.push_back(300);
    ASSERT_TRUE(send(fixture::NetStateMessage(last)));
    EXPECT_TRUE(shows(300, fixture::NetStateMessage(last)));

    // Still playing after all of it: no crash, no exit.
    EXPECT_TRUE(host.running());
    host.killNow();
    const std::string log = host.log();
    EXPECT_EQ(Occurrences(log, "Net: refused"), int(hostile.size())) << log;
    EXPECT_NE(log.find("control command 6 (end the program)"), std::string::npos);
    EXPECT_EQ(Occurrences(log, "Net: refused state message from 2: a ping-pong range the animation does not have"), 1);
    std::set<int> mirrored;
    for (const auto& p : path(host.trace(), 1))
        mirrored.insert(p[0]);
    for (int x : goodX)
        EXPECT_EQ(mirrored.count(x), 1u) << x;
}

// A peer sends its skater where no level reaches (a height at the bottom of
// the integer in the air, then 0 on the ground) and at a speed no skater has:
// both are refused. A skater sent to the very edge at the top speed rolls on
// between states, and stops at the edge. The host plays on with the mirrored
// skater always inside (and, in the sanitizer build, no report).
TEST_F(NetPlay, APeersSkaterFromBeyondEveryLevelIsRefusedAndTheMirrorStaysInside)
{
    plat::NetSettings s = LoopbackNetSettings(5000);
    const std::string peerEnv = NetEnvironment(s).Assignments();
    Game host(dir.path() / "host", events(100000000));
    ASSERT_TRUE(host.start(kHostArgs, peerEnv + " CORVEL_FRAME_MICROS=1500"));
    TestPeer peer{s};
    ASSERT_TRUE(peer.JoinFirst(kNetGameApplication, "rogue", {}, kHangMs));
    const auto pump = [&] { peer.session.Poll(); };
    // Whether the state went.
    auto send = [&](const fixture::NetState& state) {
        const bool sent = peer.Send(AsVector(fixture::NetStateMessage(state)));
        pump();
        return sent;
    };
    auto shows = [&](int x, const fixture::NetState& state) {
        return ShowsMirrorAt(host, peer, x, fixture::NetStateMessage(state));
    };
    ASSERT_TRUE(peer.Send(AsVector(fixture::NetOptionsMessage(1, NETSTATE_SYNC, 0, 0, 0, 0))));
    ASSERT_TRUE(peer.Send(AsVector(fixture::NetOptionsMessage(2, NETSTATE_WAITING, 0, 0, 0, 0))));
    ASSERT_TRUE(WaitFor([&] { return path(host.trace(), 0).size() > 2; }, pump, kHangMs));

    constexpr int32_t U = 4096;
    fixture::NetState air;
    air.physics = 1;
    air.pos[0] = 200 * U;
    ASSERT_TRUE(send(air));
    ASSERT_TRUE(shows(200, air));
    // Each hostile state has the host's passes to itself before the next;
    // whether they came.
    auto passes = [&](size_t n) {
        const size_t from = host.trace().size();
        return WaitFor([&] { return host.trace().size() > from + n; }, pump, kHangMs);
    };
    fixture::NetState deep = air;
    deep.pos[0] = 201 * U;
    deep.pos[1] = INT32_MIN;
    ASSERT_TRUE(send(deep));
    ASSERT_TRUE(passes(30));
    fixture::NetState ground;
    ground.pos[0] = 202 * U;
    ASSERT_TRUE(send(ground));
    EXPECT_TRUE(shows(202, ground));
    fixture::NetState fast = ground;
    fast.pos[0] = 203 * U;
    fast.vel[0] = INT32_MAX;
    ASSERT_TRUE(send(fast));
    ASSERT_TRUE(passes(30));
    // The edge at the top speed, then silence: the mirror rolls to the edge.
    fixture::NetState edge = ground;
    edge.pos[0] = (32768 - 10) * U;
    edge.vel[0] = 512 * U;
    edge.vel[2] = -512 * U;
    ASSERT_TRUE(send(edge));
    EXPECT_TRUE(shows(32768 - 10, edge));
    ASSERT_TRUE(passes(100));

    EXPECT_TRUE(host.running());
    host.killNow();
    const std::string log = host.log();
    EXPECT_EQ(Occurrences(log, "Net: refused state message from 2: a position no level holds"), 1) << log;
    EXPECT_EQ(Occurrences(log, "Net: refused state message from 2: a speed no skater reaches"), 1);
    std::set<int> xs;
    int outside = 0;
    for (const auto& p : path(host.trace(), 1)) {
        xs.insert(p[0]);
        for (int c : p)
            outside += c < -32768 || c > 32768;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(xs.count(201), 0u);
    EXPECT_EQ(xs.count(203), 0u);
    const std::string errors = host.errors();
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

// A peer that joins a hosting game and says nothing holds its handshake for
// the time-out (two seconds here), no longer: the host then plays alone.
TEST_F(NetPlay, AHostWhoseJoinerSaysNothingPlaysOnAloneAfterTheTimeOut)
{
    const plat::NetSettings brief = LoopbackNetSettings(2000);
    Game host(dir.path() / "host", events(300));
    ASSERT_TRUE(host.start("-L1 -NH -R320,240", NetEnvironment(brief).Assignments()));
    TestPeer peer{brief};
    ASSERT_TRUE(peer.JoinFirst(kNetGameApplication, "mute", {}, kHangMs));
    const auto joined = std::chrono::steady_clock::now();
    // The peer's side keeps the connection alive, and says nothing.
    const bool gaveUp = WaitFor(
        [&] { return host.log().find("NETGAME_SyncOptions: no options from the joiner in time") != std::string::npos; },
        [&] { peer.session.Poll(); }, kHangMs);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - joined).count();
    ASSERT_TRUE(gaveUp) << host.log();
    EXPECT_GE(waited, int64_t(brief.timeoutMs) - 200);
    EXPECT_EQ(host.wait(), 0);
    const std::string log = host.log();
    EXPECT_EQ(log.find("Options set:"), std::string::npos);
    // Alone, it played the level until its F12.
    EXPECT_GT(path(host.trace(), 0).size(), 3u);
}

// The README's "Two headless games on one machine", command for command: run
// from a folder whose build/ is this build, with its two game folders in the
// test's own, on a free discovery port, and bounded in time.
TEST_F(NetPlay, TheReadmesTwoGameRecipeRunsAsWritten)
{
    std::ifstream readme(fs::path(CORVEL_SOURCE_DIR) / "README.md");
    std::string recipe;
    bool in = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.find("Two headless games on one") != std::string::npos)
            in = true;
        else if (in && line.rfind("      ", 0) == 0)
            recipe += line.substr(6) + "\n";
        else if (in && !recipe.empty())
            break;
    }
    ASSERT_NE(recipe.find("corvel_fixture /tmp/h"), std::string::npos) << recipe;
    // Both folders in one pass: the test's own folder may start like either.
    std::string commands;
    for (size_t at = 0; at < recipe.size();) {
        const std::string_view rest = std::string_view(recipe).substr(at);
        if (rest.starts_with("/tmp/h") || rest.starts_with("/tmp/c")) {
            commands += (dir.path() / std::string(1, rest[5])).string();
            at += 6;
        } else {
            commands += recipe[at++];
        }
    }
    std::ofstream(dir.path() / "recipe.sh") << commands;
    fs::create_directory_symlink(fs::path(CORVEL_EXE).parent_path(), dir.path() / "build");
    const std::string cmd = "cd '" + dir.path().string() +
                            "' && CORVEL_NET_PORT=" + std::to_string(settings.discoveryPort) +
                            " timeout -k 5 240 sh recipe.sh >recipe.out 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream out(dir.path() / "recipe.out");
    const std::string said((std::istreambuf_iterator<char>(out)), {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    for (const char* folder : {"h", "c"}) {
        const std::string log = ReadTestLog(dir.path() / folder);
        EXPECT_NE(log.find("Options set: 0 0 L0 G8"), std::string::npos) << folder << "\n" << log;
        EXPECT_EQ(Occurrences(log, "Net: refused"), 0) << folder;
        EXPECT_NE(log.find("Net game inited: id "), std::string::npos) << folder;
    }
    EXPECT_NE(ReadTestLog(dir.path() / "h").find("\" has joined  2 Players"), std::string::npos);
}

// ---- Network play set up in the menus -------------------------------------------

// An event script of key taps (down, up two frames later), holds and waits.
class GameKeys {
public:
    void tap(int frame, const std::string& key)
    {
        hold(frame, key, true);
        hold(frame + 2, key, false);
    }
    void hold(int frame, const std::string& key, bool down)
    {
        text_ += std::to_string(frame) + " key " + key + (down ? " down\n" : " up\n");
    }
    // Keys tapped four frames apart from `frame`; the frame after the last.
    int type(int frame, const std::vector<std::string>& keys)
    {
        for (const std::string& k : keys) {
            tap(frame, k);
            frame += 4;
        }
        return frame;
    }
    // Until the test writes `file`, tapping `key` meanwhile when one is named.
    void wait(int frame, const std::string& file, const std::string& key = "")
    {
        text_ += std::to_string(frame) + " waitfile " + file + (key.empty() ? "" : " tapping " + key) + "\n";
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A typed player name: what the user name put there goes first.
int TypeName(GameKeys& s, int frame, const std::vector<std::string>& letters)
{
    return s.type(s.type(frame, std::vector<std::string>(24, "Backspace")), letters);
}

// The level select of the host's set-up opens on level 0: Return accepts
// it. The frame from which the next screen takes keys.
int ChooseLevelZero(GameKeys& s, int frame)
{
    s.tap(frame, "Return");
    return frame + 20;
}

// Both scripts hold Space over the connection and the load; once the test
// has seen both levels loaded ("shoot") they shoot the screen (keypad 0), the
// loading screen waiting, and let go. Then each plays until "quit"; with
// `pauses`, the game pauses when told ("pause") and goes on ("resume") first.
void PlayFromTheLoadingScreen(GameKeys& s, int frame, bool pauses)
{
    s.wait(frame, "shoot");
    s.tap(frame + 1, "KP0");
    s.hold(frame + 10, "Space", false);
    if (pauses) {
        s.wait(frame + 11, "pause");
        s.tap(frame + 12, "P");
        s.wait(frame + 15, "resume");
        s.tap(frame + 16, "P");
    }
    s.wait(frame + 20, "quit");
    s.hold(frame + 21, "F12", true);
}

std::string HostMenuEvents(bool pauses)
{
    GameKeys s;
    s.tap(10, "Right"); // the wheel to network play
    s.tap(40, "Return");
    s.tap(70, "Down"); // "NAME"
    s.tap(TypeName(s, 76, {"Z", "E", "K", "E"}) + 10, "Return");
    s.tap(240, "Return"); // "trick attack"
    s.tap(290, "Return"); // the skater select: its menu, "continue"
    s.tap(320, "Return");
    const int connect = ChooseLevelZero(s, 350);
    s.tap(connect + 10, "Return"); // "TCP/IP": host
    s.hold(connect + 20, "Space", true);
    PlayFromTheLoadingScreen(s, connect + 21, pauses);
    return s.text();
}

std::string ClientMenuEvents()
{
    GameKeys s;
    s.tap(10, "Right");
    s.tap(40, "Return");
    s.tap(70, "Right"); // "JOIN"
    s.tap(80, "Down");
    s.tap(TypeName(s, 86, {"K", "I", "M"}) + 10, "Return");
    s.tap(240, "Right"); // the next skater
    s.tap(270, "Return");
    s.tap(300, "Return");
    s.tap(340, "Down"); // "ADDRESS"
    s.tap(s.type(346, {"1", "2", "7", "Period", "0", "Period", "0", "Period", "1"}) + 10, "Return");
    // Held from here: start (P), tapped until the test has seen the client
    // join, picks the session once it is listed; the held cross then carries
    // over the loading screen.
    s.hold(400, "Space", true);
    s.wait(410, "joined", "P");
    PlayFromTheLoadingScreen(s, 411, false);
    return s.text();
}

// The versus picture's colour at its place in a 320 x 240 shot (design
// (220, 60), 64 x 32), the first player's face at (108, 90).
bool ShowsVersus(const fixture::Bmp24Read& shot)
{
    return shot.ok && shot.at(150, 70) == 0xE0A400u && shot.at(75, 100) != shot.at(40, 100);
}

// Waits until `done` holds, or either game has ended: one that died says so
// at once, as Game::until tells.
::testing::AssertionResult BothUntil(Game& a, Game& b, const std::function<bool()>& done)
{
    ::testing::AssertionResult waited = a.until([&] { return done() || !b.running(); });
    if (!waited || done())
        return waited;
    return b.until(done);
}

// Steers two games whose scripts are HostMenuEvents and ClientMenuEvents to
// where both play together: the host started first, the client told once it
// has joined, both told to shoot and start once both levels are loaded.
// Whether both came to play, each having shown a state of the other's
// skater; if not, the step that failed and why.
::testing::AssertionResult SetUpThroughTheMenus(Game& host, Game& client, const std::string& env)
{
    if (!host.start("-R320,240", env) || !client.start("-R320,240", env))
        return ::testing::AssertionFailure() << "a game did not start";
    if (auto joined = BothUntil(client, host, [&] { return client.logs("NetMenu state = 7\n"); }); !joined)
        return joined << "\n(waiting for the client to join)";
    client.signal("joined");
    if (auto loaded = BothUntil(host, client,
                                [&] {
                                    return Occurrences(host.log(), "NETGAME_SetupPlayer") == 2 &&
                                           Occurrences(client.log(), "NETGAME_SetupPlayer") == 2;
                                });
        !loaded)
        return loaded << "\n(waiting for both levels to load)";
    host.signal("shoot");
    client.signal("shoot");
    if (auto playing = BothUntil(
            host, client,
            [&] { return !receivedPlaces(host.trace(), 1).empty() && !receivedPlaces(client.trace(), 0).empty(); });
        !playing)
        return playing << "\n(waiting for each game to show the other's skater)";
    return ::testing::AssertionSuccess();
}

// Two games started without -N: the host chooses network play, "HOST" with a
// typed name, "trick attack", a skater and level 0; the client "JOIN", the
// next skater, types 127.0.0.1 and joins the session listed. Both agree on the
// options, show the versus picture while their loading screens wait and play
// together; the client killed while the host is paused (its clock stands, so
// its timed level cannot end first), the host plays on alone until its F12.
TEST_F(NetPlay, TwoPlayersSetUpTrickAttackThroughTheMenus)
{
    Game host(dir.path() / "host", HostMenuEvents(true));
    Game client(dir.path() / "client", ClientMenuEvents());
    const std::string paced = env + " CORVEL_FRAME_MICROS=1500";
    const ::testing::AssertionResult played = SetUpThroughTheMenus(host, client, paced);
    ASSERT_TRUE(played) << host.log().substr(0, 20000) << "\n----\n" << client.log().substr(0, 20000);
    // Paused: two passes with one game clock.
    const size_t before = host.trace().size();
    host.signal("pause");
    ASSERT_TRUE(host.until([&] {
        const auto rows = host.trace();
        for (size_t i = before + 1; i < rows.size(); ++i)
            if (rows[i][1] == rows[i - 1][1])
                return true;
        return false;
    }));
    client.killNow();
    ASSERT_TRUE(host.until([&] { return host.logs("\" has left\r\n"); }));
    EXPECT_TRUE(DroppedForSilenceBefore(host.log(), "\" has left\r\n"));
    // Resumed, the host plays on alone.
    host.signal("resume");
    const size_t atLoss = host.trace().size();
    ASSERT_TRUE(host.until([&] { return host.trace().size() > atLoss + 100; }));
    host.signal("quit");
    EXPECT_EQ(host.wait(), 0);
    EXPECT_TRUE(SkaterMovesAfter(host.trace(), atLoss, 0));
    const std::string hostLog = host.log(), clientLog = client.log();
    for (const std::string* log : {&hostLog, &clientLog}) {
        EXPECT_NE(log->find("NetMenu state = 10\n"), std::string::npos);
        EXPECT_NE(log->find("Options set: 0 1 L0 G5 "), std::string::npos) << *log;
    }
    // The client's first options carry the level it has not chosen (-1), which
    // the host refuses; nothing else is.
    EXPECT_EQ(Occurrences(clientLog, "Net: refused"), 0);
    EXPECT_EQ(Occurrences(hostLog, "Net: refused"),
              Occurrences(hostLog, "Net: refused options message from 2: a value out of range"));
    EXPECT_NE(hostLog.find("\"KIM\" has joined"), std::string::npos);
    // Both loading screens showed the versus picture while they waited.
    EXPECT_TRUE(ShowsVersus(host.shot()));
    EXPECT_TRUE(ShowsVersus(client.shot()));
    // The session listed under the host's typed name.
    EXPECT_EQ(Occurrences(clientLog, "NetMenu state = 4\n"), 1);
}

// The sample's folders in network play: the set-up of
// TwoPlayersSetUpTrickAttackThroughTheMenus, both playing until their F12;
// neither game logs a failed check but the machine's.
TEST_F(NetPlay, TheSampleSetsUpAndPlaysTrickAttackWithNoFailedCheckOfTheData)
{
    Game host(dir.path() / "host", HostMenuEvents(false), "", fixture::WriteSampleFolder);
    Game client(dir.path() / "client", ClientMenuEvents(), "", fixture::WriteSampleFolder);
    const ::testing::AssertionResult played = SetUpThroughTheMenus(host, client, env + " CORVEL_FRAME_MICROS=1500");
    client.signal("quit");
    host.signal("quit");
    ASSERT_TRUE(played) << host.log().substr(0, 20000) << "\n----\n" << client.log().substr(0, 20000);
    EXPECT_EQ(client.wait(), 0) << client.errors();
    EXPECT_EQ(host.wait(), 0) << host.errors();
    const std::string hostLog = host.log(), clientLog = client.log();
    EXPECT_NE(hostLog.find("\"KIM\" has joined"), std::string::npos) << hostLog.substr(0, 20000);
    for (const std::string* log : {&hostLog, &clientLog}) {
        EXPECT_NE(log->find("Options set: 0 1 L0 G5 "), std::string::npos);
        EXPECT_EQ(fixture::SampleFailedChecks(*log), std::vector<std::string>{});
    }
}

// ---- Backing out of the network menus --------------------------------------------

// The shell's screens in the order the log names them.
std::vector<int> ScreensOf(const std::string& log)
{
    std::vector<int> screens;
    for (const std::string& line : TextLines(log))
        if (line.rfind("Screen ", 0) == 0)
            screens.push_back(std::atoi(line.c_str() + 7));
    return screens;
}

// From the main menu, where the wheel still stands on network play: PLAY
// (one to the left), the skater select's menu and "continue", level 0, the
// loading screen passed; the level plays until the test says "quit".
void PlayLevelZero(GameKeys& s, int frame)
{
    s.tap(frame, "Left");
    s.tap(frame + 30, "Return");
    s.tap(frame + 80, "Return");
    s.tap(frame + 110, "Return");
    s.tap(frame + 160, "Return");
    s.hold(frame + 200, "Space", true);
    s.hold(frame + 230, "Space", false);
    s.wait(frame + 240, "quit");
    s.hold(frame + 241, "F12", true);
}

// A way into the network menus and out again by backing out, from the
// main menu: the keys up to where the player backs out, what the game's log
// shows once it is there (the test then says "there"), the back-outs, and
// the screens the shell runs.
struct BackOutPath {
    const char* name;
    std::vector<std::pair<int, std::string>> keys; // frame, key
    const char* there = nullptr;                   // nullptr: no wait
    int backs;                                     // V taps from frame 0 after the wait
    std::vector<int> screens;                      // up to the main menu again
    enum Peer { kNone, kFullSession, kSilentHost, kHeldGamePort } peer = kNone;
};

std::vector<BackOutPath> BackOutPaths()
{
    // The wheel to network play, accepted: the network game select.
    const std::vector<std::pair<int, std::string>> network = {{10, "Right"}, {40, "Return"}};
    auto with = [&](std::vector<std::pair<int, std::string>> more) {
        std::vector<std::pair<int, std::string>> keys = network;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    // JOIN, the skater select's menu and "continue": the connection panel.
    const auto joinerToConnect = with({{80, "Right"}, {100, "Return"}, {150, "Return"}, {180, "Return"}});
    auto joinerLooks = joinerToConnect;
    joinerLooks.push_back({220, "Return"});
    // HOST, trick attack, the skater, level 0: the connection panel.
    const auto hostToConnect =
        with({{80, "Return"}, {120, "Return"}, {170, "Return"}, {200, "Return"}, {250, "Return"}});
    auto hostHosts = hostToConnect;
    hostHosts.push_back({290, "Return"});
    const std::vector<int> joinerBack = {0, 18, 1, 19, 1, 18, 0};
    return {
        {"the network game select", network, nullptr, 1, {0, 18, 0}},
        {"the host's skater select", with({{80, "Return"}, {120, "Return"}}), nullptr, 2, {0, 18, 10, 1, 10, 0}},
        {"a joiner's skater select", with({{80, "Right"}, {100, "Return"}}), nullptr, 2, {0, 18, 1, 18, 0}},
        {"looking", joinerLooks, "NetMenu state = 4\n", 3, joinerBack},
        {"joining failed", joinerLooks, "NetMenu state = 3\n", 3, joinerBack, BackOutPath::kFullSession},
        {"connection lost", joinerLooks, "NetMenu state = 3\n", 3, joinerBack, BackOutPath::kSilentHost},
        {"the host's connection panel", hostToConnect, "NetMenu state = 2\n", 4, {0, 18, 10, 1, 2, 19, 2, 1, 10, 0}},
        {"hosting failed",
         hostHosts,
         "NetMenu state = 3\n",
         4,
         {0, 18, 10, 1, 2, 19, 2, 1, 10, 0},
         BackOutPath::kHeldGamePort},
    };
}

// Polls a session of the test's own on a thread: the peer a joining game
// meets, which says nothing.
class SilentPeer {
public:
    SilentPeer(const plat::NetSettings& settings, int maxPlayers) : session_(settings)
    {
        uint32_t id = 0;
        hosting_ = session_.Host(kNetGameApplication, "PEER", "PEER", maxPlayers, &id);
        thread_ = std::thread([this] {
            std::vector<uint8_t> buffer(4096);
            while (!stop_) {
                session_.Poll();
                uint32_t from = 0, to = 0;
                for (uint32_t size = uint32_t(buffer.size()); session_.ReceiveCount() > 0;
                     size = uint32_t(buffer.size()))
                    if (session_.Receive(&from, &to, buffer.data(), &size) != plat::NetReceive::Ok)
                        session_.DropOldest();
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
    }
    ~SilentPeer()
    {
        stop_ = true;
        thread_.join();
    }
    bool hosting() const { return hosting_; }

private:
    plat::NetSession session_;
    bool hosting_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Each way of backing out of the network menus goes back screen by screen to
// the main menu (the skater select before a joiner's connection, the level
// select before a host's), launching nothing; PLAY and level 0 then play a
// one-player game as after start-up: one skater, no session.
TEST_F(NetPlay, EachBackOutOfTheNetworkMenusGoesBackAndPlayThenPlaysOnePlayer)
{
    const std::vector<BackOutPath> paths = BackOutPaths();
    for (size_t n = 0; n < paths.size(); n++) {
        const BackOutPath& p = paths[n];
        SCOPED_TRACE(p.name);
        GameKeys s;
        int frame = 0;
        for (const auto& [at, key] : p.keys) {
            s.tap(at, key);
            frame = at;
        }
        frame += 40;
        if (p.there != nullptr) {
            // Accept is tapped while the session is looked for and joined.
            s.wait(frame, "there", p.peer == BackOutPath::kNone ? "" : "Return");
            frame += 20;
        }
        for (int i = 0; i < p.backs; i++, frame += 40)
            s.tap(frame, "V");
        PlayLevelZero(s, frame + 20);

        std::string runEnv = env;
        std::unique_ptr<SilentPeer> peer;
        std::unique_ptr<HeldUdpPort> held;
        if (p.peer == BackOutPath::kFullSession || p.peer == BackOutPath::kSilentHost) {
            peer = std::make_unique<SilentPeer>(settings, p.peer == BackOutPath::kFullSession ? 1 : 2);
            ASSERT_TRUE(peer->hosting());
            // The joiner gives up on a silent host sooner.
            if (p.peer == BackOutPath::kSilentHost)
                runEnv += " CORVEL_NET_TIMEOUT=1500";
        } else if (p.peer == BackOutPath::kHeldGamePort) {
            held = std::make_unique<HeldUdpPort>();
            runEnv += " CORVEL_NET_GAME_PORT=" + std::to_string(held->port());
        }
        const fs::path folder = dir.path() / std::to_string(n);
        Game game(folder, s.text());
        ASSERT_TRUE(game.start("-R320,240", runEnv));
        if (p.there != nullptr) {
            ASSERT_TRUE(game.until([&] { return game.logs(p.there); }));
            game.signal("there");
        }
        ASSERT_TRUE(game.until([&] { return game.trace().size() > 30; }));
        game.signal("quit");
        EXPECT_EQ(game.wait(), 0) << game.errors();
        const std::string log = game.log();
        std::vector<int> screens = p.screens, ran = ScreensOf(log);
        screens.insert(screens.end(), {1, 2, 6});
        // The level's clock may end it before the quit: the main menu then.
        if (ran.size() == screens.size() + 1 && ran.back() == 0)
            ran.pop_back();
        EXPECT_EQ(ran, screens) << log.substr(0, 20000);
        EXPECT_EQ(Occurrences(log, "Launch the game "), 1);
        EXPECT_NE(log.find("Launch the game 0 3\n"), std::string::npos);
        if (p.there != nullptr) {
            EXPECT_NE(log.find("NetMenu state = 11\n"), std::string::npos);
        }
        // One skater and no session column in every pass of the level.
        const auto rows = game.trace();
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows)
            ASSERT_EQ(row.size(), 3u + 6u) << "a pass of more than one skater";
        EXPECT_EQ(Occurrences(log, "NETGAME_SetupPlayer"), 1);
    }
}

// The host backs out of its skater select (back to the mode select), comes
// back, picks the edited park and backs out of the connection panel (back to
// the level select), then picks level 0 and hosts: both games play level 0,
// and the joiner refuses nothing of the host.
TEST_F(NetPlay, AHostWhoBackedOutAndCameBackHostsTheLevelItChose)
{
    GameKeys h;
    h.tap(10, "Right");
    h.tap(40, "Return");
    h.tap(70, "Down"); // "NAME"
    h.tap(TypeName(h, 76, {"Z", "E", "K", "E"}) + 10, "Return");
    h.tap(240, "Return"); // "trick attack"
    h.tap(290, "V");      // back to the mode select
    h.tap(330, "Return"); // "trick attack" again
    h.tap(380, "Return"); // the skater select: its menu, "continue"
    h.tap(410, "Return");
    h.tap(450, "Right"); // the edited park
    h.tap(480, "Return");
    h.tap(520, "V");    // back to the level select
    h.tap(560, "Left"); // level 0
    const int connect = ChooseLevelZero(h, 590);
    h.tap(connect + 10, "Return"); // "TCP/IP": host
    h.hold(connect + 20, "Space", true);
    PlayFromTheLoadingScreen(h, connect + 21, false);

    Game host(dir.path() / "host", h.text());
    Game client(dir.path() / "client", ClientMenuEvents());
    const ::testing::AssertionResult played = SetUpThroughTheMenus(host, client, env + " CORVEL_FRAME_MICROS=1500");
    client.signal("quit");
    host.signal("quit");
    ASSERT_TRUE(played) << host.log().substr(0, 20000) << "\n----\n" << client.log().substr(0, 20000);
    EXPECT_EQ(client.wait(), 0) << client.errors();
    EXPECT_EQ(host.wait(), 0) << host.errors();
    const std::string hostLog = host.log(), clientLog = client.log();
    EXPECT_EQ(ScreensOf(hostLog), (std::vector<int>{0, 18, 10, 1, 10, 1, 2, 19, 2, 19, 6}));
    for (const std::string* log : {&hostLog, &clientLog}) {
        EXPECT_NE(log->find("Options set: 0 1 L0 G5 "), std::string::npos) << *log;
        EXPECT_NE(log->find("Launch the game 0 5\n"), std::string::npos);
    }
    EXPECT_EQ(Occurrences(clientLog, "Net: refused"), 0) << clientLog;
}

} // namespace
