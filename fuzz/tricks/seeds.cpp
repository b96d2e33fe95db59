// Seed trick files for the trick-file harness, from the trick-file writer:
// the standard file, tables for several skaters, slots and specials, a few
// lying offsets and counts, and a file for each of the loader's refusals.
#include <cstdint>
#include <vector>

#include "support/trickfile.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Of(const Bytes& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    TrickFile standard = StandardTrickFile();
    TrickFile wide = StandardTrickFile();
    wide.keys(3, {{{kTrickRight, kTrickLeft, kTrickSquare}, At{"kick"}, 0x20},
                  {{kTrickUp, kTrickSquare}, At{"grab"}, 0x14},
                  {{kTrickUp, kTrickUp, kTrickTriangle}, At{"lip"}, 0x814},
                  {{kTrickDown, kTrickUp, kTrickSquare, kTrickCircle}, At{"special"}, 0x8032}});
    TrickAsm anims;
    anims.label("anims").op(TRICK_SET_NAME, {std::string("FS Many {anims}")}).op(TRICK_COST, {99});
    for (int i = 0; i < 40; i++)
        anims.op(TRICK_ANIM, {i * 13});
    anims.op(TRICK_EXIT);
    wide.scripts(anims);
    wide.keys(kAllTricksEntry, {{{kTrickLeft, kTrickSquare}, At{"anims"}, 0x14},
                                {{kTrickUp, kTrickCircle}, At{"grab"}, 0x8014},
                                {{kTrickUp, kTrickCircle}, At{"grab"}, 0x14}});
    const Bytes good = standard.bytes();
    const TrickLayout lay = standard.layout();
    Bytes lyingDirectory = good;
    Poke16(lyingDirectory, lay.directory + 2, int(good.size()) - 2);
    Bytes lyingCount = good;
    Poke16(lyingCount, lay.keyTables.at(0), 4);
    Bytes lyingTable = good;
    Poke16(lyingTable, 8, int(good.size()) - 100);
    // The loader's refusals: a file shorter than its header, a directory and
    // a grind list that run past the end, run-time tables over each other and
    // over the header. (A file of 32 KB, refused for its size alone, would
    // make every mutation of it slow.)
    const int size = int(good.size());
    Bytes shortFile = good.substr(0, 8);
    Bytes directoryPast = good;
    Poke16(directoryPast, 0, size - 4);
    Bytes grindsPast = good;
    Poke16(grindsPast, 2, size - 2);
    Bytes tablesOverlap = good;
    Poke16(tablesOverlap, 8, lay.table1 + 2);
    Bytes tableOverHeader = good;
    Poke16(tableOverHeader, 6, 0);
    return {Of(good),       Of(wide.bytes()),  Of(TrickFile().bytes()), Of(lyingDirectory),
            Of(lyingCount), Of(lyingTable),    Of(shortFile),           Of(directoryPast),
            Of(grindsPast), Of(tablesOverlap), Of(tableOverHeader)};
}
