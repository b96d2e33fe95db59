/*
 * Runs multiplayer sessions over UDP with ENet: one side hosts, others find it by a query, join by
 * a hello that is answered with a welcome, and then swap tagged messages with it. Poll does the
 * standing work: it serves discovery, turns connection events into queued messages and drops
 * silent peers. Send and ReceiveCount call it, and Receive does when its queue is empty, but
 * nothing runs in the background, so a session needs regular calls to stay alive. Close says
 * goodbye and clears the session, and Host begins with it.
 */
#include "platform/net.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "platform/clock.h"
#include "platform/reset.h"

namespace plat {

namespace {

constexpr uint8_t kTagQuery[4] = {'C', 'R', 'V', 'Q'};
constexpr uint8_t kTagAnswer[4] = {'C', 'R', 'V', 'A'};
constexpr uint8_t kTagHello[4] = {'C', 'R', 'V', 'H'};
constexpr uint8_t kTagWelcome[4] = {'C', 'R', 'V', 'W'};
constexpr uint8_t kTagData[4] = {'C', 'R', 'V', 'D'};
// ENet keeps order within a channel only, so a guaranteed message being sent again does not hold
// up the fast ones.
constexpr enet_uint8 kChannelGuaranteed = 0, kChannelFast = 1;
// Peer slots of a host: one more than it admits, so that a surplus joiner can
// be told why it is refused.
constexpr size_t kHostPeerSlots = kNetMaxPlayers + 2;
// A listed session that has not answered for this long is gone.
constexpr uint64_t kSessionForgetMs = 5000;
// Travel as the disconnect data, from which Join tells a full session from other refusals; an
// ordinary goodbye sends 0.
constexpr enet_uint32 kRefusedFull = 1, kRefusedWrongSession = 2;

struct NetState {
    bool enetReady = false;
    NetRefusalReporter refusalReporter = nullptr;
};
NetState gNet;

// Sessions are made and polled on the game thread only.
void ensureEnet()
{
    if (!gNet.enetReady)
        gNet.enetReady = enet_initialize() == 0;
}

void resetNet()
{
    // Close every session before this runs, since their hosts and sockets rely on ENet; the next
    // constructor starts it again.
    if (gNet.enetReady)
        enet_deinitialize();
    // The reporter is the program's, installed once before any test runs.
    const NetRefusalReporter reporter = gNet.refusalReporter;
    gNet = {};
    gNet.refusalReporter = reporter;
}

std::string addressText(uint32_t host)
{
    ENetAddress a{host, 0};
    char text[64] = {};
    if (enet_address_get_host_ip(&a, text, sizeof text) < 0)
        return "an unknown address";
    return text;
}

// The address sessions bind to: the loopback address under the rule.
enet_uint32 bindHost() { return NetLoopbackOnly() ? ENET_HOST_TO_NET_32(0x7F000001u) : ENET_HOST_ANY; }

// Little-endian field writer and reader over a fixed-size packet.
struct Writer {
    std::vector<uint8_t> bytes;
    void raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void u16(uint16_t v) { raw_le(v, 2); }
    void u32(uint32_t v) { raw_le(v, 4); }
    // Lowest byte first on any machine: 0x1234 with n 2 becomes 0x34, 0x12.
    void raw_le(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    // Fills exactly n bytes and ends in at least one zero: "Bob" with n 8 gives three letters and
    // five zeros. n must be 1 or more, or n - 1 wraps.
    void text(const char* s, size_t n)
    {
        size_t len = std::min(std::strlen(s), n - 1);
        raw(s, len);
        bytes.insert(bytes.end(), n - len, 0);
    }
};

// Checks no bounds of its own: the packet's full size has to be checked before the first read, as
// opens and NetReadWelcome do.
struct Reader {
    const uint8_t* p;
    size_t size, at = 0;
    uint32_t u32()
    {
        uint32_t v = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
        at += 4;
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = uint16_t(p[at] | p[at + 1] << 8);
        at += 2;
        return v;
    }
    void raw(void* out, size_t n)
    {
        std::memcpy(out, p + at, n);
        at += n;
    }
    // A name field of n bytes into a buffer of n: cut and terminated.
    void text(char* out, size_t n)
    {
        std::memcpy(out, p + at, n);
        out[n - 1] = '\0';
        at += n;
    }
};

// Accepts only the exact size, the right tag and the same version, and then leaves r at byte 8,
// just past the header. Size is tested first so that the later reads stay inside the packet, given
// that expected covers the header.
bool opens(const uint8_t* data, size_t size, size_t expected, const uint8_t (&tag)[4], Reader* r)
{
    if (data == nullptr || size != expected || std::memcmp(data, tag, 4) != 0)
        return false;
    *r = Reader{data, size, 4};
    return r->u32() == kNetVersion;
}

void header(Writer& w, const uint8_t (&tag)[4])
{
    w.raw(tag, 4);
    w.u32(kNetVersion);
}

// size counts the terminator and must be at least 1. A longer name is cut, and null becomes an
// empty name.
void copyName(char* out, size_t size, const char* in)
{
    const char* text = in != nullptr ? in : "";
    size_t len = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

uint32_t envNumber(const char* name, uint32_t fallback, uint32_t max)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0')
        return fallback;
    char* end = nullptr;
    // An overflowing number comes back as the largest unsigned long, which is over the limits used
    // here. With a max of 65535, "70000" and "80x" both give the fallback.
    unsigned long n = std::strtoul(v, &end, 10);
    return (*end == '\0' && n <= max) ? uint32_t(n) : fallback;
}

NetGuid randomGuid()
{
    std::random_device rd;
    NetGuid g;
    for (auto& b : g)
        b = uint8_t(rd());
    return g;
}

uint64_t nowMs() { return SteadyMicros() / 1000; }

// The transport's own time-out only backs ours up: ours counts silence only
// while this side runs, so a long pause of our own (start-up, loading) does
// not lose the peer.
enet_uint32 backstopMs(uint32_t timeoutMs) { return std::max<enet_uint32>(30000, timeoutMs * 5); }
// Of a gap between polls, what passes this is our own pause: it is left out
// of a peer's silence, and the rest still counts, so that a game that stalls
// often still loses a peer that has gone.
constexpr enet_uint32 kPauseMs = 250;
// The longest a closing session waits for a peer to take what was sent to it.
constexpr uint32_t kDeliverMs = 2000;

// Something of ours the peer has not yet acknowledged: the transport drops a
// peer's untaken messages when our goodbye reaches it with them.
bool stillSending(const ENetPeer* peer)
{
    return peer->reliableDataInTransit != 0 || !enet_list_empty(&peer->outgoingCommands);
}

// Serves a closing session's connection, dropping what arrives, while `more`
// holds and until `untilMs`; it serves once before it looks at the clock, so
// a pause of our own does not end the wait unserved.
template <class More>
void serveWhile(ENetHost* host, uint64_t untilMs, More more)
{
    ENetEvent ev;
    while (more() && enet_host_service(host, &ev, 5) >= 0 && nowMs() < untilMs)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
}

} // namespace

NetSettings NetSettingsFromEnvironment()
{
    // Starts from the defaults in NetSettings; a variable that is unset or empty, or a number out
    // of range, leaves its default in place.
    NetSettings s;
    if (const char* t = std::getenv("CORVEL_NET_DISCOVERY"); t != nullptr && *t != '\0')
        s.discoveryTarget = t;
    s.discoveryPort = uint16_t(envNumber("CORVEL_NET_PORT", s.discoveryPort, 65535));
    s.gamePort = uint16_t(envNumber("CORVEL_NET_GAME_PORT", s.gamePort, 65535));
    s.timeoutMs = envNumber("CORVEL_NET_TIMEOUT", s.timeoutMs, 600000);
    return s;
}

bool NetLoopbackOnly()
{
    // Read afresh on each call. Only unset, empty and exactly "0" turn the rule off, so "false"
    // turns it on.
    const char* v = std::getenv("CORVEL_NET_LOOPBACK_ONLY");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// host is in network order and is swapped before its top byte is tested: loopback 0x7F000001
// shifted down by 24 bits leaves 127.
bool NetMayReach(uint32_t host) { return !NetLoopbackOnly() || ENET_NET_TO_HOST_32(host) >> 24 == 127; }

void NetSetRefusalReporter(NetRefusalReporter reporter) { gNet.refusalReporter = reporter; }

std::vector<uint8_t> NetWriteQuery(const NetQuery& q)
{
    Writer w;
    header(w, kTagQuery);
    w.raw(q.application.data(), 16);
    return w.bytes;
}

// Order and widths have to match NetReadAnswer, which takes one exact size: 8 header, 32 ids, 4
// port and padding, 8 counts, so 52 bytes before the name. A change here needs one there, and in
// kNetAnswerSize.
std::vector<uint8_t> NetWriteAnswer(const NetAnswer& a)
{
    Writer w;
    header(w, kTagAnswer);
    w.raw(a.application.data(), 16);
    w.raw(a.instance.data(), 16);
    w.u16(a.port);
    w.u16(0);
    w.u32(a.players);
    w.u32(a.maxPlayers);
    w.text(a.name, kNetSessionNameSize);
    return w.bytes;
}

std::vector<uint8_t> NetWriteHello(const NetHello& h)
{
    Writer w;
    header(w, kTagHello);
    w.raw(h.application.data(), 16);
    w.raw(h.instance.data(), 16);
    w.text(h.name, kNetNameSize);
    return w.bytes;
}

// Has no version field, unlike the query, answer and hello: the host sends it only after a hello
// whose version matched.
std::vector<uint8_t> NetWriteWelcome(const NetWelcome& wl)
{
    Writer w;
    w.raw(kTagWelcome, 4);
    w.u32(wl.yourId);
    w.u32(wl.hostId);
    w.u32(wl.players);
    w.text(wl.hostName, kNetNameSize);
    return w.bytes;
}

// Size and header are checked before out is touched, so a refused packet leaves it as it was;
// NetReadAnswer and NetReadHello work the same way.
bool NetReadQuery(const uint8_t* data, size_t size, NetQuery* out)
{
    Reader r{};
    if (!opens(data, size, kNetQuerySize, kTagQuery, &r))
        return false;
    r.raw(out->application.data(), 16);
    return true;
}

bool NetReadAnswer(const uint8_t* data, size_t size, NetAnswer* out)
{
    Reader r{};
    if (!opens(data, size, kNetAnswerSize, kTagAnswer, &r))
        return false;
    r.raw(out->application.data(), 16);
    r.raw(out->instance.data(), 16);
    out->port = r.u16();
    r.u16();
    out->players = r.u32();
    out->maxPlayers = r.u32();
    r.text(out->name, kNetSessionNameSize);
    return true;
}

bool NetReadHello(const uint8_t* data, size_t size, NetHello* out)
{
    Reader r{};
    if (!opens(data, size, kNetHelloSize, kTagHello, &r))
        return false;
    r.raw(out->application.data(), 16);
    r.raw(out->instance.data(), 16);
    r.text(out->name, kNetNameSize);
    return true;
}

bool NetReadWelcome(const uint8_t* data, size_t size, NetWelcome* out)
{
    if (data == nullptr || size != kNetWelcomeSize || std::memcmp(data, kTagWelcome, 4) != 0)
        return false;
    Reader r{data, size, 4};
    out->yourId = r.u32();
    out->hostId = r.u32();
    out->players = r.u32();
    r.text(out->hostName, kNetNameSize);
    // Zero means everyone in Send, so it can be nobody's id, and host and joiner must differ. out
    // is already filled by now even when this gives false.
    return out->yourId != 0 && out->hostId != 0 && out->yourId != out->hostId;
}

struct NetSession::Impl {
    ENetHost* host = nullptr;
    ENetSocket discovery = ENET_SOCKET_NULL;
    ENetPeer* hostPeer = nullptr; // a joiner's connection to its host
};

// Asked before a query, an answer or a join goes to an address. A refusal counts as a program
// error: it goes to the reporter, or without one ends the process, so the caller sees false only
// when a reporter is installed.
bool NetSession::mayReach(uint32_t host, const char* what)
{
    if (NetMayReach(host))
        return true;
    const std::string line = std::string("Refused to send ") + what + " to " + addressText(host) +
                             ": only loopback under CORVEL_NET_LOOPBACK_ONLY";
    notices_.push_back(line);
    if (gNet.refusalReporter != nullptr) {
        gNet.refusalReporter(line);
    } else {
        std::fprintf(stderr, "corvel: %s\n", line.c_str());
        std::abort();
    }
    return false;
}

NetSession::NetSession(const NetSettings& settings) : settings_(settings), impl_(std::make_unique<Impl>())
{
    ensureEnet();
}

NetSession::~NetSession() { Close(); }

bool NetSession::Host(const NetGuid& application, const char* sessionName, const char* playerName, int maxPlayers,
                      uint32_t* playerId)
{
    // Ends whatever session this object was in, which also empties players_ and sets nextId_ back
    // to 1.
    Close();
    ENetAddress address{bindHost(), settings_.gamePort};
    impl_->host = enet_host_create(&address, kHostPeerSlots, 2, 0, 0);
    if (impl_->host == nullptr) {
        notices_.push_back("Host: could not open the game's UDP port " + std::to_string(settings_.gamePort) +
                           " (in use?)");
        return false;
    }
    impl_->host->maximumPacketSize = kNetMaxMessage + sizeof kTagData;
    impl_->discovery = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress any{bindHost(), settings_.discoveryPort};
    // Address reuse must be set before the bind to count. Non-blocking mode lets serveDiscovery
    // read until nothing waits without stalling the game.
    if (impl_->discovery == ENET_SOCKET_NULL ||
        enet_socket_set_option(impl_->discovery, ENET_SOCKOPT_REUSEADDR, 1) < 0 ||
        enet_socket_bind(impl_->discovery, &any) < 0 ||
        enet_socket_set_option(impl_->discovery, ENET_SOCKOPT_NONBLOCK, 1) < 0) {
        Close();
        notices_.push_back("Host: could not open the session list's UDP port " +
                           std::to_string(settings_.discoveryPort) + " (in use?)");
        return false;
    }
    application_ = application;
    instance_ = randomGuid();
    copyName(sessionName_, sizeof sessionName_, sessionName);
    hosting_ = true;
    maxPlayers_ = uint32_t(std::clamp(maxPlayers, 1, kNetMaxPlayers));
    // The host takes id 1 and the first place in players_, which handleConnection relies on for
    // the name in its welcome.
    localId_ = nextId_++;
    Player self;
    self.id = localId_;
    copyName(self.name, sizeof self.name, playerName);
    players_.push_back(self);
    lastPollMs_ = enet_time_get();
    *playerId = localId_;
    return true;
}

// Sends one query and returns without waiting; answers are gathered by serveDiscovery in later
// polls. Repeat it while the list is in use, because an entry not answered for more than 5000 ms
// is dropped here. The result says whether the query went out, not whether a session was found.
bool NetSession::QuerySessions(const NetGuid& application)
{
    const uint64_t now = nowMs();
    if (application != application_)
        sessions_.clear();
    std::erase_if(sessions_, [&](const NetSessionInfo& s) { return now - s.seenMs > kSessionForgetMs; });
    if (hosting_)
        return false;
    application_ = application;
    if (impl_->discovery == ENET_SOCKET_NULL) {
        impl_->discovery = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        // Port 0 lets the system choose, which works because a host answers to the address the
        // query came from.
        ENetAddress any{bindHost(), 0};
        if (impl_->discovery == ENET_SOCKET_NULL || enet_socket_bind(impl_->discovery, &any) < 0 ||
            enet_socket_set_option(impl_->discovery, ENET_SOCKOPT_NONBLOCK, 1) < 0 ||
            enet_socket_set_option(impl_->discovery, ENET_SOCKOPT_BROADCAST, 1) < 0) {
            if (impl_->discovery != ENET_SOCKET_NULL)
                enet_socket_destroy(impl_->discovery);
            impl_->discovery = ENET_SOCKET_NULL;
            return false;
        }
    }
    ENetAddress target{0, settings_.discoveryPort};
    if (enet_address_set_host_ip(&target, settings_.discoveryTarget.c_str()) < 0 ||
        !mayReach(target.host, "a session query"))
        return false;
    std::vector<uint8_t> q = NetWriteQuery({application});
    ENetBuffer buffer{q.data(), q.size()};
    return enet_socket_send(impl_->discovery, &target, &buffer, 1) == int(q.size());
}

void NetSession::serveDiscovery()
{
    if (impl_->discovery == ENET_SOCKET_NULL)
        return;
    uint8_t packet[256];
    for (int i = 0; i < 64; ++i) {
        ENetAddress from{};
        ENetBuffer buffer{packet, sizeof packet};
        int n = enet_socket_receive(impl_->discovery, &from, &buffer, 1);
        if (n <= 0)
            return;
        if (hosting_) {
            NetQuery q;
            if (!NetReadQuery(packet, size_t(n), &q) || q.application != application_)
                continue;
            NetAnswer a;
            a.application = application_;
            a.instance = instance_;
            // Read from the socket itself, so it is the bound port even if the settings asked for
            // port 0.
            a.port = GamePort();
            a.players = uint32_t(players_.size());
            a.maxPlayers = maxPlayers_;
            copyName(a.name, sizeof a.name, sessionName_);
            if (!mayReach(from.host, "a session answer"))
                continue;
            std::vector<uint8_t> bytes = NetWriteAnswer(a);
            ENetBuffer reply{bytes.data(), bytes.size()};
            enet_socket_send(impl_->discovery, &from, &reply, 1);
        } else {
            NetAnswer a;
            if (!NetReadAnswer(packet, size_t(n), &a) || a.application != application_)
                continue;
            // The instance id identifies a session, so repeated answers refresh one entry. Once
            // the list is full, new sessions are passed over while known ones are still refreshed.
            auto known = std::find_if(sessions_.begin(), sessions_.end(),
                                      [&](const NetSessionInfo& s) { return s.instance == a.instance; });
            if (known == sessions_.end()) {
                if (sessions_.size() >= size_t(kNetMaxSessions))
                    continue;
                known = sessions_.insert(sessions_.end(), NetSessionInfo{});
            }
            known->instance = a.instance;
            copyName(known->name, sizeof known->name, a.name);
            known->players = a.players;
            known->maxPlayers = a.maxPlayers;
            // Taken from where the packet came from, as an answer carries only a port.
            known->host = from.host;
            known->port = a.port;
            known->seenMs = nowMs();
        }
    }
}

// Blocks until the host welcomes or refuses, or timeoutMs has passed, and needs an instance that
// discovery has already brought into the list. *playerId is written only on success.
bool NetSession::Join(const NetGuid& instance, const char* playerName, uint32_t* playerId)
{
    auto found = std::find_if(sessions_.begin(), sessions_.end(),
                              [&](const NetSessionInfo& s) { return s.instance == instance; });
    if (hosting_ || joined_ || found == sessions_.end() || !mayReach(found->host, "a join"))
        return false;
    if (impl_->host == nullptr) {
        ENetAddress own{bindHost(), 0};
        impl_->host = enet_host_create(&own, 1, 2, 0, 0);
        if (impl_->host == nullptr)
            return false;
        impl_->host->maximumPacketSize = kNetMaxMessage + sizeof kTagData;
    }
    ENetAddress address{found->host, found->port};
    ENetPeer* peer = enet_host_connect(impl_->host, &address, 2, 0);
    if (peer == nullptr)
        return false;
    // 0 keeps ENet's own limit. With timeoutMs 10000 the back-stop is max(30000, 50000) = 50000
    // ms, with 4000 it is 30000 ms.
    enet_peer_timeout(peer, 0, backstopMs(settings_.timeoutMs), backstopMs(settings_.timeoutMs));
    const uint64_t deadline = nowMs() + settings_.timeoutMs;
    bool connected = false;
    NetWelcome welcome;
    bool welcomed = false;
    while (!welcomed && nowMs() < deadline) {
        ENetEvent ev;
        if (enet_host_service(impl_->host, &ev, 10) <= 0)
            continue;
        // The hello has to wait for this event, and a welcome is believed only after it.
        if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == peer) {
            connected = true;
            NetHello h;
            h.application = application_;
            h.instance = instance;
            copyName(h.name, sizeof h.name, playerName);
            std::vector<uint8_t> bytes = NetWriteHello(h);
            enet_peer_send(peer, kChannelGuaranteed,
                           enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(impl_->host);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            welcomed = connected && NetReadWelcome(ev.packet->data, ev.packet->dataLength, &welcome);
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            notices_.push_back(ev.data == kRefusedFull ? "Join refused: the session is full"
                                                       : "Join refused by the host");
            return false;
        }
    }
    if (!welcomed) {
        // Drops the connection without a word to the host and frees the only peer slot for another
        // try.
        enet_peer_reset(peer);
        notices_.push_back("Join: no answer from the host");
        return false;
    }
    impl_->hostPeer = peer;
    joined_ = true;
    instance_ = instance;
    copyName(sessionName_, sizeof sessionName_, found->name);
    localId_ = welcome.yourId;
    Player self, host;
    self.id = localId_;
    copyName(self.name, sizeof self.name, playerName);
    host.id = welcome.hostId;
    copyName(host.name, sizeof host.name, welcome.hostName);
    host.peer = peer;
    host.heardMs = peer->lastReceiveTime;
    // A joiner lists only itself and the host, so it can send to nobody else.
    players_ = {self, host};
    lastPollMs_ = enet_time_get();
    *playerId = localId_;
    return true;
}

NetSession::Player* NetSession::playerOfPeer(void* peer)
{
    for (Player& p : players_)
        if (p.peer != nullptr && p.peer == peer)
            return &p;
    return nullptr;
}

// Puts the notice in the same queue as game messages, so both are read in order, with sender 0
// marking it. Callers change players_ first, so the count written is the new one.
void NetSession::queueSystem(uint32_t type, uint32_t id, const char* name)
{
    Writer w;
    w.u32(type);
    w.u32(id);
    w.u32(uint32_t(players_.size()));
    w.text(name != nullptr ? name : "", kNetNameSize);
    queue_.push_back({0, localId_, std::move(w.bytes)});
}

void NetSession::handleConnection(void* event)
{
    ENetEvent& ev = *static_cast<ENetEvent*>(event);
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        enet_peer_timeout(ev.peer, 0, backstopMs(settings_.timeoutMs), backstopMs(settings_.timeoutMs));
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        const uint8_t* data = ev.packet->data;
        size_t size = ev.packet->dataLength;
        Player* from = playerOfPeer(ev.peer);
        // A peer with no player yet has to open with a hello; until that is accepted nothing it
        // sends reaches the queue.
        if (from == nullptr && hosting_) {
            NetHello h;
            if (!NetReadHello(data, size, &h) || h.application != application_ || h.instance != instance_) {
                notices_.push_back("Join refused: not a hello for this session");
                enet_peer_disconnect(ev.peer, kRefusedWrongSession);
            } else if (players_.size() >= maxPlayers_) {
                notices_.push_back(std::string("Join refused: the session is full: ") + h.name);
                enet_peer_disconnect(ev.peer, kRefusedFull);
            } else {
                Player p;
                p.id = nextId_++;
                copyName(p.name, sizeof p.name, h.name);
                p.peer = ev.peer;
                p.heardMs = ev.peer->lastReceiveTime;
                // Added before the welcome is built so that its count includes the newcomer: the
                // first joiner reads 2.
                players_.push_back(p);
                NetWelcome w;
                w.yourId = p.id;
                w.hostId = localId_;
                w.players = uint32_t(players_.size());
                copyName(w.hostName, sizeof w.hostName, players_.front().name);
                std::vector<uint8_t> bytes = NetWriteWelcome(w);
                enet_peer_send(ev.peer, kChannelGuaranteed,
                               enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
                queueSystem(kNetSysCreatePlayer, p.id, p.name);
            }
        } else if (from != nullptr) {
            if (size < sizeof kTagData || std::memcmp(data, kTagData, sizeof kTagData) != 0)
                notices_.push_back("Dropped a packet that is not a game message");
            else
                queue_.push_back({from->id, localId_, std::vector<uint8_t>(data + sizeof kTagData, data + size)});
        }
        enet_packet_destroy(ev.packet);
        break;
    }
    // A refused peer never became a player, so lose gets null for it and does nothing.
    case ENET_EVENT_TYPE_DISCONNECT: lose(playerOfPeer(ev.peer)); break;
    case ENET_EVENT_TYPE_NONE: break;
    }
}

void NetSession::lose(Player* gone)
{
    if (gone == nullptr)
        return;
    Player copy = *gone;
    players_.erase(players_.begin() + (gone - players_.data()));
    if (hosting_) {
        queueSystem(kNetSysDestroyPlayer, copy.id, copy.name);
    } else {
        // The host is a joiner's only link, so losing it ends the session; messages already queued
        // can still be read.
        impl_->hostPeer = nullptr;
        joined_ = false;
        queueSystem(kNetSysSessionLost, copy.id, copy.name);
    }
}

void NetSession::dropSilentPeers()
{
    const enet_uint32 now = enet_time_get();
    // Caps the gap at kPauseMs: a 4000 ms load adds 250 to a silence, a 16 ms frame adds 16. The
    // macro gives the distance either way round, so a wrapped clock does not produce a huge gap.
    const enet_uint32 ran = std::min(ENET_TIME_DIFFERENCE(now, lastPollMs_), kPauseMs);
    lastPollMs_ = now;
    for (size_t i = 0; i < players_.size();) {
        Player& p = players_[i];
        auto* peer = static_cast<ENetPeer*>(p.peer);
        if (peer == nullptr) {
            ++i;
            continue;
        }
        // Any change is a packet heard: a clock set back gives an earlier one.
        if (peer->lastReceiveTime != p.heardMs) {
            p.heardMs = peer->lastReceiveTime;
            p.silentMs = 0;
        } else {
            p.silentMs += ran;
        }
        if (p.silentMs > settings_.timeoutMs) {
            notices_.push_back(std::string("Dropped \"") + p.name + "\": silent for " + std::to_string(p.silentMs) +
                               " ms of play, past the time-out");
            // Reset raises no disconnect event, so lose has to be called here.
            enet_peer_reset(peer);
            lose(&p);
            // lose removed this entry, and the next player now sits at index i.
            continue;
        }
        ++i;
    }
}

void NetSession::Poll()
{
    serveDiscovery();
    if (impl_->host == nullptr || (!hosting_ && !joined_))
        return;
    ENetEvent ev;
    for (int i = 0; i < 256 && impl_->host != nullptr && enet_host_service(impl_->host, &ev, 0) > 0; ++i)
        handleConnection(&ev);
    // Comes after the events, so packets that piled up during a pause count before silence is
    // judged.
    dropSilentPeers();
}

// to 0 means everyone else. True for a single target means that ENet took the message, not that it
// arrived.
bool NetSession::Send(uint32_t to, const void* data, size_t size, bool guaranteed)
{
    // Drops peers that have gone before the list is walked, and keeps a game that only sends
    // served.
    Poll();
    if ((!hosting_ && !joined_) || size > kNetMaxMessage || (to != 0 && to == localId_))
        return false;
    bool sent = false;
    for (Player& p : players_) {
        if (p.peer == nullptr || (to != 0 && p.id != to))
            continue;
        ENetPacket* packet =
            enet_packet_create(nullptr, size + sizeof kTagData, guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
        std::memcpy(packet->data, kTagData, sizeof kTagData);
        if (size != 0)
            std::memcpy(packet->data + sizeof kTagData, data, size);
        // ENet owns the packet once it is accepted; on failure it is still ours to free.
        if (enet_peer_send(static_cast<ENetPeer*>(p.peer), guaranteed ? kChannelGuaranteed : kChannelFast, packet) < 0)
            enet_packet_destroy(packet);
        else
            sent = true;
    }
    enet_host_flush(impl_->host);
    // With nobody else in the session, a message to all goes nowhere and that is fine.
    return sent || to == 0;
}

int NetSession::ReceiveCount()
{
    Poll();
    return int(queue_.size());
}

// A buffer that is null or too small gets the needed size in *size and leaves the message in
// front, so the caller can come back with a larger one or call DropOldest.
NetReceive NetSession::Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size)
{
    if (queue_.empty())
        Poll();
    if (queue_.empty())
        return NetReceive::Empty;
    Message& m = queue_.front();
    if (buffer == nullptr || *size < m.bytes.size()) {
        *size = uint32_t(m.bytes.size());
        return NetReceive::BufferTooSmall;
    }
    *from = m.from;
    *to = m.to;
    *size = uint32_t(m.bytes.size());
    // An empty vector may have a null data pointer, which memcpy does not allow even for no bytes.
    if (!m.bytes.empty())
        std::memcpy(buffer, m.bytes.data(), m.bytes.size());
    queue_.pop_front();
    return NetReceive::Ok;
}

void NetSession::DropOldest()
{
    if (!queue_.empty())
        queue_.pop_front();
}

uint32_t NetSession::SendQueueBytes()
{
    uint32_t bytes = 0;
    for (const Player& p : players_)
        if (p.peer != nullptr)
            bytes += static_cast<ENetPeer*>(p.peer)->reliableDataInTransit;
    return bytes;
}

bool NetSession::PlayerName(uint32_t id, char* out, size_t size) const
{
    for (const Player& p : players_)
        if (p.id == id && size > 0) {
            copyName(out, size, p.name);
            return true;
        }
    return false;
}

uint16_t NetSession::GamePort() const
{
    if (impl_->host == nullptr)
        return 0;
    ENetAddress a{};
    return enet_socket_get_address(impl_->host->socket, &a) == 0 ? a.port : 0;
}

uint16_t NetSession::DiscoveryPort() const
{
    if (impl_->discovery == ENET_SOCKET_NULL)
        return 0;
    ENetAddress a{};
    return enet_socket_get_address(impl_->discovery, &a) == 0 ? a.port : 0;
}

bool NetSession::TakeNotice(std::string* out)
{
    if (notices_.empty())
        return false;
    *out = std::move(notices_.front());
    notices_.pop_front();
    return true;
}

void NetSession::deliverBeforeGoodbye()
{
    // Asked again each round, so the wait ends early once all is acknowledged. With timeoutMs 500
    // it lasts about 500 ms at most, with 5000 about 2000.
    const auto sending = [&] {
        return std::any_of(players_.begin(), players_.end(), [](const Player& p) {
            return p.peer != nullptr && stillSending(static_cast<const ENetPeer*>(p.peer));
        });
    };
    // A peer slower than this to answer would soon be given up as silent.
    serveWhile(impl_->host, nowMs() + std::min(settings_.timeoutMs, kDeliverMs), sending);
}

// Can block for about two seconds while peers take what was sent. sessions_ and notices_ are kept,
// so another listed session can be joined and notices about this one read afterwards.
void NetSession::Close()
{
    if (impl_->host != nullptr) {
        deliverBeforeGoodbye();
        // Say goodbye so that peers learn at once rather than at their time-out.
        bool any = false;
        for (const Player& p : players_)
            if (p.peer != nullptr) {
                enet_peer_disconnect(static_cast<ENetPeer*>(p.peer), 0);
                any = true;
            }
        if (any) {
            enet_host_flush(impl_->host);
            // Gives the goodbyes 50 ms to go out and be answered; only the clock or an error ends
            // it.
            serveWhile(impl_->host, nowMs() + 50, [] { return true; });
        }
        // Frees the peers too, so the pointers in players_ must not be used after this.
        enet_host_destroy(impl_->host);
        impl_->host = nullptr;
    }
    if (impl_->discovery != ENET_SOCKET_NULL) {
        enet_socket_destroy(impl_->discovery);
        impl_->discovery = ENET_SOCKET_NULL;
    }
    impl_->hostPeer = nullptr;
    hosting_ = joined_ = false;
    localId_ = 0;
    // Numbering restarts at 1, because 0 stands for everyone.
    nextId_ = 1;
    players_.clear();
    queue_.clear();
}

CORVEL_RESET("net", 10, resetNet)

} // namespace plat
