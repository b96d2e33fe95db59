// Seed inputs for the network screens' texts: session names as short, long
// and odd as a peer may send them (the session message writer's own bytes
// among them), with level and skater names and a level and skaters in and
// out of the tables.
#include <cstdint>
#include <string>
#include <vector>

#include "support/netmessages.h"

using namespace fixture;

namespace {

void addText(Bytes& in, const std::string& text)
{
    put16(in, uint16_t(text.size()));
    in += text;
}

Bytes Seed(const std::vector<std::string>& sessions, const std::vector<std::string>& versus, uint8_t level,
           uint8_t skater1, uint8_t skater2)
{
    Bytes in;
    put8(in, uint8_t(sessions.size()));
    for (const std::string& s : sessions)
        addText(in, s);
    for (const std::string& s : versus)
        addText(in, s);
    put8(in, level);
    put8(in, skater1);
    put8(in, skater2);
    return in;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    const std::string joined = NetSystem(3, 2, 2, "a peer's long player name that fills its field");
    const std::vector<Bytes> seeds = {
        Seed({"ZEKE"}, {"Warehouse", "Woodland Hills", "ZEKE TEST", "KIM TEST"}, 0, 3, 5),
        Seed({"ZEKE", "KIM", "a", std::string(31, 'N'), std::string(32, 'O'), "sixth"},
             {std::string(70, 'L'), std::string(70, 'C'), std::string(40, 'P'), ""}, 1, 0, 13),
        Seed({std::string("with\0inside", 11), joined, std::string(300, 'x')},
             {"", "", std::string(32, 'Q'), std::string(31, 'R')}, 0xFF, 12, 12),
        Seed({}, {"Level", std::string(61, 'C'), "A", "B"}, 100, 1, 2),
    };
    std::vector<std::vector<uint8_t>> out;
    for (const Bytes& b : seeds)
        out.emplace_back(b.begin(), b.end());
    return out;
}
