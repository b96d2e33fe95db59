/*
 * Exercises the connection and chat dialogs at three levels. At the lowest, single events go
 * straight to the dialog procedure and the dialog's controls are read back; above that, whole
 * dialogs run from a script file named by an environment variable, or from mouse and key input
 * queued for a simulated screen. Two further tests draw a dialog without running it and compare
 * the frame's hash. The other side of each session is a real one in the same process, so it has to
 * be polled while the dialog waits for it. Results are read mostly from the dialog, the connection
 * object and the log.
 */
#include "pc/netdialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/netgame.h"
#include "platform/dialogview.h"
#include "support/dialogscreen.h"
#include "support/logfile.h"
#include "support/netpeer.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace {

using plat::DialogEvent;

// The connection dialog driven event by event, as a user would.
class ConnectionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        conn = DPLAY_Init();
        // Init has to come first: it fills the provider list that choose() searches.
        send({DialogEvent::Init});
    }
    void send(const plat::DialogMsg& m) { NETGAME_ConnectionDialogProc(dialog, m, conn); }
    // `host` hosts the session "far" until the ticking dialog lists it.
    bool hostAndList(plat::NetSession& host)
    {
        // A failed Host() short-circuits the wait. Otherwise each round sends one timer tick,
        // which may refill the list, and polls the host so that it can answer the search.
        uint32_t id = 0;
        return host.Host(kNetGameApplication, "far", "far", 2, &id) &&
               WaitFor(
                   [&] {
                       send({DialogEvent::Timer, 1});
                       return dialog.ItemCount(IDC_SESSIONS) > 0;
                   },
                   [&] { host.Poll(); }, kHangMs);
    }
    void choose(const char* provider)
    {
        // The procedure sees only the events passed to it here, so the changed selection is
        // followed by its SelChange by hand.
        dialog.Select(IDC_PROVIDERS, dialog.FindItem(IDC_PROVIDERS, provider));
        send({DialogEvent::SelChange, IDC_PROVIDERS});
    }

    TempDir dir;
    ResetScope reset;
    // No side's silence is under test: the time-out only bounds a hung join.
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    // Built from settings, so it must stay declared after it; members are constructed in
    // declaration order.
    NetEnvironment env{settings};
    DPlayConnection* conn = nullptr;
    plat::Dialog dialog{NETDIALOG_ConnectionSpec()};
};

TEST_F(ConnectionDialog, AProviderMustBeChosenBeforeHostOrJoin)
{
    ASSERT_EQ(dialog.ItemCount(IDC_PROVIDERS), 2);
    EXPECT_EQ(dialog.ItemText(IDC_PROVIDERS, dialog.Selection(IDC_PROVIDERS)), "<Select a service provider>");
    EXPECT_FALSE(dialog.Enabled(IDC_HOST));
    EXPECT_FALSE(dialog.Enabled(IDC_JOIN));

    choose("TCP/IP");
    ASSERT_NE(conn->play, nullptr);
    EXPECT_TRUE(dialog.Enabled(IDC_HOST));
    EXPECT_TRUE(dialog.Enabled(IDC_JOIN));
    // Timer 1 is the one whose ticks refresh the session list, so it runs while a provider is
    // chosen and stops when the choice is taken back.
    EXPECT_TRUE(dialog.TimerRunning(1));
    // Choosing it again lets the object go and makes a fresh one.
    uint32_t id = 0;
    // Hosting marks the old object: if choosing again kept it, IsHost() below would still be true.
    ASSERT_TRUE(conn->play->Host(kNetGameApplication, "old", "old", 2, &id));
    choose("TCP/IP");
    ASSERT_NE(conn->play, nullptr);
    EXPECT_FALSE(conn->play->IsHost());

    choose("<Select a service provider>");
    EXPECT_EQ(conn->play, nullptr);
    EXPECT_FALSE(dialog.Enabled(IDC_HOST));
    EXPECT_FALSE(dialog.Enabled(IDC_JOIN));
    EXPECT_FALSE(dialog.TimerRunning(1));
    // Without an object, Host and Join do nothing.
    send({DialogEvent::Command, IDC_HOST});
    EXPECT_FALSE(dialog.Ended());
}

TEST_F(ConnectionDialog, TheSessionListRefreshesEveryTickWhileEmptyEvery11WithSessions)
{
    choose("TCP/IP");
    // The fill counter is compared by difference, since choosing the provider may already have
    // filled the list.
    int before = NETDIALOG_SessionListFills();
    for (int i = 0; i < 5; ++i)
        send({DialogEvent::Timer, 1});
    EXPECT_EQ(NETDIALOG_SessionListFills() - before, 5);

    plat::NetSession host{settings};
    ASSERT_TRUE(hostAndList(host));
    EXPECT_EQ(dialog.ItemText(IDC_SESSIONS, 0), "far");
    before = NETDIALOG_SessionListFills();
    // 22 ticks are two full periods of 11, so exactly two refills fall among them wherever in its
    // period the tick count stood when the session was listed.
    for (int i = 0; i < 22; ++i)
        send({DialogEvent::Timer, 1});
    EXPECT_EQ(NETDIALOG_SessionListFills() - before, 2);
}

TEST_F(ConnectionDialog, JoinWithNothingSelectedStaysOpen)
{
    choose("TCP/IP");
    // The failed join is only logged, with E_FAIL as its code; the user can still pick a session
    // or cancel. Cancel then ends the dialog with 0 and lets the connection object go.
    send({DialogEvent::Command, IDC_JOIN});
    EXPECT_FALSE(dialog.Ended());
    EXPECT_NE(TestLog().find("DPlay Error! #80004005   line:"), std::string::npos);
    send({DialogEvent::Cancel});
    EXPECT_TRUE(dialog.Ended());
    EXPECT_EQ(dialog.Result(), 0);
    EXPECT_EQ(conn->play, nullptr);
}

// TCP/IP chosen, a session found and selected: Host and Join ready.
TEST_F(ConnectionDialog, GoldenFrameWithASessionFound)
{
    choose("TCP/IP");
    plat::NetSession host{settings};
    ASSERT_TRUE(hostAndList(host));
    dialog.Select(IDC_SESSIONS, 0);
    plat::DialogView view(dialog);
    DialogFrame frame;
    frame.draw(view);
    // Dumped before the checks, so the picture is there to look at when one of them fails.
    frame.dump("connection_dialog");
    // The session's entry lit across the list.
    const plat::DialogRect lit = view.ItemRect(IDC_SESSIONS, 0);
    // Probes near the entry's right edge, past the short name "far": the highlight must reach
    // there, while two pixels below the entry the background is still plain.
    EXPECT_NE(frame.at(lit.x + lit.w - 3, lit.y + 2), 0xFFFF);
    EXPECT_EQ(frame.at(lit.x + lit.w - 3, lit.y + lit.h + 2), 0xFFFF);
    EXPECT_EQ(frame.hash(), 0xa2ae26edu) << std::hex << frame.hash();
}

// The chat: the conversation so far, a line being typed, Send the default.
TEST(ChatDialog, GoldenFrameOfAConversation)
{
    plat::Dialog dialog{NETDIALOG_ChatSpec()};
    dialog.AppendText(IDC_CHAT_TRANSCRIPT, "\"peer\" has joined\r\nme>\thello\r\npeer>\thi there\r\n");
    dialog.SetText(IDC_CHAT_INPUT, "how are");
    plat::DialogView view(dialog);
    EXPECT_EQ(view.Focus(), IDC_CHAT_INPUT);
    DialogFrame frame;
    frame.draw(view);
    frame.dump("chat_dialog");
    // The transcript's lines, the third one ten pixels below the second.
    const plat::DialogRect talk = view.ControlRect(IDC_CHAT_TRANSCRIPT);
    // Counts the pixels of value 0 in one row across the transcript's width, so a row through text
    // gives more than none.
    auto rowInk = [&](int y) {
        int n = 0;
        for (int x = talk.x; x < talk.x + talk.w; ++x)
            n += frame.at(x, y) == 0 ? 1 : 0;
        return n;
    };
    // Lines are ten pixels apart, so offset 3 cuts the first, 3 + 2 * 10 = 23 the third, and 33
    // would cut a fourth. The text has three lines, so that row must be empty.
    EXPECT_GT(rowInk(talk.y + 3), 0);
    EXPECT_GT(rowInk(talk.y + 23), 0);
    EXPECT_EQ(rowInk(talk.y + 33), 0);
    EXPECT_EQ(frame.hash(), 0x4ea69fbau) << std::hex << frame.hash();
}

// Scripted runs of the whole dialog.
class ScriptedDialog : public ::testing::Test {
protected:
    void SetUp() override { StartTestLog(); }
    // The variable belongs to the whole process; left set, it would point later tests at a script
    // in a directory of this one.
    void TearDown() override { unsetenv("CORVEL_DIALOGS"); }
    // Hosting chat-only as "me", the peer joined (polled only: the join
    // notice waits for the chat window).
    DPlayConnection* hostChat(TestPeer& peer)
    {
        // The options are parsed before the connection is made. The checks here are EXPECTs
        // because ASSERT needs a function returning void, so callers test HasFailure() before
        // going on.
        NETGAME_ParseOptions("-NCH");
        DPlayConnection* conn = DPLAY_Init();
        EXPECT_EQ(DPLAY_Create(conn), DP_OK);
        EXPECT_TRUE(DPLAY_ConnectTCPIP(conn, ""));
        EXPECT_EQ(DPLAY_HostSession(conn, "table", "me", kNetGameApplication), DP_OK);
        // Set by hand, as the session is hosted through the DPLAY calls directly.
        gNetGame.inSession = true;
        EXPECT_TRUE(peer.JoinFirst(
            kNetGameApplication, "peer", [&] { DPLAY_GetReceiveCount(conn); }, kHangMs));
        return conn;
    }
    // Whether the peer got the chat message "hello".
    static bool heardHello(TestPeer& peer)
    {
        PeerMessage m;
        // Other messages, and any of another length, are skipped until Next() gives up. Comparing
        // 6 bytes after the 4-byte type takes in the terminating zero, so the text must be exactly
        // "hello".
        while (peer.Next(&m, {}, kHangMs))
            if (m.bytes.size() == 13 && std::memcmp(m.bytes.data() + 4, "hello", 6) == 0)
                return true;
        return false;
    }
    void script(const std::string& text)
    {
        dir.write("dialogs.txt", text);
        setenv("CORVEL_DIALOGS", (dir.path() / "dialogs.txt").c_str(), 1);
    }

    TempDir dir;
    ResetScope reset;
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    NetEnvironment env{settings};
};

TEST_F(ScriptedDialog, WithoutNetworkingTheMessageBoxIsLoggedAndTheDialogCancelled)
{
    script("cancel\n");
    DPLAY_SetUnavailableForTest(true);
    EXPECT_EQ(NETGAME_ShowConnectionDialog(nullptr, DPLAY_Init()), DPERR_USERCANCEL);
    const std::string log = TestLog();
    EXPECT_NE(log.find("ERROR:  at netdialog.cpp line"), std::string::npos);
    EXPECT_NE(log.find("Message box: This application requires DirectX 5 or later.\n"), std::string::npos) << log;
}

TEST_F(ScriptedDialog, AScriptJoinsTheFirstSessionFound)
{
    // Controls go by number in a script: wait until list 1004 has an entry, pick its entry 0, then
    // click 1006, which joins.
    script("wait 1004 120\npick 1004 0\nclick 1006\n");
    plat::NetSession host{settings};
    uint32_t id = 0;
    ASSERT_TRUE(host.Host(kNetGameApplication, "far", "far", 2, &id));
    // The command-line path: the object exists and speaks TCP/IP already.
    DPlayConnection* conn = DPLAY_Init();
    ASSERT_EQ(DPLAY_Create(conn), DP_OK);
    ASSERT_TRUE(DPLAY_ConnectTCPIP(conn, ""));
    gNetGame.tcpipPrepared = true;
    // Starts as a failure, so that DP_OK can only come from the dialog's return.
    HRESULT r = E_FAIL;
    WhilePolling(host, [&] { r = NETGAME_ShowConnectionDialog(nullptr, conn); });
    EXPECT_EQ(r, DP_OK);
    // No host id but a player id: the session was joined, not hosted.
    EXPECT_EQ(conn->host, 0u);
    EXPECT_NE(conn->player, 0u);
    EXPECT_NE(TestLog().find("Dialog \"Choose A Connection\" ended with 1\n"), std::string::npos);
}

TEST_F(ScriptedDialog, TheChatShowsTheOwnLineAtOnceAndSendsIt)
{
    // Hosting, with a peer that hears the chat.
    TestPeer peer{settings};
    DPlayConnection* conn = hostChat(peer);
    ASSERT_FALSE(HasFailure());
    // Waiting for the join notice before typing fixes the order of the transcript's lines checked
    // below; waiting for "me>" before cancelling proves the own line appeared while the chat was
    // open.
    script("waittext 1000 120 has joined\ntype 1001 hello\nclick 1002\nwaittext 1000 120 me>\ncancel\n");
    NETGAME_RunChatDialog(conn);
    const std::string log = TestLog();
    EXPECT_NE(log.find("\"peer\" has joined\r\nme>\thello\r\n"), std::string::npos) << log;
    EXPECT_TRUE(heardHello(peer));
    EXPECT_EQ(gNetGame.chatWindow, nullptr);
}

// The dialogs answered at the screen, with the mouse and keys.
class DialogAtTheScreen : public ScriptedDialog {
protected:
    // As a member of the derived class it is constructed after the network environment and
    // destroyed before it.
    ScreenDialogBackend screen;
};

TEST_F(DialogAtTheScreen, TheMouseChoosesTcpIpAndHosts)
{
    // Where things are once the providers are listed.
    plat::Dialog layout{NETDIALOG_ConnectionSpec()};
    layout.AddItem(IDC_PROVIDERS, "<Select a service provider>", 0);
    const int tcpip = layout.AddItem(IDC_PROVIDERS, "TCP/IP", 1);
    plat::DialogView geometry{layout};
    plat::DialogInput open;
    open.kind = plat::DialogInput::Kind::MouseDown;
    open.x = geometry.ControlRect(IDC_PROVIDERS).x + 4;
    open.y = geometry.ControlRect(IDC_PROVIDERS).y + 4;
    geometry.Input(open);

    screen.click(1, geometry.ControlRect(IDC_HOST)); // still disabled: nothing
    screen.click(2, geometry.ControlRect(IDC_PROVIDERS));
    screen.click(3, geometry.ItemRect(IDC_PROVIDERS, tcpip));
    screen.click(4, geometry.ControlRect(IDC_HOST));
    DPlayConnection* conn = DPLAY_Init();
    EXPECT_EQ(NETGAME_ShowConnectionDialog(nullptr, conn), DP_OK);
    // The object was created by the dialog itself: unlike in the scripted join, nothing called
    // DPLAY_Create() beforehand.
    ASSERT_NE(conn->play, nullptr);
    EXPECT_TRUE(conn->play->IsHost());
    EXPECT_GE(screen.presents, 4);
    EXPECT_NE(TestLog().find("Dialog \"Choose A Connection\" ended with 1\n"), std::string::npos);
}

TEST_F(DialogAtTheScreen, WithoutNetworkingTheMessageBoxShowsUntilOkAndTheDialogIsCancelled)
{
    DPLAY_SetUnavailableForTest(true);
    // Return is queued for 3, and the count of presents must stop at 3: the box closes on that key
    // and the connection dialog never draws a frame.
    screen.key(3, plat::KEY_Return);
    EXPECT_EQ(NETGAME_ShowConnectionDialog(nullptr, DPLAY_Init()), DPERR_USERCANCEL);
    EXPECT_EQ(screen.presents, 3) << "the message box alone was shown, until OK";
    EXPECT_NE(TestLog().find("Message box: This application requires DirectX 5 or later.\n"), std::string::npos);
}

// A line typed and sent with Return, then the window closed.
TEST_F(DialogAtTheScreen, TheChatSendsATypedLineOnReturn)
{
    TestPeer peer{settings};
    DPlayConnection* conn = hostChat(peer);
    ASSERT_FALSE(HasFailure());
    // The text is queued ahead of Return under the same number, so the line is complete when
    // Return sends it.
    screen.type(1, "hello");
    screen.key(1, plat::KEY_Return);
    screen.after(30, plat::DialogInput{}); // the window closes
    NETGAME_RunChatDialog(conn);
    const std::string log = TestLog();
    EXPECT_NE(log.find("me>\thello\r\n"), std::string::npos) << log;
    // The log lists a control's text after its number, so this entry would appear if "hello" were
    // still in the input when the dialog ended.
    EXPECT_EQ(log.find("  1001: hello"), std::string::npos) << "the input line was emptied";
    EXPECT_TRUE(heardHello(peer));
}

} // namespace
