// The network game: two machines play one level, one skater each. The
// command-line switch, the connection at start-up, the two handshakes around a
// level (options before it is launched, the wait for the peer when it starts),
// the messages exchanged every frame and the chat lines. The skater's side of
// it (which skater is remote, state and score filled and applied) lives with
// the skater (world/skater/netskater.h) and is reached through the PC
// services table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/dplay.h"
#include "pc/wintypes.h"

// Message types: the first 32-bit word of every game message.
enum : uint32_t {
    NETMSG_CHAT = 0,
    NETMSG_STATE = 2,
    NETMSG_PAUSE = 4,
    NETMSG_SCORE = 5,
    NETMSG_OPTIONS = 6,
    NETMSG_CONTROL = 7,
};

// Session states, own and the peer's.
enum : int32_t {
    NETSTATE_NONE = 0,
    NETSTATE_SYNC = 3,
    NETSTATE_SYNCED = 4,
    NETSTATE_WAITING = 6,
    NETSTATE_PLAYING = 7,
    NETSTATE_ENDING = 8,
};

// Event bits of a state message.
enum : uint32_t {
    NETEVENT_OBJECTHIT = 0x02,
    NETEVENT_BLOOD0 = 0x04,
    NETEVENT_BLOOD1 = 0x08,
    NETEVENT_SPARKS = 0x10,
    NETEVENT_NOSTATE = 0x40,
};

// Message sizes, as both peers lay them out.
constexpr size_t kNetChatOverhead = 8;
constexpr size_t kNetStateSize = 88;
constexpr size_t kNetCarSize = 28;
constexpr int kNetMaxCars = 4;
constexpr size_t kNetPauseSize = 12;
constexpr size_t kNetScoreSize = 20;
constexpr size_t kNetOptionsSize = 16;
constexpr size_t kNetControlSize = 12;
constexpr int kNetTriggerSlots = 6;
// Ranges of the option bytes a peer may send.
constexpr int kNetMaxSkater = 13;
constexpr int kNetMaxGameType = 10;

struct NetTriggerList {
    uint32_t cursor = 0;
    uint32_t unused = 0;
    uint32_t ids[kNetTriggerSlots] = {};
};

struct NetCarRecord {
    int32_t pos[3] = {};
    int16_t angles[3] = {};
    uint16_t node = 0;
    uint16_t type = 0;
    int32_t roadNode = 0;
};

// A state message's fields.
struct NetStateMsg {
    int32_t timeLeft = 0;
    uint16_t flags = 0;
    int32_t pos[3] = {};
    int32_t vel[3] = {};
    int16_t matrix[9] = {};
    int16_t frame = 0;
    uint16_t anim = 0;
    uint8_t animMode = 0;
    int32_t physicsState = 0;
    int8_t animDir = 0;
    int16_t pingPongStart = 0, pingPongEnd = 0, pingPongFrame = 0;
    uint32_t events = 0;
    uint32_t trigger = 0, ack = 0;
    uint32_t carCount = 0;
    NetCarRecord cars[kNetMaxCars];
};

// The option bytes of an options message, and the game's own choices.
struct NetOptions {
    int skater1 = 0, skater2 = 0, level = 0, game = 0;
    int levelCount = 0; // the game's own: levels 0 to levelCount - 1 exist
};

// Writers and readers of the wire format, field by field, little-endian.
// Readers check the type's length and contents and return false (with the
// reason in `why`) for a message that may not be used.
size_t NetMsg_WriteState(const NetStateMsg& m, uint8_t* out, size_t size);
bool NetMsg_ReadState(const uint8_t* data, size_t size, NetStateMsg* out, const char** why);
size_t NetMsg_WriteOptions(uint32_t stamp, int ownState, const NetOptions& o, uint8_t* out);

// The network layer's state as at program start.
struct NetGameState {
    bool enabled = false;   // networking enabled
    bool quiet = false;     // Q: the view follows the remote player
    bool chatOnly = false;  // C
    bool host = false;      // H: host requested
    bool join = false;      // J: join requested
    int connectionKind = 0; // M 2, T 1, X 3
    bool hosting = false;   // this machine created the session
    bool inSession = false; // a session is joined or hosted
    bool tcpipPrepared = false;
    bool skipDialog = false;
    HINSTANCE instance = nullptr;
    unsigned startVblanks = 0;
    char playerName[64] = {};
    char hostAddress[64] = {};
    // The index of the local player; 0 outside network play. Other modules
    // read it under the name below.
    int NetLocalPlayer = 0;
    int remoteIndex = 0;
    int viewIndex = 0;
    DPID localId = 0, remoteId = 0;
    // The peer the session admitted with us; game messages come only from it.
    DPID pinnedPeer = 0;
    int ownState = NETSTATE_NONE, peerState = NETSTATE_NONE;
    uint32_t eventFlags = 0, receivedEventFlags = 0;
    int32_t lastScoreSent = 0, lastPauseSent = 0;
    int32_t hostTimeLeft = 0;
    NetOptions peerOptions;
    uint32_t peerStamp = 0;
    bool peerOptionsArrived = false;
    NetTriggerList localTriggers, receivedTriggers, acknowledgements;
    int receivedTriggerCount = 0;
    unsigned passCounter = 0;
    unsigned nextStateTime = 0;
    unsigned stateInterval = 1;
    unsigned lastReceiveTime = 0;
    bool stateReceived = false;
    bool remoteAIRunning = false;
    void* chatWindow = nullptr; // the chat dialog while it is open
};
extern NetGameState gNetGame;

extern int& NetLocalPlayer;

// The application's sessions: both peers use this value.
extern const GUID kNetGameApplication;

// Takes the command-line text starting at the "-N" switch.
void NETGAME_ParseOptions(const char* text);
void NETGAME_Init(HINSTANCE instance);
void NETGAME_Shutdown();
void NETGAME_Connect();
void NETGAME_SyncOptions();
int NETGAME_GetSharedLevel(int level);
bool NETGAME_IsHost();
int NETGAME_EnumSessions();
const char* NETGAME_GetSessionName(int index);
bool NETGAME_JoinSession(int index, const char* playerName);
bool NETGAME_HostSession(const char* sessionName, const char* playerName);
// The level loop's calls: start and end of a level, the message exchange of a
// frame, the end of a run.
void NETGAME_StartLevel();
void NETGAME_Update();
void NETGAME_EndLevel();
void NETGAME_EndOfRun();
// Right before a network game launches, both machines agree on skaters,
// level and game type; the level both play (the argument outside network
// play).
void NETGAME_SyncOptions();
int NETGAME_GetSharedLevel(int level);
// A trigger face the local skater touched, queued for the peer.
void NETGAME_SetLocalTrigger(int id);
void NETGAME_SendOptions();
void NETGAME_SendScore();
void NETGAME_SendPause(int paused);
void NETGAME_SendControl(int command, int value);
void NETGAME_SendState();
void NETGAME_SendChat(const char* text);
// One received message, as the session delivered it (sender 0: the session's
// own). Every check a peer's message must pass is made here.
void NETGAME_Dispatch(DPID sender, const uint8_t* data, uint32_t size);
// The chat window's line sink: a line reaches it only in chat-only mode.
void NETGAME_ChatLine(const char* line);

// Trigger lists.
void NETGAME_AddTrigger(uint32_t id, NetTriggerList* list);
uint32_t NETGAME_NextTrigger(NetTriggerList* list, bool take);
void NETGAME_RemoveTrigger(NetTriggerList* list, uint32_t id);
// Whether the remote skater's step runs now (set by the skater's step).
void NETGAME_SetRemoteAIRunning(bool running);

// The dialogs (pc/netdialog.cpp).
HRESULT NETGAME_ShowConnectionDialog(HINSTANCE instance, DPlayConnection* conn);
void NETGAME_RunChatDialog(DPlayConnection* conn);

// Tests: network play off, local player 0.
void NETGAME_ResetForTest();
