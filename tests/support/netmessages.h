// Network game messages laid out byte by byte as a peer sends them, for
// tests and fuzz seeds. Written from the layout alone, not from the game's
// own writers, so that the two check each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace fixture {

struct NetCar {
    int32_t pos[3] = {};
    int16_t angles[3] = {};
    uint16_t node = 0, type = 213;
    int32_t roadNode = 0;
};

struct NetState {
    int32_t timeLeft = 0;
    uint16_t flags = 0x0002; // a skater is a hierarchical object
    int32_t pos[3] = {};
    int32_t vel[3] = {};
    int16_t matrix[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    int16_t frame = 0;
    uint16_t anim = 0;
    uint8_t animMode = 0;
    int32_t physics = 0;
    int8_t animDir = 1;
    int16_t pingPongStart = 0, pingPongEnd = 0, pingPongFrame = 0;
    uint32_t events = 0, trigger = 0, ack = 0;
    std::vector<NetCar> cars;
    // The car count written; -1: the number of cars.
    int32_t carCount = -1;
};

Bytes NetChat(const std::string& text);
Bytes NetStateMessage(const NetState& s);
Bytes NetPause(uint32_t stamp, int32_t paused);
Bytes NetScore(uint32_t stamp, int32_t score, int32_t tags, int32_t endCode);
Bytes NetOptionsMessage(uint32_t stamp, int state, int skater1, int skater2, int level, int game);
Bytes NetControl(int command, int value);
// A session message as our platform layer delivers it (sender 0).
Bytes NetSystem(uint32_t type, uint32_t player, uint32_t players, const std::string& name);

inline std::vector<uint8_t> AsVector(const Bytes& b) { return {b.begin(), b.end()}; }

} // namespace fixture
