// Seed packets for the session packet harness, one of each kind from the
// packet writers, with names that fill their fields.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/net.h"

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    const plat::NetGuid app = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    plat::NetAnswer a;
    a.application = app;
    a.port = 28910;
    a.players = 1;
    a.maxPlayers = 2;
    std::memset(a.name, 'n', sizeof a.name - 1);
    plat::NetHello h;
    h.application = app;
    std::strcpy(h.name, "player");
    plat::NetWelcome w{2, 1, 2, "host"};
    return {plat::NetWriteQuery({app}), plat::NetWriteAnswer(a), plat::NetWriteHello(h), plat::NetWriteWelcome(w)};
}
