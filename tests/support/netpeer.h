// A second machine for network tests: a session of our platform layer on
// 127.0.0.1 with free ports, and waits that always end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net.h"

// A UDP port nobody uses now on 127.0.0.1, outside the range the system
// hands out to sockets bound to port 0.
uint16_t FreeUdpPort();

// Loopback settings: a free discovery port, the game port the system's
// choice, and a short time-out for silent peers.
plat::NetSettings LoopbackNetSettings(uint32_t timeoutMs = 2000);
// The same settings as the environment the program reads (CORVEL_NET_*),
// set for the life of the object; then what was there before (the test
// program's loopback rule) is back.
class NetEnvironment {
public:
    explicit NetEnvironment(const plat::NetSettings& settings);
    ~NetEnvironment();
    NetEnvironment(const NetEnvironment&) = delete;
    NetEnvironment& operator=(const NetEnvironment&) = delete;
    // The assignments for a child process ("CORVEL_NET_PORT=... ...").
    std::string Assignments() const;

private:
    plat::NetSettings settings_;
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

// A UDP port on 127.0.0.1 held for the life of the object, as another
// program would hold it (without SO_REUSEADDR).
class HeldUdpPort {
public:
    HeldUdpPort();
    ~HeldUdpPort();
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

struct PeerMessage {
    uint32_t from = 0, to = 0;
    std::vector<uint8_t> bytes;
};

// Polls `done` (running `pump` between polls) until it holds or the time-out
// passes; says which.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump = {}, int timeoutMs = 5000);

// Runs `call` (a blocking join of the game's session) while another thread
// keeps polling `other`, the side that must answer it.
void WhilePolling(plat::NetSession& other, const std::function<void()>& call);

class TestPeer {
public:
    explicit TestPeer(const plat::NetSettings& settings) : session(settings) {}
    // Queries until a session answers, then joins the first one.
    bool JoinFirst(const plat::NetGuid& application, const char* name = "peer", const std::function<void()>& pump = {},
                   int timeoutMs = 5000);
    bool Send(const std::vector<uint8_t>& bytes, bool guaranteed = true);
    // The next message, waiting up to the time-out.
    bool Next(PeerMessage* out, const std::function<void()>& pump = {}, int timeoutMs = 5000);
    // Every message that arrives within the given time.
    std::vector<PeerMessage> Drain(const std::function<void()>& pump = {}, int forMs = 200);

    plat::NetSession session;
};
