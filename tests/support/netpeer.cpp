#include "support/netpeer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A UDP socket bound to `port` on 127.0.0.1 (0: a port of the system's
// choosing, which `port` then holds); -1 when that port cannot be bound now.
int BindLoopback(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

bool BindsNow(uint16_t& port)
{
    const int fd = BindLoopback(port);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

} // namespace

uint16_t FreeUdpPort()
{
    // Below the system's range of ports for sockets bound to port 0: a port
    // from that range, once let go, can go to any process's next such socket
    // before the game binds it, and the game's session then fails to open.
    int low = 32768;
    if (int read = 0; std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> read)
        low = std::clamp(read, 1025, 65536);
    const int first = std::max(1024, low - 16384);
    thread_local std::mt19937 pick{std::random_device{}()};
    for (int tries = 0; tries < 64; ++tries) {
        uint16_t port = uint16_t(std::uniform_int_distribution<int>(first, low - 1)(pick));
        if (BindsNow(port))
            return port;
    }
    uint16_t port = 0;
    return BindsNow(port) ? port : 0;
}

HeldUdpPort::HeldUdpPort() { fd_ = BindLoopback(port_); }

HeldUdpPort::~HeldUdpPort()
{
    if (fd_ >= 0)
        close(fd_);
}

plat::NetSettings LoopbackNetSettings(uint32_t timeoutMs)
{
    plat::NetSettings s;
    s.discoveryTarget = "127.0.0.1";
    s.discoveryPort = FreeUdpPort();
    // The host's game port comes from the system as it binds, so nothing can
    // take it first; a joiner learns it from the session's answer.
    s.gamePort = 0;
    s.timeoutMs = timeoutMs;
    return s;
}

NetEnvironment::NetEnvironment(const plat::NetSettings& settings) : settings_(settings)
{
    const std::pair<const char*, std::string> values[] = {
        {"CORVEL_NET_DISCOVERY", settings.discoveryTarget},
        {"CORVEL_NET_PORT", std::to_string(settings.discoveryPort)},
        {"CORVEL_NET_GAME_PORT", std::to_string(settings.gamePort)},
        {"CORVEL_NET_TIMEOUT", std::to_string(settings.timeoutMs)},
    };
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name);
        before_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
}

NetEnvironment::~NetEnvironment()
{
    for (const auto& [name, value] : before_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string NetEnvironment::Assignments() const
{
    return "CORVEL_NET_DISCOVERY=" + settings_.discoveryTarget +
           " CORVEL_NET_PORT=" + std::to_string(settings_.discoveryPort) +
           " CORVEL_NET_GAME_PORT=" + std::to_string(settings_.gamePort) +
           " CORVEL_NET_TIMEOUT=" + std::to_string(settings_.timeoutMs);
}

bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool TestPeer::JoinFirst(const plat::NetGuid& application, const char* name, const std::function<void()>& pump,
                         int timeoutMs)
{
    int queries = 0;
    bool found = WaitFor(
        [&] {
            session.Poll();
            if (!session.Sessions().empty())
                return true;
            if (queries++ % 50 == 0)
                session.QuerySessions(application);
            return false;
        },
        pump, timeoutMs);
    if (!found)
        return false;
    // The host answers the join only while it polls, so the join waits on a
    // thread of its own while this one pumps the host.
    uint32_t id = 0;
    if (!pump)
        return session.Join(session.Sessions().front().instance, name, &id);
    std::atomic<bool> joined{false}, answered{false};
    std::thread joiner([&] {
        joined = session.Join(session.Sessions().front().instance, name, &id);
        answered = true;
    });
    WaitFor([&] { return answered.load(); }, pump, timeoutMs);
    joiner.join();
    return joined;
}

void WhilePolling(plat::NetSession& other, const std::function<void()>& call)
{
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        while (!stop) {
            other.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    call();
    stop = true;
    poller.join();
}

bool TestPeer::Send(const std::vector<uint8_t>& bytes, bool guaranteed)
{
    return session.Send(0, bytes.data(), bytes.size(), guaranteed);
}

bool TestPeer::Next(PeerMessage* out, const std::function<void()>& pump, int timeoutMs)
{
    return WaitFor(
        [&] {
            uint32_t size = 0;
            if (session.Receive(&out->from, &out->to, nullptr, &size) != plat::NetReceive::BufferTooSmall)
                return false;
            out->bytes.resize(size);
            return session.Receive(&out->from, &out->to, out->bytes.data(), &size) == plat::NetReceive::Ok;
        },
        pump, timeoutMs);
}

std::vector<PeerMessage> TestPeer::Drain(const std::function<void()>& pump, int forMs)
{
    std::vector<PeerMessage> out;
    PeerMessage m;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    while (std::chrono::steady_clock::now() < end)
        if (Next(&m, pump, 5))
            out.push_back(m);
    return out;
}
