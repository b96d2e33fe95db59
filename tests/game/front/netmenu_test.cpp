// The network menu: choosing host or join with a typed name, the rows'
// choices and text entry, backing out, the session list's looks, and both
// connect runs against a second machine on 127.0.0.1, with the failures that
// keep the menu open.
#include "game/front/netmenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/front/frontloop.h"
#include "game/player.h"
#include "pc/d3dtimer.h"
#include "pc/dplay.h"
#include "pc/netgame.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/netmessages.h"
#include "support/netpeer.h"
#include "support/waits.h"

namespace {

using fixture::AsVector;

// The states the log names, in order.
std::vector<int> LoggedStates(const std::string& log)
{
    std::vector<int> states;
    const std::string tag = "NetMenu state = ";
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1))
        states.push_back(std::atoi(log.c_str() + at + tag.size()));
    return states;
}

TEST(NetMenuText, TypedKeysEditTheTextWithinFortyCharacters)
{
    struct Case {
        const char* name;
        std::string before;
        char key;
        std::string after;
    };
    const std::string forty(kNetMenuTextMax, 'Q');
    const Case cases[] = {
        {"a character is added", "KIM", 'O', "KIMO"}, {"backspace takes the last one", "KIM", 8, "KI"},
        {"backspace on an empty text", "", 8, ""},    {"no key", "KIM", 0, "KIM"},
        {"full at forty", forty, 'X', forty},         {"Return is not part of a name", "KIM", 13, "KIM"},
        {"nor Escape or Tab", "KIM", 27, "KIM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char text[64];
        std::memset(text, '#', sizeof text);
        std::memcpy(text, c.before.c_str(), c.before.size() + 1);
        int length = int(c.before.size());
        NetMenu_TypeKey(text, int(sizeof text), &length, c.key);
        EXPECT_EQ(std::string(text), c.after);
        EXPECT_EQ(length, int(c.after.size()));
        // Nothing past the terminator is touched.
        for (size_t i = std::max(c.before.size(), c.after.size()) + 1; i < sizeof text; i++)
            ASSERT_EQ(text[i], '#') << i;
    }
    // A smaller buffer than forty characters holds its own limit.
    char small[8] = "ABCDEFG";
    int length = 7;
    NetMenu_TypeKey(small, int(sizeof small), &length, 'H');
    EXPECT_STREQ(small, "ABCDEFG");
    // A length out of step with the text is brought inside it.
    length = 200;
    NetMenu_TypeKey(small, int(sizeof small), &length, 8);
    EXPECT_STREQ(small, "ABCDEF");
}

class NetMenu : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        StartTestLog();
        FontManager::Init();
        writeData("mainf.fnt", fixture::MenuFont());
        writeData("r7font2.fnt", fixture::MenuFont());
        writeData("QMR/ntbk.bmp", fixture::TwoColourPicture(64, 32, 0x102030, 0x102030));
        std::strcpy(gNetGame.playerName, "KIM");
    }
    void TearDown() override
    {
        NETGAME_Shutdown();
        FrontScreenTest::TearDown();
    }
    // Keys pressed for a frame, `gap` frames apart, from `first` on.
    void type(uint32_t first, const std::vector<plat::Key>& keys, uint32_t gap = 3)
    {
        for (size_t i = 0; i < keys.size(); i++)
            keys_.tap(first + gap * uint32_t(i), keys[i]);
    }
    std::vector<int> states() const { return LoggedStates(log()); }

    // No side's silence is under test: the time-out only bounds a hung join
    // or handshake.
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    NetEnvironment env{settings};
};

TEST_F(NetMenu, ChoiceModeChoosesHostOrJoinAndSetsTrickAttack)
{
    struct Case {
        const char* name;
        std::vector<plat::Key> keys;
        bool host;
        const char* playerName;
    };
    const Case cases[] = {
        {"host on entry", {plat::KEY_Return}, true, "KIM"},
        {"right to join, a name typed",
         {plat::KEY_Right, plat::KEY_Down, plat::KEY_Backspace, plat::KEY_T, plat::KEY_Return},
         false,
         "KIT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTestLog();
        std::strcpy(gNetGame.playerName, "KIM");
        sounds_.played.clear();
        GGame = GAME_CAREER;
        gNetGame.host = !c.host;
        gNetGame.join = c.host;
        type(3, c.keys, 4);
        EXPECT_EQ(NetMenu_Main(0), 1);
        EXPECT_EQ(gNetGame.host, c.host);
        EXPECT_EQ(gNetGame.join, !c.host);
        EXPECT_STREQ(gNetGame.playerName, c.playerName);
        EXPECT_EQ(GGame, GAME_TRICK);
        EXPECT_EQ(states(), (std::vector<int>{1, 10}));
        EXPECT_EQ(soundIds(), std::vector<int>{145});
        EXPECT_NE(log().find("Start NetMenu\n"), std::string::npos);
        EXPECT_NE(log().find("Exit NetMenu\n"), std::string::npos);
        // Choosing connects nothing; the dialog is skipped from now on.
        EXPECT_FALSE(gNetGame.inSession);
        EXPECT_TRUE(gNetGame.skipDialog);
    }
}

TEST_F(NetMenu, ChoicesWrapAndTheOnlyConnectionTypeStays)
{
    struct Case {
        const char* name;
        int mode;
        std::vector<plat::Key> keys;
        int gameOption, connectionOption;
    };
    const Case cases[] = {
        {"right past JOIN wraps to HOST", 0, {plat::KEY_Right, plat::KEY_Right, plat::KEY_V}, 0, 0},
        {"left past HOST wraps to JOIN", 0, {plat::KEY_Left, plat::KEY_V}, 1, 0},
        {"left keeps TCP/IP", 2, {plat::KEY_Left, plat::KEY_Left, plat::KEY_V}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gNetMenu.gameOptions[0] = gNetMenu.connectionOptions[0] = 0;
        gNetGame.host = true;
        type(3, c.keys, 4);
        EXPECT_EQ(NetMenu_Main(c.mode), -1);
        EXPECT_EQ(gNetMenu.gameOptions[0], c.gameOption);
        EXPECT_EQ(gNetMenu.connectionOptions[0], c.connectionOption);
    }
}

TEST_F(NetMenu, TheNameTakesKeysOnlyWhileHighlightedAndAHeldKeyOnce)
{
    struct Press {
        uint32_t down, up;
        plat::Key key;
    };
    struct Case {
        const char* name;
        std::string before;
        std::vector<Press> presses;
        std::string after;
    };
    const std::string thirtyEight(38, 'Q');
    const Case cases[] = {
        {"not highlighted", "KIM", {{3, 4, plat::KEY_K}, {8, 9, plat::KEY_N1}}, "KIM"},
        {"highlighted", "KIM", {{3, 4, plat::KEY_Down}, {8, 9, plat::KEY_E}, {12, 13, plat::KEY_N1}}, "KIME1"},
        {"held for many frames", "KIM", {{3, 4, plat::KEY_Down}, {8, 30, plat::KEY_E}}, "KIME"},
        {"backspace on empty",
         "",
         {{3, 4, plat::KEY_Down}, {8, 9, plat::KEY_Backspace}, {12, 13, plat::KEY_Backspace}},
         ""},
        {"forty at most",
         thirtyEight,
         {{3, 4, plat::KEY_Down}, {8, 9, plat::KEY_K}, {12, 13, plat::KEY_I}, {16, 17, plat::KEY_M}},
         thirtyEight + "KI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(gNetGame.playerName, 0, sizeof gNetGame.playerName);
        std::strcpy(gNetGame.playerName, c.before.c_str());
        for (const Press& p : c.presses) {
            keys_.at(p.down, p.key, true);
            keys_.at(p.up, p.key, false);
        }
        keys_.tap(40, plat::KEY_Escape);
        EXPECT_EQ(NetMenu_Main(0), -1);
        EXPECT_EQ(std::string(gNetGame.playerName), c.after);
        for (size_t i = c.after.size(); i < sizeof gNetGame.playerName; i++)
            ASSERT_EQ(gNetGame.playerName[i], '\0') << i;
    }
}

TEST_F(NetMenu, ReturnOnTheNameAcceptsWithoutTypingIt)
{
    type(3, {plat::KEY_Down, plat::KEY_Return}, 4);
    EXPECT_EQ(NetMenu_Main(0), 1);
    EXPECT_STREQ(gNetGame.playerName, "KIM");
}

TEST_F(NetMenu, TheAddressIsTypedWhereItsPositionStands)
{
    gNetGame.host = false;
    gNetGame.join = true;
    type(3, {plat::KEY_Down, plat::KEY_N1, plat::KEY_N2, plat::KEY_N7, plat::KEY_Period, plat::KEY_N0,
             plat::KEY_Backspace, plat::KEY_N9, plat::KEY_Escape});
    EXPECT_EQ(NetMenu_Main(2), -1);
    EXPECT_STREQ(gNetGame.hostAddress, "127.9");
    EXPECT_EQ(gNetMenu.addressPosition, 5);
}

// Every letter that is also a pad button (W A S D move, V backs out, B C
// circle and square, P start, O select) types into the name and the
// address and does nothing else; Return accepts, the arrows move and Escape
// backs out there as anywhere.
TEST_F(NetMenu, ThePadsLettersTypeIntoTheNameAndTheAddressAndDoNothingElse)
{
    const std::vector<plat::Key> padLetters = {plat::KEY_W, plat::KEY_A, plat::KEY_S, plat::KEY_D, plat::KEY_V,
                                               plat::KEY_B, plat::KEY_C, plat::KEY_P, plat::KEY_O};
    std::vector<plat::Key> keys = {plat::KEY_Down, plat::KEY_Backspace, plat::KEY_Backspace, plat::KEY_Backspace};
    keys.insert(keys.end(), padLetters.begin(), padLetters.end());
    keys.push_back(plat::KEY_N7);
    // Up to the choice, right to JOIN, down to the name again, accepted.
    keys.insert(keys.end(), {plat::KEY_Up, plat::KEY_Right, plat::KEY_Down, plat::KEY_Return});
    type(3, keys, 4);
    EXPECT_EQ(NetMenu_Main(0), 1);
    EXPECT_STREQ(gNetGame.playerName, "WASDVBCPO7");
    EXPECT_FALSE(gNetGame.host);
    EXPECT_TRUE(gNetGame.join);
    EXPECT_EQ(states(), (std::vector<int>{1, 10}));

    // The address: the same letters and an address after them, then Return
    // starts the look, and Escape backs out of it.
    StartTestLog();
    gNetGame.hostAddress[0] = '\0';
    keys = {plat::KEY_Down};
    keys.insert(keys.end(), padLetters.begin(), padLetters.end());
    keys.insert(keys.end(), {plat::KEY_N1, plat::KEY_N2, plat::KEY_N7, plat::KEY_Period, plat::KEY_N0, plat::KEY_Period,
                             plat::KEY_N0, plat::KEY_Period, plat::KEY_N1, plat::KEY_Return});
    type(3, keys, 4);
    keys_.tap(3 + 4 * uint32_t(keys.size()) + 20, plat::KEY_Escape);
    EXPECT_EQ(NetMenu_Main(2), -1);
    EXPECT_STREQ(gNetGame.hostAddress, "WASDVBCPO127.0.0.1");
    EXPECT_EQ(states(), (std::vector<int>{2, 6, 4, 11}));
}

TEST_F(NetMenu, TheJoiningPlayersSkaterBecomesPlayerTwos)
{
    struct Case {
        bool host;
        int player2;
    };
    for (const Case c : {Case{false, 7}, Case{true, 2}}) {
        Player_SetSkater(7, 0);
        Player_SetSkater(2, 1);
        gNetGame.host = c.host;
        keys_.tap(3, plat::KEY_V);
        EXPECT_EQ(NetMenu_Main(2), -1);
        EXPECT_EQ(Player_GetSkater(1), c.player2);
        EXPECT_EQ(Player_GetSkater(0), 7);
    }
}

TEST_F(NetMenu, TriangleBacksOutFromLookingAndTheBoundSessionObjectStays)
{
    gNetGame.host = false;
    gNetGame.join = true;
    type(3, {plat::KEY_Return, plat::KEY_V}, 20);
    sounds_.played.clear();
    EXPECT_EQ(NetMenu_Main(2), -1);
    EXPECT_EQ(states(), (std::vector<int>{2, 6, 4, 11}));
    EXPECT_EQ(soundIds(), std::vector<int>{146});
    EXPECT_NE(DPLAY_Connection()->play, nullptr);
    EXPECT_TRUE(gNetGame.tcpipPrepared);
    EXPECT_TRUE(gNetGame.enabled);
    EXPECT_FALSE(gNetGame.inSession);
}

TEST_F(NetMenu, SessionsAreLookedForEverySecondUntilFoundThenEveryFiveSeconds)
{
    plat::NetSession host{settings};
    uint32_t hostId = 0;
    ASSERT_TRUE(host.Host(kNetGameApplication, "table", "host", 2, &hostId));
    gNetGame.host = false;
    gNetGame.join = true;
    gNetMenu.mode = 2;
    NetMenuScreen screen;
    screen.state = NETMENU_STARTLOOKING;
    Vblanks.store(1000);
    screen.step();
    ASSERT_EQ(screen.state, NETMENU_LOOKING);
    // The first look goes at once.
    std::vector<unsigned> gaps;
    for (int looks = 0; looks < 100 && screen.sessionCount == 0; looks++) {
        Vblanks.store(screen.refreshTime);
        screen.step();
        gaps.push_back(screen.refreshTime - Vblanks.load());
        for (int i = 0; i < 20; i++) {
            host.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_EQ(screen.sessionCount, 1);
    ASSERT_GE(gaps.size(), 2u);
    for (size_t i = 0; i + 1 < gaps.size(); i++)
        EXPECT_EQ(gaps[i], kNetMenuLookEmpty) << i;
    EXPECT_EQ(gaps.back(), kNetMenuLookFound);
    EXPECT_STREQ(screen.sessionItems[0]->text, "table");
    EXPECT_TRUE(screen.sessionItems[0]->selectable);
    EXPECT_EQ(screen.sessionMenu->getHighlighted(), 0);
    // Not again before the time.
    const unsigned next = screen.refreshTime;
    Vblanks.store(next - 1);
    screen.step();
    EXPECT_EQ(screen.refreshTime, next);
    Vblanks.store(next);
    screen.step();
    EXPECT_EQ(screen.refreshTime, next + kNetMenuLookFound);
}

// Polls `session` on a thread until the test is done; the host among them
// sends its options to whoever joined, again and again.
class Poller {
public:
    Poller(plat::NetSession& session, std::vector<uint8_t> options = {})
        : thread_([this, &session, options] {
              uint32_t from = 0, to = 0;
              std::vector<uint8_t> buffer(4096);
              int pass = 0;
              while (!stop_) {
                  session.Poll();
                  for (uint32_t size = uint32_t(buffer.size()); session.ReceiveCount() > 0;
                       size = uint32_t(buffer.size()))
                      if (session.Receive(&from, &to, buffer.data(), &size) != plat::NetReceive::Ok)
                          session.DropOldest();
                  if (!options.empty() && ++pass % 25 == 0)
                      session.Send(0, options.data(), options.size(), true);
                  std::this_thread::sleep_for(std::chrono::milliseconds(4));
              }
          })
    {}
    ~Poller()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(NetMenu, TheHostHostsAndAgreesTheOptionsWithThePeer)
{
    gNetGame.host = true;
    std::strcpy(gNetGame.playerName, "ZEKE");
    keys_.tap(3, plat::KEY_Return);
    std::atomic<bool> joined{false}, done{false};
    std::thread peerThread([&] {
        TestPeer peer{settings};
        joined = peer.JoinFirst(kNetGameApplication, "peer", {}, kHangMs);
        if (joined)
            peer.Send(AsVector(fixture::NetOptionsMessage(5, NETSTATE_SYNC, 0, 4, 0, GAME_TRICK)));
        // Answering until the game has taken the options.
        WaitFor([&] { return done.load(); }, [&] { peer.session.Poll(); }, kHangMs);
    });
    EXPECT_EQ(NetMenu_Main(2), 1);
    done = true;
    peerThread.join();
    EXPECT_TRUE(joined);
    EXPECT_EQ(states(), (std::vector<int>{2, 5, 7, 9, 10}));
    EXPECT_TRUE(gNetGame.inSession);
    EXPECT_TRUE(NETGAME_IsHost());
    EXPECT_EQ(gNetGame.peerOptions.skater2, 4);
    EXPECT_NE(log().find("Options set:"), std::string::npos) << log();
}

TEST_F(NetMenu, TheJoiningPlayerTypesTheAddressPicksTheSessionAndJoins)
{
    plat::NetSession host{settings};
    uint32_t hostId = 0;
    ASSERT_TRUE(host.Host(kNetGameApplication, "ZEKE", "ZEKE", 2, &hostId));
    Poller hostPoller(host, AsVector(fixture::NetOptionsMessage(9, NETSTATE_SYNC, 3, 0, 0, GAME_TRICK)));
    gNetGame.host = false;
    gNetGame.join = true;
    type(3, {plat::KEY_Down, plat::KEY_N1, plat::KEY_N2, plat::KEY_N7, plat::KEY_Period, plat::KEY_N0, plat::KEY_Period,
             plat::KEY_N0, plat::KEY_Period, plat::KEY_N1, plat::KEY_Return});
    // Accept every tenth frame until a session is listed and joined: the host
    // answers on its own thread, however many frames that takes. Only a hung
    // run backs out (triangle), to fail below.
    const uint32_t from = plat::FlipCount() + 50;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    uint32_t lastTap = 0;
    keys_.onPump = [&] {
        const uint32_t f = plat::FlipCount();
        if (f < from || (f - from) % 10 != 0 || f == lastTap || gNetGame.inSession)
            return;
        lastTap = f;
        // Down from the next frame, up on the one after.
        keys_.tap(1, std::chrono::steady_clock::now() < giveUp ? plat::KEY_Return : plat::KEY_V);
    };
    EXPECT_EQ(NetMenu_Main(2), 1);
    keys_.onPump = nullptr;
    EXPECT_STREQ(gNetGame.hostAddress, "127.0.0.1");
    EXPECT_EQ(states(), (std::vector<int>{2, 6, 4, 7, 9, 10}));
    EXPECT_TRUE(gNetGame.inSession);
    EXPECT_FALSE(NETGAME_IsHost());
    EXPECT_EQ(gNetGame.peerOptions.skater1, 3);
    EXPECT_NE(log().find("Options set:"), std::string::npos) << log();
}

TEST_F(NetMenu, AFailedHostOrJoinIsNotReportedAsConnected)
{
    struct Case {
        const char* name;
        bool host;
        const char* status;
    };
    // A game port of its own that the full session below holds (the
    // fixture leaves the game port to the system).
    settings.gamePort = FreeUdpPort();
    NetEnvironment takenPorts{settings};
    for (const Case c : {Case{"host", true, "Hosting failed"}, Case{"join", false, "Joining failed"}}) {
        SCOPED_TRACE(c.name);
        NETGAME_Shutdown();
        // The ports are taken by a full session: hosting cannot open them, and
        // a join is refused.
        plat::NetSession other{settings};
        uint32_t id = 0;
        ASSERT_TRUE(other.Host(kNetGameApplication, "full", "other", 2, &id));
        TestPeer second{settings};
        ASSERT_TRUE(second.JoinFirst(
            kNetGameApplication, "second", [&] { other.Poll(); }, kHangMs));
        Poller otherPoller(other);
        Poller secondPoller(second.session);
        gNetGame.host = c.host;
        gNetGame.join = !c.host;
        gNetMenu.mode = 2;
        NetMenuScreen screen;
        screen.state = c.host ? NETMENU_HOST : NETMENU_STARTLOOKING;
        screen.step();
        if (!c.host) {
            // Looks until the full session is listed, then accepts it.
            ASSERT_TRUE(WaitFor(
                [&] {
                    Vblanks.store(screen.refreshTime);
                    screen.step();
                    return screen.sessionCount > 0;
                },
                {}, kHangMs));
            Pad[0].Cross.Triggered = 1;
            screen.step();
        }
        EXPECT_EQ(screen.state, NETMENU_FAILED);
        EXPECT_STREQ(screen.status, c.status);
        EXPECT_FALSE(gNetGame.inSession);
        // The menu stays until triangle.
        for (int i = 0; i < 5; i++)
            screen.step();
        int result = 0;
        EXPECT_FALSE(screen.isDone(&result));
        Pad[1].Triangle.Triggered = 1;
        screen.step();
        EXPECT_TRUE(screen.isDone(&result));
        EXPECT_EQ(result, -1);
    }
}

} // namespace
