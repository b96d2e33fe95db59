#include "support/netpeer.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

uint16_t FreeUdpPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

plat::NetSettings LoopbackNetSettings(uint32_t timeoutMs)
{
    plat::NetSettings s;
    s.discoveryTarget = "127.0.0.1";
    s.discoveryPort = FreeUdpPort();
    s.gamePort = FreeUdpPort();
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
