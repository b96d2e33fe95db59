// The session layer of network play: one connection per process, its service
// providers and sessions, hosting or joining with one local player, sending to
// all other players and polling for received messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net.h"

using HRESULT = int32_t;
using DPID = uint32_t;
using GUID = plat::NetGuid;

constexpr HRESULT DP_OK = 0;
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT DPERR_PENDING = int32_t(0x80070007u);
constexpr HRESULT DPERR_BUFFERTOOSMALL = int32_t(0x8877001Eu);
constexpr HRESULT DPERR_NOMESSAGES = int32_t(0x887700BEu);
constexpr HRESULT DPERR_UNINITIALIZED = int32_t(0x887700D2u);
constexpr HRESULT DPERR_USERCANCEL = int32_t(0x88770212u);
constexpr HRESULT DPERR_NOTLOBBIED = int32_t(0x887703F2u);
constexpr HRESULT DPERR_GENERIC = E_FAIL;

constexpr uint32_t DPSEND_GUARANTEED = 0x1;
constexpr uint32_t DPSEND_ASYNC = 0x200;
constexpr uint32_t DPSEND_NOSENDCOMPLETEMSG = 0x400;
constexpr uint32_t DPENUMSESSIONS_AVAILABLE = 0x1;
constexpr uint32_t DPENUMSESSIONS_ASYNC = 0x10;

constexpr uint32_t DPSYS_CREATEPLAYERORGROUP = plat::kNetSysCreatePlayer;
constexpr uint32_t DPSYS_DESTROYPLAYERORGROUP = plat::kNetSysDestroyPlayer;
constexpr uint32_t DPSYS_SESSIONLOST = plat::kNetSysSessionLost;
constexpr uint32_t DPSYS_HOST = plat::kNetSysHost;
constexpr uint32_t DPSYS_SETSESSIONDESC = plat::kNetSysSetSessionDesc;

constexpr uint32_t kDPlayBufferSize = 4096;
// A received message may grow the buffer to this size at most; larger ones are dropped.
constexpr uint32_t kDPlayBufferCap = plat::kNetMaxMessage;
constexpr int kDPlayMaxEntries = 9;

struct DPNAME {
    uint32_t dwSize = sizeof(DPNAME);
    uint32_t dwFlags = 0;
    char* lpszShortNameA = nullptr;
    char* lpszLongNameA = nullptr;
};

struct DPSESSIONDESC2 {
    uint32_t dwSize = 80;
    uint32_t dwFlags = 0;
    GUID guidInstance{};
    GUID guidApplication{};
    uint32_t dwMaxPlayers = 0;
    uint32_t dwCurrentPlayers = 0;
    char* lpszSessionNameA = nullptr;
    char* lpszPasswordA = nullptr;
};

struct DPlayConnection {
    std::unique_ptr<plat::NetSession> play; // the session object, null when there is none
    void* receiveEvent = nullptr;           // nothing creates one
    DPID player = 0;
    uint32_t host = 0;
    std::vector<uint8_t> buffer;
    uint32_t bufferSize = 0;
    uint32_t maxPlayers = 0;
    uint32_t players = 0;
    uint32_t sessionFlags = 0;
    uint32_t sendBytes = 0, sendMessages = 0;
};

struct DPlayMessage {
    uint32_t type = 0;
    DPID sender = 0; // 0: a system message
    DPID receiver = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;
};

struct DPlayConnectionEntry {
    const GUID* guid = nullptr;
    std::vector<uint8_t> connection; // the provider's connection data
    DPNAME* name = nullptr;
    uint32_t flags = 0;
    void* context = nullptr;
    std::string shortName;
};

struct DPlaySessionEntry {
    uint32_t flags = 0;
    void* context = nullptr;
    DPSESSIONDESC2 desc;
    std::string name; // what desc's name points at
};

DPlayConnection* DPLAY_Init();
HRESULT DPLAY_Create(DPlayConnection* conn);
HRESULT DPLAY_ConnectLobby(DPlayConnection* conn);
bool DPLAY_ConnectTCPIP(DPlayConnection* conn, const char* address);
HRESULT DPLAY_InitializeConnection(DPlayConnection* conn, void* connection);
DPlayConnectionEntry* DPLAY_EnumConnections(DPlayConnection* conn, GUID application);
DPlayConnectionEntry* DPLAY_GetConnection(int n);
void DPLAY_ClearConnections();
bool DPLAY_EnumSessions(DPlayConnection* conn, GUID application);
DPlaySessionEntry* DPLAY_GetSession(int n);
void DPLAY_ClearSessions();
HRESULT DPLAY_HostSession(DPlayConnection* conn, const char* sessionName, const char* playerName, GUID application);
HRESULT DPLAY_JoinSession(DPlayConnection* conn, const GUID& instance, const char* playerName);
HRESULT DPLAY_JoinSessionByIndex(DPlayConnection* conn, int n, const char* playerName);
HRESULT DPLAY_Send(DPlayConnection* conn, const void* data, int size, DPID to, int flags);
int DPLAY_GetReceiveCount(DPlayConnection* conn);
int DPLAY_GetSendQueueBytes(DPlayConnection* conn);
DPlayMessage* DPLAY_Receive(DPlayConnection* conn);
HRESULT DPLAY_GetPlayerName(DPlayConnection* conn, DPID id, DPNAME** name);
void DPLAY_SetMaxPlayers(DPlayConnection* conn, int n);
HRESULT DPLAY_Release(DPlayConnection* conn);
void DPLAY_Close(DPlayConnection* conn);
void DPLAY_Shutdown(DPlayConnection* conn);
const char* DPLAY_ErrorText(HRESULT code);

// The one connection record of the process.
DPlayConnection* DPLAY_Connection();
// The flags the last send handed to the session, after the asynchronous
// flag gained its companion.
uint32_t DPLAY_LastSendFlags();
// Tests: the session object cannot be created (no networking on this machine).
void DPLAY_SetUnavailableForTest(bool unavailable);
void DPLAY_ResetForTest();
