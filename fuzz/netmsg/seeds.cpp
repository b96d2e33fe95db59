// Seed inputs for the network message harness: every message type from the
// message writer, good and cut, from the peer and from the session, and
// states in each animation mode (ping-pong over frame ranges up, down and of
// one frame) with the remote skater stepping frames after them.
#include <cstdint>
#include <vector>

#include "support/netmessages.h"

using namespace fixture;

namespace {

void add(Bytes& in, uint8_t sender, const Bytes& message, int frames = 0)
{
    put8(in, uint8_t(sender | frames << 2));
    put16(in, uint16_t(message.size()));
    in += message;
}

// The item flags a skater's peer sends: it is a super object, whose
// animation steps each frame.
constexpr uint16_t kSkaterFlags = 0x0002;
constexpr uint8_t kRunStop = 0, kCycle = 1, kPaused = 2, kPingPong = 3, kLoop = 4;
// The event bit the receiver sets in a frame without a state; sent by a peer
// it rolls the skater on all the same.
constexpr uint32_t kEventNoState = 0x40;

NetState Animated(uint16_t anim, int16_t frame, uint8_t mode)
{
    NetState s;
    s.flags = kSkaterFlags;
    s.anim = anim;
    s.frame = frame;
    s.animMode = mode;
    return s;
}

// A ping-pong from `start` to `end` begun at clock `since`.
NetState PingPong(uint16_t anim, int16_t start, int16_t end, int16_t since)
{
    NetState s = Animated(anim, start, kPingPong);
    s.pingPongStart = start;
    s.pingPongEnd = end;
    s.pingPongFrame = since;
    return s;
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

    // Ping-pong states, each stepped three frames: up over the crouch's
    // frames 19..26 (begun a frame ago and long ago), down from 26 to 19
    // begun at a negative stamp, a range of one frame (held), and the whole
    // of the second animation begun at the latest stamp.
    const std::vector<NetState> pingPongs = {
        PingPong(0, 19, 26, 998), PingPong(0, 19, 26, -200), PingPong(0, 26, 19, -32768),
        PingPong(0, 7, 7, 0),     PingPong(1, 0, 11, 32767),
    };
    Bytes swings;
    for (const NetState& p : pingPongs) {
        Bytes one;
        add(one, 2, NetStateMessage(p), 3);
        seeds.push_back(AsVector(one));
        add(swings, 2, NetStateMessage(p), 1 + int(swings.size() % 3));
    }
    seeds.push_back(AsVector(swings));
    // The other modes stepped after a ping-pong, and a ping-pong again after
    // the peer fell silent and the skater rolled on.
    Bytes modes;
    add(modes, 2, NetStateMessage(PingPong(0, 19, 26, 1000)), 2);
    for (const uint8_t mode : {kRunStop, kCycle, kPaused, kLoop})
        add(modes, 2, NetStateMessage(Animated(2, 3, mode)), 3);
    NetState rolling = PingPong(0, 26, 19, 1020);
    rolling.events = kEventNoState;
    rolling.vel[0] = 4096;
    add(modes, 2, NetStateMessage(rolling), 3);
    // The session's other news: a new player count, this side made host.
    add(modes, 0, NetSystem(0x104, 0, 3, ""));
    add(modes, 0, NetSystem(0x101, 1, 2, "peer"), 1);
    seeds.push_back(AsVector(modes));
    return seeds;
}
