// Seed inputs for the network message harness: every message type from the
// message writer, good and cut, from the peer and from the session.
#include <cstdint>
#include <vector>

#include "support/netmessages.h"

using namespace fixture;

namespace {

void add(Bytes& in, uint8_t sender, const Bytes& message)
{
    put8(in, sender);
    put16(in, uint16_t(message.size()));
    in += message;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    NetState withCars;
    withCars.cars.resize(2);
    withCars.cars[1].type = 219;
    withCars.trigger = 0x1234;
    withCars.ack = 0x55;
    withCars.events = 0x1C;
    NetState air;
    air.physics = 1;
    air.pos[1] = -4096;
    const std::vector<Bytes> messages = {
        NetChat("hi"),    NetStateMessage({}),     NetStateMessage(withCars),           NetStateMessage(air),
        NetPause(3, 1),   NetScore(4, 1500, 2, 0), NetOptionsMessage(5, 6, 1, 2, 0, 8), NetControl(2, 6),
        NetControl(6, 0),
    };
    std::vector<std::vector<uint8_t>> seeds;
    Bytes all;
    add(all, 0, NetSystem(3, 2, 2, "peer"));
    for (const Bytes& m : messages) {
        Bytes one;
        add(one, 2, m);
        seeds.push_back(AsVector(one));
        add(all, 2, m);
        Bytes cut;
        add(cut, 2, m.substr(0, m.size() - 1));
        seeds.push_back(AsVector(cut));
    }
    // Seven triggers in a row fill the list and overflow it.
    for (uint32_t id = 1; id <= 7; ++id) {
        NetState t;
        t.trigger = id;
        add(all, 2, NetStateMessage(t));
    }
    add(all, 0, NetSystem(5, 2, 1, "peer"));
    add(all, 0, NetSystem(0x31, 1, 1, ""));
    seeds.push_back(AsVector(all));
    return seeds;
}
