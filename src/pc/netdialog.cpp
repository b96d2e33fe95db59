/*
 * Runs two modal dialogs over the DPLAY layer: one picks a provider and then hosts or joins a
 * session, the other exchanges chat lines. Each is a static layout plus a procedure that reacts to
 * dialog events, with timers driving the periodic work. Both procedures take the connection at
 * Init and keep it in gNetDialog for later events. The connection dialog ends with kOk only after
 * a successful host or join, and that session stays open for the caller.
 */
#include "pc/netdialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "pc/netgame.h"
#include "platform/reset.h"
#include "runtime/debug.h"

namespace {

constexpr const char* kSource = "netdialog.cpp";
// The dialog result for success; the other exits end with 0.
constexpr int kOk = 1;
constexpr int kRefreshTimer = 1, kChatTimer = 2;
constexpr uint32_t kRefreshMs = 1000, kChatMs = 100;
// Counted in timer ticks. A fill sets the countdown to 10, ten ticks bring it to 0 and the
// eleventh refills, so a list with sessions is renewed about every 11 seconds.
constexpr int kRefreshTicks = 10;
constexpr size_t kNameLimit = 200;

struct NetDialogState {
    DPlayConnection* conn = nullptr;
    int countdown = 0;
    // Counts the fills started, including those that find no session; opening a dialog does not
    // reset it.
    int fills = 0;
    // The instance of each listed session, by the item data of its entry.
    std::vector<GUID> instances;
};
NetDialogState gNetDialog;

void logError(int line) { DEBUG_printf("ERROR: %s at %s line %d\n", "", kSource, line); }
void logDPlayError(HRESULT code, int line)
{
    DEBUG_printf("DPlay Error! #%X %s line:%d %s\n", uint32_t(code), DPLAY_ErrorText(code), line, kSource);
}

void logToDebug(const char* line) { DEBUG_printf("%s", line); }

} // namespace

const plat::DialogSpec& NETDIALOG_ConnectionSpec()
{
    static const plat::DialogSpec spec{"Choose A Connection",
                                       181,
                                       119,
                                       {{IDC_PROVIDERS, plat::ControlKind::DropDown, "", 7, 7, 167, 85},
                                        {IDC_SESSIONS, plat::ControlKind::ListBox, "", 7, 27, 167, 63},
                                        {IDC_HOST, plat::ControlKind::Button, "Host", 37, 98, 50, 14},
                                        {IDC_JOIN, plat::ControlKind::Button, "Join", 96, 98, 50, 14}}};
    return spec;
}

const plat::DialogSpec& NETDIALOG_ChatSpec()
{
    static const plat::DialogSpec spec{"DirectPlay Chat",
                                       223,
                                       136,
                                       {{IDC_CHAT_INPUT, plat::ControlKind::Edit, "", 7, 115, 154, 14},
                                        {IDC_CHAT_SEND, plat::ControlKind::DefaultButton, "Send", 166, 115, 50, 14},
                                        {IDC_CHAT_TRANSCRIPT, plat::ControlKind::Transcript, "", 7, 7, 209, 100}}};
    return spec;
}

namespace {

// Clears the DPLAY listing, the visible rows and the stored instances together, so that no row
// refers to a session that is gone.
void clearSessionList(plat::Dialog& d)
{
    DPLAY_ClearSessions();
    d.ResetContent(IDC_SESSIONS);
    gNetDialog.instances.clear();
}

// Rebuilds the rows from the answers received so far. DPLAY_EnumSessions also sends the next query
// when bound, so sessions answering it appear at a later fill.
void fillSessionList(plat::Dialog& d)
{
    gNetDialog.fills++;
    d.ResetContent(IDC_SESSIONS);
    gNetDialog.instances.clear();
    DPLAY_EnumSessions(gNetDialog.conn, kNetGameApplication);
    for (int i = 0; const DPlaySessionEntry* e = DPLAY_GetSession(i); ++i) {
        // Stored before the row is added, so the item data of an added row is already a valid
        // index.
        gNetDialog.instances.push_back(e->desc.guidInstance);
        if (d.AddItem(IDC_SESSIONS, e->name, uintptr_t(i)) < 0)
            break;
    }
    // Enabled even for an empty list; the Join command checks the selection itself.
    d.Enable(IDC_JOIN, true);
}

void fillProviderList(plat::Dialog& d)
{
    DPLAY_EnumConnections(gNetDialog.conn, kNetGameApplication);
    // The item data is a pointer into the DPLAY provider list, not a copy. It holds until that
    // list is cleared or enumerated again, so the rows must not outlive it.
    for (int i = 0; DPlayConnectionEntry* e = DPLAY_GetConnection(i); ++i)
        if (d.AddItem(IDC_PROVIDERS, e->shortName, reinterpret_cast<uintptr_t>(e->connection.data())) < 0)
            break;
}

// The machine's or the user's name, or the fallback.
std::string nameOr(bool (*get)(char*, size_t), const char* fallback)
{
    // One byte more than the limit for the terminator, and zeroed from the start.
    char name[kNameLimit + 1] = {};
    return get(name, sizeof name) ? std::string(name) : std::string(fallback);
}

// Switches to the selected provider. Refreshing stops and the old listing goes before the old
// session is released; then a new session is created, bound with the row's connection data and
// queried.
void providerChosen(plat::Dialog& d)
{
    DPlayConnection* conn = gNetDialog.conn;
    d.StopTimer(kRefreshTimer);
    d.Enable(IDC_JOIN, false);
    clearSessionList(d);
    DPLAY_Release(conn);
    const int sel = d.Selection(IDC_PROVIDERS);
    if (sel < 0) {
        logError(__LINE__);
        return;
    }
    void* data = reinterpret_cast<void*>(d.ItemData(IDC_PROVIDERS, sel));
    // Zero item data marks the "<Select a service provider>" row, which offers nothing to host or
    // join.
    if (data == nullptr) {
        d.Enable(IDC_HOST, false);
        d.Enable(IDC_JOIN, false);
        return;
    }
    HRESULT r = DPLAY_Create(conn);
    if (r == DP_OK)
        r = DPLAY_InitializeConnection(conn, data);
    if (r != DP_OK) {
        // A cancelled connection is not logged as an error, but it ends the attempt like other
        // failures.
        if (r != DPERR_USERCANCEL) {
            logError(__LINE__);
            logDPlayError(r, __LINE__);
        }
        return;
    }
    d.Enable(IDC_HOST, true);
    // The session was created just above, so this fill mainly sends the first query; the timer's
    // fills pick up the answers.
    fillSessionList(d);
    d.StartTimer(kRefreshTimer, kRefreshMs);
}

} // namespace

void NETGAME_ConnectionDialogProc(plat::Dialog& d, const plat::DialogMsg& m, void* param)
{
    switch (m.event) {
    case plat::DialogEvent::Init:
        gNetDialog.conn = static_cast<DPlayConnection*>(param);
        gNetDialog.countdown = 0;
        // With the connection prepared beforehand there is no provider to choose: DPLAY_Create is
        // skipped, since it would replace the session, and the dialog starts at the session list.
        if (gNetGame.tcpipPrepared) {
            d.Enable(IDC_HOST, true);
            fillSessionList(d);
            d.StartTimer(kRefreshTimer, kRefreshMs);
        } else if (DPLAY_Create(gNetDialog.conn) != DP_OK) {
            logError(__LINE__);
            plat::DialogMessageBox("This application requires DirectX 5 or later.");
            d.End(0);
        } else {
            d.AddItem(IDC_PROVIDERS, "<Select a service provider>", 0);
            d.Select(IDC_PROVIDERS, d.FindItem(IDC_PROVIDERS, "<Select a service provider>"));
            fillProviderList(d);
            d.Enable(IDC_HOST, false);
            d.Enable(IDC_JOIN, false);
        }
        break;
    case plat::DialogEvent::SelChange:
        if (m.id == IDC_PROVIDERS)
            providerChosen(d);
        break;
    case plat::DialogEvent::Timer:
        // With no session listed every tick fills again, so a first host shows up quickly; once
        // there is one, the countdown spaces the fills out.
        if (DPLAY_GetSession(0) != nullptr) {
            if (gNetDialog.countdown < 1) {
                fillSessionList(d);
                gNetDialog.countdown = kRefreshTicks;
            } else {
                gNetDialog.countdown--;
            }
        } else {
            fillSessionList(d);
            gNetDialog.countdown = kRefreshTicks;
        }
        break;
    case plat::DialogEvent::Command: {
        DPlayConnection* conn = gNetDialog.conn;
        // Other controls are ignored, and so are Host and Join while no session object exists.
        if ((m.id != IDC_HOST && m.id != IDC_JOIN) || !conn->play)
            break;
        // Stopped first, so that no tick rebuilds the instances while the host or join is under
        // way.
        d.StopTimer(kRefreshTimer);
        const std::string player = nameOr(plat::UserName, "unknown");
        HRESULT r = E_FAIL;
        if (m.id == IDC_HOST) {
            const std::string session = nameOr(plat::ComputerName, "Session");
            r = DPLAY_HostSession(conn, session.c_str(), player.c_str(), kNetGameApplication);
        } else {
            const int sel = d.Selection(IDC_SESSIONS);
            // The row's item data, not its position, selects the instance, so the match does not
            // depend on the order of the rows. The test below refuses a missing selection and an
            // index past the end: with 2 instances, 0 and 1 pass.
            const size_t index = size_t(d.ItemData(IDC_SESSIONS, sel));
            if (sel < 0 || index >= gNetDialog.instances.size()) {
                logDPlayError(E_FAIL, __LINE__);
                break;
            }
            r = DPLAY_JoinSession(conn, gNetDialog.instances[index], player.c_str());
        }
        // Only success closes the dialog; a failed attempt is logged and leaves it open.
        if (r == DP_OK)
            d.End(kOk);
        else
            logDPlayError(r, __LINE__);
        break;
    }
    case plat::DialogEvent::Cancel:
        d.StopTimer(kRefreshTimer);
        d.Enable(IDC_JOIN, false);
        clearSessionList(d);
        // Cancelling gives up the session object too, unlike Destroy, which also follows a
        // successful host or join and so leaves it alone.
        DPLAY_Release(gNetDialog.conn);
        d.End(0);
        break;
    case plat::DialogEvent::Destroy:
        // The provider rows hold pointers into this list, so both are emptied in the same event.
        DPLAY_ClearConnections();
        d.ResetContent(IDC_PROVIDERS);
        clearSessionList(d);
        break;
    case plat::DialogEvent::AppendLine: break;
    }
}

HRESULT NETGAME_ShowConnectionDialog(HINSTANCE, DPlayConnection* conn)
{
    plat::SetDialogLog(logToDebug);
    const int result = plat::RunModalDialog(NETDIALOG_ConnectionSpec(), NETGAME_ConnectionDialogProc, conn);
    // Every result other than kOk becomes DPERR_USERCANCEL, including the failure to create a
    // session at Init.
    return result == kOk ? DP_OK : DPERR_USERCANCEL;
}

void NETGAME_ChatDialogProc(plat::Dialog& d, const plat::DialogMsg& m, void* param)
{
    switch (m.event) {
    case plat::DialogEvent::Init:
        gNetDialog.conn = static_cast<DPlayConnection*>(param);
        // Published so that NETGAME_ChatLine can reach the dialog; Destroy clears it again.
        gNetGame.chatWindow = &d;
        d.StartTimer(kChatTimer, kChatMs);
        break;
    // Runs every 100 ms, which keeps the network game updated while the modal dialog holds the
    // caller.
    case plat::DialogEvent::Timer: NETGAME_Update(); break;
    case plat::DialogEvent::Command: {
        if (m.id != IDC_CHAT_SEND)
            break;
        const std::string text = d.Text(IDC_CHAT_INPUT);
        DPNAME* name = nullptr;
        const char* own = "unknown";
        // The name lies in the DPLAY layer's shared buffer, so it is copied into the line before
        // another lookup can overwrite it. A failed lookup leaves "unknown".
        if (DPLAY_GetPlayerName(gNetDialog.conn, gNetDialog.conn->player, &name) == DP_OK &&
            name->lpszShortNameA != nullptr)
            own = name->lpszShortNameA;
        // For the name "Player1" and the text "hi" this gives "Player1>", a tab, "hi" and a line
        // end. The finished line is posted to this dialog, while NETGAME_SendChat gets the bare
        // text.
        const std::string line = std::string(own) + ">\t" + text + "\r\n";
        d.PostLine(line.c_str());
        NETGAME_SendChat(text.c_str());
        d.SetText(IDC_CHAT_INPUT, "");
        break;
    }
    case plat::DialogEvent::AppendLine: d.AppendText(IDC_CHAT_TRANSCRIPT, m.text); break;
    case plat::DialogEvent::Cancel:
        d.StopTimer(kChatTimer);
        d.End(0);
        break;
    case plat::DialogEvent::Destroy: gNetGame.chatWindow = nullptr; break;
    case plat::DialogEvent::SelChange: break;
    }
}

void NETGAME_RunChatDialog(DPlayConnection* conn)
{
    plat::SetDialogLog(logToDebug);
    plat::RunModalDialog(NETDIALOG_ChatSpec(), NETGAME_ChatDialogProc, conn);
}

void NETGAME_ChatLine(const char* line)
{
    // Lines are dropped unless the chat dialog is open and chatOnly is set. The cast restores the
    // type, as chatWindow holds the plat::Dialog pointer stored at Init.
    if (gNetGame.chatWindow != nullptr && gNetGame.chatOnly)
        static_cast<plat::Dialog*>(gNetGame.chatWindow)->PostLine(line);
}

int NETDIALOG_SessionListFills() { return gNetDialog.fills; }

void NETDIALOG_ResetForTest() { gNetDialog = {}; }
CORVEL_RESET("netdialog", 105, NETDIALOG_ResetForTest)
