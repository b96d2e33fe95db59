/*
 * Builds messages as byte strings for tests to send or feed in. Each builder starts an empty
 * string, puts a 32-bit type number first, appends the fields in order and returns the result. No
 * state is shared, and the order of the put calls is the layout, so moving one shifts all that
 * follows it.
 */
#include "support/netmessages.h"

namespace fixture {

Bytes NetChat(const std::string& text)
{
    Bytes b;
    put32(b, 0);
    b += text;
    b.append(4, '\0'); // the text's end and three zero bytes
    return b;
}

Bytes NetStateMessage(const NetState& s)
{
    Bytes b;
    put32(b, 2);
    put32(b, uint32_t(s.timeLeft));
    put16(b, s.flags);
    // The zero fillers keep the 32-bit fields on multiples of four: the part before the cars comes
    // to 88 bytes, and each car adds 28.
    put16(b, 0);
    for (int32_t v : s.pos)
        put32(b, uint32_t(v));
    for (int32_t v : s.vel)
        put32(b, uint32_t(v));
    for (int16_t v : s.matrix)
        put16(b, uint16_t(v));
    put16(b, uint16_t(s.frame));
    put16(b, s.anim);
    put8(b, s.animMode);
    put8(b, 0);
    put32(b, uint32_t(s.physics));
    put8(b, uint8_t(s.animDir));
    put8(b, 0);
    put16(b, uint16_t(s.pingPongStart));
    put16(b, uint16_t(s.pingPongEnd));
    put16(b, uint16_t(s.pingPongFrame));
    put32(b, s.events);
    put32(b, s.trigger);
    put32(b, s.ack);
    // A carCount of 0 or more is written as it stands, so 5 with two cars announces five and
    // carries two.
    put32(b, s.carCount < 0 ? uint32_t(s.cars.size()) : uint32_t(s.carCount));
    for (const NetCar& c : s.cars) {
        for (int32_t v : c.pos)
            put32(b, uint32_t(v));
        for (int16_t v : c.angles)
            put16(b, uint16_t(v));
        put16(b, c.node);
        put16(b, c.type);
        put16(b, 0);
        put32(b, uint32_t(c.roadNode));
    }
    return b;
}

Bytes NetPause(uint32_t stamp, int32_t paused)
{
    Bytes b;
    put32(b, 4);
    put32(b, stamp);
    put32(b, uint32_t(paused));
    return b;
}

Bytes NetScore(uint32_t stamp, int32_t score, int32_t tags, int32_t endCode)
{
    Bytes b;
    put32(b, 5);
    put32(b, stamp);
    put32(b, uint32_t(score));
    put32(b, uint32_t(tags));
    put32(b, uint32_t(endCode));
    return b;
}

Bytes NetOptionsMessage(uint32_t stamp, int state, int skater1, int skater2, int level, int game)
{
    Bytes b;
    put32(b, 6);
    put32(b, stamp);
    for (int v : {state, skater1, skater2, level, game})
        put8(b, uint8_t(v));
    // Eight bytes of header, five of values and these three make 16.
    b.append(3, '\0');
    return b;
}

Bytes NetControl(int command, int value)
{
    Bytes b;
    put32(b, 7);
    put32(b, 0);
    put16(b, uint16_t(command));
    put16(b, uint16_t(value));
    return b;
}

Bytes NetSystem(uint32_t type, uint32_t player, uint32_t players, const std::string& name)
{
    Bytes b;
    put32(b, type);
    put32(b, player);
    put32(b, players);
    // Cutting at 31 leaves at least one zero in the 32-byte name field.
    Bytes n = name.substr(0, 31);
    n.resize(32, '\0');
    return b + n;
}

} // namespace fixture
