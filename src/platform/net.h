// Network sessions between machines: one host, players joining it, messages
// sent to all other players, guaranteed (reliable, in order) or not. Sessions
// are found by a UDP query to a target address and port that settings name.
// Everything is polled from the caller's thread; nothing here blocks except a
// join, which waits for the host's answer up to its time-out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace plat {

using NetGuid = std::array<uint8_t, 16>;

// Where sessions are looked for and served, from the environment:
// CORVEL_NET_DISCOVERY (query target, default the local broadcast address),
// CORVEL_NET_PORT (discovery port), CORVEL_NET_GAME_PORT (the host's game port,
// 0 for any free one) and CORVEL_NET_TIMEOUT (milliseconds of a peer's
// silence, counted while this side runs, after which it counts as gone).
struct NetSettings {
    std::string discoveryTarget = "255.255.255.255";
    uint16_t discoveryPort = 28911;
    uint16_t gamePort = 28910;
    uint32_t timeoutMs = 10000;
};
NetSettings NetSettingsFromEnvironment();

// The loopback rule of tests and CI: with CORVEL_NET_LOOPBACK_ONLY set (the
// test programs set it at start, and the games they start inherit it),
// sessions bind to 127.0.0.1 and nothing is sent outside 127.0.0.0/8. Such a
// send fails, and the refusal goes to the program's reporter: by default a
// line on standard error and an abort, so that the test that started the
// program fails; a test program reports it as a failure of the running test.
bool NetLoopbackOnly();
// Whether the rule lets a packet go to this IPv4 address (network order).
bool NetMayReach(uint32_t host);
using NetRefusalReporter = void (*)(const std::string& what);
// Installed once at program start; null restores the default.
void NetSetRefusalReporter(NetRefusalReporter reporter);

// The session layer admits this many players at most, whatever a host asks for.
constexpr int kNetMaxPlayers = 2;
// Largest message a session carries; larger ones are refused on both sides.
constexpr uint32_t kNetMaxMessage = 16384;
constexpr size_t kNetNameSize = 32;
constexpr size_t kNetSessionNameSize = 64;
constexpr int kNetMaxSessions = 9;

// System messages, delivered with sender 0. Layout (little-endian): type (0),
// player id (4), players in the session (8), the player's short name (12,
// 32 bytes, NUL-terminated): kNetSystemMessageSize bytes.
constexpr uint32_t kNetSysCreatePlayer = 0x0003;
constexpr uint32_t kNetSysDestroyPlayer = 0x0005;
constexpr uint32_t kNetSysSessionLost = 0x0031;
constexpr uint32_t kNetSysHost = 0x0101;
constexpr uint32_t kNetSysSetSessionDesc = 0x0104;
constexpr size_t kNetSystemMessageSize = 44;

struct NetSessionInfo {
    NetGuid instance{};
    char name[kNetSessionNameSize] = {};
    uint32_t players = 0;
    uint32_t maxPlayers = 0;
    uint32_t host = 0;   // IPv4 address in network order, as the answer came from
    uint16_t port = 0;   // the host's game port
    uint64_t seenMs = 0; // when it last answered
};

// Our own packets, fixed sizes, little-endian, each opened by a 4-byte tag.
// Discovery query: tag "CRVQ", version, application GUID (24 bytes).
// Discovery answer: tag "CRVA", version, application GUID, instance GUID, game
// port, padding, players, max players, session name (116 bytes).
// Hello (joiner to host): tag "CRVH", version, application GUID, instance GUID,
// player name (72 bytes). Welcome (host to joiner): tag "CRVW", the joiner's
// id, the host's id, players, the host player's name (48 bytes).
// Game data: tag "CRVD" followed by the message.
constexpr uint32_t kNetVersion = 1;
constexpr size_t kNetQuerySize = 24, kNetAnswerSize = 116, kNetHelloSize = 72, kNetWelcomeSize = 48;
struct NetQuery {
    NetGuid application{};
};
struct NetAnswer {
    NetGuid application{}, instance{};
    uint16_t port = 0;
    uint32_t players = 0, maxPlayers = 0;
    char name[kNetSessionNameSize] = {};
};
struct NetHello {
    NetGuid application{}, instance{};
    char name[kNetNameSize] = {};
};
struct NetWelcome {
    uint32_t yourId = 0, hostId = 0, players = 0;
    char hostName[kNetNameSize] = {};
};
std::vector<uint8_t> NetWriteQuery(const NetQuery& q);
std::vector<uint8_t> NetWriteAnswer(const NetAnswer& a);
std::vector<uint8_t> NetWriteHello(const NetHello& h);
std::vector<uint8_t> NetWriteWelcome(const NetWelcome& w);
// Each reads one packet of exactly its size and tag and version; names are cut
// to their buffers and always NUL-terminated. False for anything else.
bool NetReadQuery(const uint8_t* data, size_t size, NetQuery* out);
bool NetReadAnswer(const uint8_t* data, size_t size, NetAnswer* out);
bool NetReadHello(const uint8_t* data, size_t size, NetHello* out);
bool NetReadWelcome(const uint8_t* data, size_t size, NetWelcome* out);

enum class NetReceive { Ok, Empty, BufferTooSmall };

// One machine's part in one session.
class NetSession {
public:
    explicit NetSession(const NetSettings& settings);
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // Starts a session under `application` with one local player; false when
    // the ports cannot be opened.
    bool Host(const NetGuid& application, const char* sessionName, const char* playerName, int maxPlayers,
              uint32_t* playerId);
    // Where discovery queries go (a provider's address setting).
    void SetDiscoveryTarget(const std::string& target) { settings_.discoveryTarget = target; }
    // Sends a discovery query. Answers are kept (at most kNetMaxSessions) as
    // Poll receives them; sessions that stopped answering are forgotten.
    bool QuerySessions(const NetGuid& application);
    const std::vector<NetSessionInfo>& Sessions() const { return sessions_; }
    // Joins a session found by the last query; waits for the host's welcome up
    // to the time-out. False when refused, unanswered or unknown.
    bool Join(const NetGuid& instance, const char* playerName, uint32_t* playerId);

    // To 0: every other player; never to oneself.
    bool Send(uint32_t to, const void* data, size_t size, bool guaranteed);
    int ReceiveCount();
    // Copies the oldest message; with a buffer too small leaves it queued and
    // sets `size` to the size needed.
    NetReceive Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size);
    // Drops the oldest message (one no buffer may hold).
    void DropOldest();
    // Bytes handed over but not yet confirmed by the peers.
    uint32_t SendQueueBytes();
    bool PlayerName(uint32_t id, char* out, size_t size) const;
    uint32_t LocalPlayer() const { return localId_; }
    bool IsHost() const { return hosting_; }
    // The ports in use (tests bind to free ones).
    uint16_t GamePort() const;
    uint16_t DiscoveryPort() const;
    // Refusals and drops the session made on its own, for the caller's log.
    bool TakeNotice(std::string* out);

    // Services the sockets: connections, packets, discovery, time-outs.
    void Poll();
    void Close();

private:
    struct Impl;
    struct Player {
        uint32_t id = 0;
        char name[kNetNameSize] = {};
        void* peer = nullptr;  // the connection it speaks through (null: the local player)
        uint32_t heardMs = 0;  // its last receive time, on the transport's clock
        uint32_t silentMs = 0; // our running time since then, our own pauses left out
    };
    struct Message {
        uint32_t from = 0, to = 0;
        std::vector<uint8_t> bytes;
    };
    // Whether the loopback rule lets `what` go to `host`; reports a refusal.
    bool mayReach(uint32_t host, const char* what);
    void queueSystem(uint32_t type, uint32_t id, const char* name);
    void handleConnection(void* event);
    void serveDiscovery();
    Player* playerOfPeer(void* peer);
    void dropSilentPeers();
    void lose(Player* gone);
    // Lets peers take what was sent to them before the goodbye, for a while.
    void deliverBeforeGoodbye();

    NetSettings settings_;
    std::unique_ptr<Impl> impl_;
    NetGuid application_{}, instance_{};
    char sessionName_[kNetSessionNameSize] = {};
    bool hosting_ = false, joined_ = false;
    uint32_t localId_ = 0, nextId_ = 1, maxPlayers_ = kNetMaxPlayers;
    uint32_t lastPollMs_ = 0; // the transport's clock at the last poll, or at the start
    std::vector<Player> players_;
    std::vector<NetSessionInfo> sessions_;
    std::deque<Message> queue_;
    std::deque<std::string> notices_;
};

} // namespace plat
