/*
 * Presents a DirectPlay-style interface over a single plat::NetSession and keeps the lists and
 * buffers that its callers receive pointers into. DPLAY_Init prepares the connection record,
 * DPLAY_Create makes the session and DPLAY_InitializeConnection binds it to the provider; until it
 * is bound, hosting and joining fail and no session query goes out. Listings, the received message
 * and the player name live in shared storage, so a pointer to one lasts only until the next call
 * that refills or clears it.
 */
#include "pc/dplay.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/reset.h"
#include "runtime/debug.h"

namespace {

constexpr const char* kSource = "dplay.cpp";
constexpr uint32_t kSessionFlags = 0xE000;
constexpr uint32_t kBufferStep = 64;
// Holds a DPNAME and then its text: where the struct takes 24 bytes, as with 8-byte pointers, 231
// are left for the text.
constexpr size_t kPlayerNameBuffer = 255;
// The one provider: its connection data is its tag followed by the address
// text to look for sessions at (empty: the discovery setting's target).
constexpr char kTcpIpName[] = "TCP/IP";
// Counts the terminating zero, so the tag is 7 bytes and the address starts at offset 7.
constexpr size_t kTcpIpTag = sizeof kTcpIpName;
const GUID kTcpIpGuid = {0x36, 0xE9, 0x5E, 0xE0, 0x77, 0x88, 0x11, 0xCF,
                         0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E};

struct DPlayState {
    DPlayConnection connection;
    DPlayMessage message;
    std::vector<DPlayConnectionEntry> providers;
    // Runs parallel to providers: an entry's name points into this vector, so the two are filled
    // and cleared together.
    std::vector<DPNAME> providerNames;
    std::vector<DPlaySessionEntry> sessions;
    alignas(DPNAME) uint8_t playerName[kPlayerNameBuffer] = {};
    // True once DPLAY_InitializeConnection has accepted connection data for the current session;
    // making or releasing a session clears it.
    bool bound = false;
    uint32_t lastSendFlags = 0;
    bool unavailable = false;
};
DPlayState gDPlay;

void logError(int line) { DEBUG_printf("ERROR: %s at %s line %d\n", "", kSource, line); }

void logDPlayError(HRESULT code, int line)
{
    DEBUG_printf("DPlay Error! #%X %s line:%d %s\n", uint32_t(code), DPLAY_ErrorText(code), line, kSource);
}

// What the session did on its own (refused a joiner, dropped a packet).
void logNotices(DPlayConnection* conn)
{
    std::string notice;
    while (conn->play && conn->play->TakeNotice(&notice))
        DEBUG_printf("Net: %s\n", notice.c_str());
}

// A host or join that failed: the session's own reasons, then the error.
HRESULT sessionFailed(DPlayConnection* conn, int line)
{
    // Both callers have checked conn->play, which Close needs. The session is closed but not
    // released, so the pointer and the bound flag stay as they were.
    logNotices(conn);
    conn->play->Close();
    logDPlayError(E_FAIL, line);
    return E_FAIL;
}

} // namespace

DPlayConnection* DPLAY_Connection() { return &gDPlay.connection; }
uint32_t DPLAY_LastSendFlags() { return gDPlay.lastSendFlags; }
void DPLAY_SetUnavailableForTest(bool unavailable) { gDPlay.unavailable = unavailable; }

DPlayConnection* DPLAY_Init()
{
    // Assigning a fresh record destroys a session the old one owned, so the binding is cleared
    // with it; the provider and session lists are left alone.
    DPlayConnection* conn = &gDPlay.connection;
    *conn = DPlayConnection{};
    gDPlay.bound = false;
    conn->buffer.assign(kDPlayBufferSize, 0);
    conn->bufferSize = kDPlayBufferSize;
    conn->maxPlayers = 4;
    conn->sessionFlags = kSessionFlags;
    return conn;
}

HRESULT DPLAY_Create(DPlayConnection* conn)
{
    if (gDPlay.unavailable) {
        logError(__LINE__);
        return E_FAIL;
    }
    // Replacing the pointer destroys an earlier session, and the new one starts unbound:
    // DPLAY_InitializeConnection has to follow before hosting or joining.
    conn->play = std::make_unique<plat::NetSession>(plat::NetSettingsFromEnvironment());
    gDPlay.bound = false;
    return DP_OK;
}

// No lobby launches this program.
HRESULT DPLAY_ConnectLobby(DPlayConnection*) { return DPERR_NOTLOBBIED; }

// Builds the byte layout that DPLAY_EnumConnections also uses, tag then address text. The address
// "host" gives 7 + 5 = 12 bytes; a null address becomes empty text.
bool DPLAY_ConnectTCPIP(DPlayConnection* conn, const char* address)
{
    std::vector<uint8_t> data(kTcpIpName, kTcpIpName + kTcpIpTag);
    const char* text = address != nullptr ? address : "";
    data.insert(data.end(), text, text + std::strlen(text) + 1);
    return DPLAY_InitializeConnection(conn, data.data()) == DP_OK;
}

HRESULT DPLAY_InitializeConnection(DPlayConnection* conn, void* connection)
{
    const char* data = static_cast<const char*>(connection);
    // The null tests come first so that memcmp gets a real pointer. The 7 compared bytes include
    // the tag's terminator, so "TCP/IPX" is refused; the caller must supply that many bytes and a
    // terminated address after them.
    if (!conn->play || data == nullptr || std::memcmp(data, kTcpIpName, kTcpIpTag) != 0) {
        logError(__LINE__);
        return DPERR_UNINITIALIZED;
    }
    const char* address = data + kTcpIpTag;
    if (address[0] != '\0')
        conn->play->SetDiscoveryTarget(address);
    gDPlay.bound = true;
    return DP_OK;
}

DPlayConnectionEntry* DPLAY_EnumConnections(DPlayConnection*, GUID)
{
    DPLAY_ClearConnections();
    DPlayConnectionEntry e;
    e.guid = &kTcpIpGuid;
    e.connection.assign(kTcpIpName, kTcpIpName + kTcpIpTag);
    e.connection.push_back(0); // no address: look on the local network
    e.shortName = kTcpIpName;
    gDPlay.providers.push_back(std::move(e));
    gDPlay.providerNames.resize(1);
    // Pointers are taken only once the entry is in the vector: a short string may keep its
    // characters inside the object, so moving the entry could leave an earlier pointer behind.
    gDPlay.providers[0].name = &gDPlay.providerNames[0];
    gDPlay.providerNames[0].lpszShortNameA = gDPlay.providers[0].shortName.data();
    return gDPlay.providers.data();
}

DPlayConnectionEntry* DPLAY_GetConnection(int n)
{
    // The null past the end lets callers loop from 0 until nothing comes back.
    return n >= 0 && size_t(n) < gDPlay.providers.size() ? &gDPlay.providers[size_t(n)] : nullptr;
}

void DPLAY_ClearConnections()
{
    gDPlay.providers.clear();
    gDPlay.providerNames.clear();
}

bool DPLAY_EnumSessions(DPlayConnection* conn, GUID application)
{
    DPLAY_ClearSessions();
    if (!conn->play)
        return false;
    // Asynchronous: the sessions answered so far are listed now, and a new
    // query goes out for the next listing.
    conn->play->Poll();
    for (const plat::NetSessionInfo& s : conn->play->Sessions()) {
        if (gDPlay.sessions.size() >= size_t(kDPlayMaxEntries))
            break;
        DPlaySessionEntry e;
        e.flags = 0;
        e.desc.dwFlags = conn->sessionFlags;
        e.desc.guidInstance = s.instance;
        e.desc.guidApplication = application;
        e.desc.dwMaxPlayers = s.maxPlayers;
        e.desc.dwCurrentPlayers = s.players;
        e.name = s.name;
        gDPlay.sessions.push_back(std::move(e));
    }
    // A separate pass, because push_back can move earlier entries and with them the characters of
    // short names.
    for (DPlaySessionEntry& e : gDPlay.sessions)
        e.desc.lpszSessionNameA = e.name.data();
    // An unbound session still lists what it has, but sends no query.
    if (gDPlay.bound)
        conn->play->QuerySessions(application);
    return true;
}

DPlaySessionEntry* DPLAY_GetSession(int n)
{
    return n >= 0 && size_t(n) < gDPlay.sessions.size() ? &gDPlay.sessions[size_t(n)] : nullptr;
}

void DPLAY_ClearSessions() { gDPlay.sessions.clear(); }

HRESULT DPLAY_HostSession(DPlayConnection* conn, const char* sessionName, const char* playerName, GUID application)
{
    if (!conn->play)
        return DPERR_UNINITIALIZED;
    DEBUG_printf("Host Session: %s  P=%s \n", sessionName, playerName);
    uint32_t id = 0;
    // Short-circuiting keeps Host from being called while unbound. maxPlayers is read here, so
    // DPLAY_SetMaxPlayers has to come before hosting.
    if (!gDPlay.bound || !conn->play->Host(application, sessionName, playerName, int(conn->maxPlayers), &id)) {
        return sessionFailed(conn, __LINE__);
    }
    conn->player = id;
    conn->host = 1;
    return DP_OK;
}

HRESULT DPLAY_JoinSession(DPlayConnection* conn, const GUID& instance, const char* playerName)
{
    if (!conn->play)
        return DPERR_UNINITIALIZED;
    DEBUG_printf("Join: %s\n", playerName);
    uint32_t id = 0;
    // Unbound and refused joins fail alike, leaving player and host untouched.
    if (!gDPlay.bound || !conn->play->Join(instance, playerName, &id)) {
        return sessionFailed(conn, __LINE__);
    }
    conn->player = id;
    conn->host = 0;
    return DP_OK;
}

HRESULT DPLAY_JoinSessionByIndex(DPlayConnection* conn, int n, const char* playerName)
{
    // The index refers to the latest listing; one outside it, such as -1, fails before the session
    // is touched.
    const DPlaySessionEntry* e = DPLAY_GetSession(n);
    if (e == nullptr) {
        logDPlayError(E_FAIL, __LINE__);
        return E_FAIL;
    }
    return DPLAY_JoinSession(conn, e->desc.guidInstance, playerName);
}

HRESULT DPLAY_Send(DPlayConnection* conn, const void* data, int size, DPID to, int flags)
{
    uint32_t f = uint32_t(flags);
    // Only a value equal to DPSEND_ASYNC gains the companion flag: 0x200 becomes 0x600, while
    // 0x201 stays 0x201. Of all the flags, Send is told just whether the guaranteed bit is set.
    if (f == DPSEND_ASYNC)
        f |= DPSEND_NOSENDCOMPLETEMSG;
    gDPlay.lastSendFlags = f;
    HRESULT r = DP_OK;
    // A negative size is refused before the cast to size_t, which would turn it into a huge
    // length.
    if (!conn->play)
        r = DPERR_UNINITIALIZED;
    else if (size < 0 || !conn->play->Send(to, data, size_t(size), (f & DPSEND_GUARANTEED) != 0))
        r = E_FAIL;
    if (r != DP_OK && r != DPERR_PENDING)
        logDPlayError(r, __LINE__);
    logNotices(conn);
    return r;
}

int DPLAY_GetReceiveCount(DPlayConnection* conn)
{
    if (!conn->play)
        return 0;
    int n = conn->play->ReceiveCount();
    logNotices(conn);
    return n;
}

int DPLAY_GetSendQueueBytes(DPlayConnection* conn)
{
    if (!conn->play)
        return 0;
    conn->sendBytes = conn->play->SendQueueBytes();
    // A flag rather than a count: 1 while bytes are queued, else 0.
    conn->sendMessages = conn->sendBytes != 0 ? 1 : 0;
    return int(conn->sendBytes);
}

DPlayMessage* DPLAY_Receive(DPlayConnection* conn)
{
    if (!conn->play)
        return nullptr;
    DPID from = 0, to = 0;
    // Goes in as the buffer's capacity and comes back as the message's size, also when the message
    // did not fit.
    uint32_t size = conn->bufferSize;
    plat::NetReceive r = conn->play->Receive(&from, &to, conn->buffer.data(), &size);
    while (r == plat::NetReceive::BufferTooSmall) {
        // Grown in steps, as the callers' buffer sizes expect; never past the cap.
        if (size > kDPlayBufferCap) {
            DEBUG_printf("Net: dropped a message of %u bytes: more than the receive buffer holds\n", size);
            conn->play->DropOldest();
            return nullptr;
        }
        // If the cap allows it, a 4200-byte message takes two rounds from the initial 4096: 4160
        // is too small, 4224 fits. The larger size is kept for later messages, and growing can
        // invalidate the data pointer of a message returned earlier.
        conn->bufferSize += kBufferStep;
        conn->buffer.assign(conn->bufferSize, 0);
        size = conn->bufferSize;
        r = conn->play->Receive(&from, &to, conn->buffer.data(), &size);
    }
    if (r != plat::NetReceive::Ok)
        return nullptr;
    // A null result does not prove the queue empty, since refused and dropped messages return it
    // too.
    if (size < 4) {
        DEBUG_printf("Net: refused a message of %u bytes from %X: shorter than its type\n", size, from);
        return nullptr;
    }
    DPlayMessage& m = gDPlay.message;
    const uint8_t* d = conn->buffer.data();
    // Least significant byte first, whatever the machine's own order: 02 01 00 00 gives 0x102.
    m.type = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    m.sender = from;
    m.receiver = to;
    m.size = size;
    // Both data and size include the 4 type bytes.
    m.data = conn->buffer.data();
    return &m;
}

HRESULT DPLAY_GetPlayerName(DPlayConnection* conn, DPID id, DPNAME** name)
{
    if (!conn->play)
        return DPERR_UNINITIALIZED;
    // The struct and its text share one static buffer, so a returned name lasts until the next
    // call. The caller's pointer is set only on success.
    auto* n = new (gDPlay.playerName) DPNAME{};
    char* text = reinterpret_cast<char*>(gDPlay.playerName + sizeof(DPNAME));
    if (!conn->play->PlayerName(id, text, kPlayerNameBuffer - sizeof(DPNAME)))
        return E_FAIL;
    n->lpszShortNameA = text;
    *name = n;
    return DP_OK;
}

void DPLAY_SetMaxPlayers(DPlayConnection* conn, int n) { conn->maxPlayers = uint32_t(n); }

HRESULT DPLAY_Release(DPlayConnection* conn)
{
    conn->play.reset();
    gDPlay.bound = false;
    return DP_OK;
}

void DPLAY_Close(DPlayConnection* conn)
{
    if (conn->play) {
        conn->player = 0;
        // Closed while the object still exists; DPLAY_Release then destroys it.
        conn->play->Close();
        DPLAY_Release(conn);
    }
    conn->receiveEvent = nullptr;
    // Done even with no session. DPLAY_Init gives the buffer its 4096 bytes back.
    conn->buffer.clear();
    conn->bufferSize = 0;
}

void DPLAY_Shutdown(DPlayConnection* conn)
{
    DPLAY_Close(conn);
    DPLAY_ClearConnections();
    DPLAY_ClearSessions();
}

// The same blank for every code, so the hexadecimal number is what identifies an error in the log.
const char* DPLAY_ErrorText(HRESULT) { return " "; }

// Assigning the empty state also destroys a live session, through the connection's unique_ptr.
void DPLAY_ResetForTest() { gDPlay = {}; }
CORVEL_RESET("dplay", 120, DPLAY_ResetForTest)
