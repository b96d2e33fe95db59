// Seed trigger files for the trigger-file harness, from the file writer: every
// node type, command lists with every operand kind, every kind of object
// point, nodes off their usual alignment and out of byte order, and a few
// lying counts and offsets.
#include <cstdint>
#include <vector>

#include "world/objects/trig.h"
#include "support/trigfile.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Of(const TrigFile& f)
{
    const Bytes b = f.bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
}

TrigFile EveryNode()
{
    TrigFile f;
    const Bytes object = TrigFile::scriptObjectData(Script{0xFFFF}, {1, 2, 3}, {0, 1024, 0});
    f.addAutoexec(Script{104, 0, 8, 512} << 202 << 0x80 << 0x4040 << 140 << Str{"start"} << 0xFFFF);
    f.addAutoexec(Script{0xFFFF}, NODE_AUTOEXEC2P);
    f.addObjectPoint(NODE_OBJECTPOINT, 203, {3}, {1, 2}, object);
    f.addObjectPoint(NODE_OBJECTPOINT, 203, {}, {2, 4}, object);
    f.addObjectPoint(NODE_SEEDPOINT, 203, {2}, {2}, object);
    f.addCrate(NODE_CRATE, 0x1234, {3});
    f.addCrate(NODE_CRATE2, 0x1334, {});
    f.addPowerUp(7, {5, 0, 5}, 1, 0, 0xFFFF, {2});
    f.addCommandPoint(0xABCD01, Script{148, 1, 3, 149, 134, 3, 3, 4, 5, 10, 11, 13, 1} << 0xFFFF, {2, 3});
    f.addCommandPoint(0xABCD01, Script{3, 0xFFFF}, {8});
    f.addRestart("start", {0, -30, 0}, {0, 2048, 0}, Script{0xFFFF});
    f.addRestart("Ho_1", {10, -30, 0});
    f.addRestart("RE_2P", {20, -30, 0});
    f.addNode(NODE_WAYPOINT, {0, 1}, {7, 7, 7});
    f.addNode(NODE_RAIL, {14}, {1, 1, 1});
    f.addNode(NODE_RAIL2, {}, {2, 1, 1});
    f.addCrate(NODE_TRICKOB, 0x777, {});
    f.addNode(NODE_CAMERAPOINT, {}, {0, -100, 0});
    f.addCrate(NODE_GOALOB, 0x778, {2});
    f.addProximity(NODE_PROXIMITYPOINT, {1, 2, 3}, {100, 10, 4, 2}, {255, 0, 0, 0, 0, 255});
    f.addProximity(NODE_PROXIMITYPULSEPOINT, {1, 2, 3}, {100, 10, 4, 2}, {255, 0, 0, 0, 0, 255});
    f.addScriptPoint(Script{0xFFFF}, {2}, {4, 4, 4});
    f.addNode(NODE_SCRIPTPOINT2, {}, {4, 4, 4});
    return f;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;

    TrigFile minimal;
    minimal.addRestart("start");
    seeds.push_back(Of(minimal));

    seeds.push_back(Of(EveryNode()));

    // Rail chains: open and closed, a chain break, player masks, a rail that
    // starts off, a node linked from two, trick and goal objects linked from
    // rail nodes, and a chain that runs into a loop away from its start.
    TrigFile rails;
    rails.addRestart("start");
    rails.addRail({2, 11}, {0, -50, 0}, 1);   // 1
    rails.addRail({3}, {100, -50, 0});        // 2
    rails.addRail({}, {200, -50, 0}, 0x8000); // 3: chain break
    rails.addRail({5}, {0, -50, 100}, 0x10);  // 4: one player only
    rails.addRail({6}, {100, -50, 100}, 0x20);
    rails.addRail({4}, {100, -50, 200}, 0x40); // 6: closes 4-5-6, starts off
    rails.addRail({9}, {0, -50, 300});         // 7 -> 9
    rails.addRail({9, 12}, {0, -50, 400});     // 8 -> 9: linked from both
    rails.addRail({10}, {100, -50, 300}, 0xFFFF);
    rails.addRail({9}, {200, -50, 300}); // 10: back to 9, a loop away from 7
    rails.addCrate(NODE_TRICKOB, 0x777, {});
    rails.addCrate(NODE_GOALOB, 0x778, {11});
    seeds.push_back(Of(rails));

    // Command lists with every operand kind: words, strings, 32-bit values,
    // box lists and string lists, inside and outside an if block.
    TrigFile lists;
    lists.addRestart("start");
    lists.addCommandPoint(0x55,
                          Script{148, 2, 133} << Box{{0, 0, 0}, {10, 10, 10}} << 255 << 126 << Str{"level"} << 201
                                              << Long{0x66} << 7 << 149 << 2 << Str{"a"} << Str{"bc"} << Str{""} << 0
                                              << 141 << 1 << 0 << Box{{-5, -5, -5}, {5, 5, 5}} << 255 << 0xFFFF,
                          {0});
    lists.skipBytes(1);
    lists.addAutoexec(Script{171} << Long{0xBEEF} << 0 << 0 << 0 << 0xFFFF);
    seeds.push_back(Of(lists));

    // Commands that act on the skater, the camera and the gap slots: gaps
    // opened at one point and closed at the other, a skater put back at a
    // restart point, kills and visibility along links, region names.
    TrigFile skater;
    skater.addRestart("start", {0, -30, 0});
    skater.addCommandPoint(0x71,
                           Script{201} << Long{0x72} << 1 << 201 << Long{0x72} << 2 << 201 << Long{0x72} << 3 << 153
                                       << 5 << 167 << 300 << 4 << 173 << 160 << 2 << 0xFFFF,
                           {2});
    skater.addCommandPoint(0x72, Script{201} << Long{0} << 0 << 152 << 11 << 12 << 13 << 0 << 0xFFFF, {0});
    skater.addCrate(NODE_CRATE, 0x73, {1});
    skater.addCommandPoint(0x74,
                           Script{142} << Str{"../x"} << 142 << Str{"sky"} << 203 << 3 << 204 << 3 << 149 << 205 << 11
                                       << 149 << 176 << Str{"nowhere"} << 178 << Str{"start"} << 0xFFFF,
                           {3});
    seeds.push_back(Of(skater));

    // Object points of every kind a level makes beside script objects: a car
    // on a road of two waypoints, a car without a road, a platform, and an
    // object type no level has.
    TrigFile objects;
    objects.addRestart("start");
    const Bytes still = TrigFile::scriptObjectData(Script{0xFFFF}, {1, 2, 3}, {0, 1024, 0});
    objects.addObjectPoint(NODE_OBJECTPOINT, 213, {2}, {1, 2}, still); // 1: a car on the road 2-3
    objects.addNode(NODE_WAYPOINT, {3}, {10, 0, 10});
    objects.addNode(NODE_WAYPOINT, {2}, {20, 0, 10});
    objects.addObjectPoint(NODE_OBJECTPOINT, 219, {}, {2}, still);
    objects.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {2}, still);
    objects.addObjectPoint(NODE_OBJECTPOINT, 300, {}, {1, 2}, still);
    seeds.push_back(Of(objects));

    // The terminator ahead of other nodes in byte order; nodes at chosen offsets.
    TrigFile ahead;
    ahead.addRestart("start");
    ahead.addNode(NODE_WAYPOINT, {0}, {1, 2, 3});
    ahead.byteOrder({0, 2, 1});
    ahead.placeAt(1, 101);
    seeds.push_back(Of(ahead));

    // Lies: a count past the table, an offset past the end, no terminator.
    TrigFile count = EveryNode();
    count.setCount(40);
    seeds.push_back(Of(count));
    TrigFile offset = EveryNode();
    offset.setOffset(3, 5000);
    seeds.push_back(Of(offset));
    TrigFile open = EveryNode();
    open.omitTerminator();
    seeds.push_back(Of(open));
    return seeds;
}
