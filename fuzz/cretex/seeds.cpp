// Seed texture lists for the "cretex.bin" harness, from the file writer: the
// sample list, lists cut short or with sections left open, over-long names,
// and more sets, files and legs options than the tables hold (the sets'
// table filled in the first section as well as in a later one).
#include <cstdint>
#include <string>
#include <vector>

#include "support/createfiles.h"

using namespace fixture;

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    std::vector<Bytes> files;
    files.push_back(Cretex(SampleCretex()));
    Bytes cut = Cretex(SampleCretex());
    cut.resize(cut.size() / 2);
    files.push_back(cut);
    CretexFile open = SampleCretex();
    open.closed = {true, false, true, false, true, false};
    files.push_back(Cretex(open));
    CretexFile longNames = SampleCretex();
    longNames.heads[0].variant = std::string(50, 'v');
    longNames.torsos[0].shirt = std::string(30, 's') + ".bmp";
    longNames.shoes[0].display = std::string(40, 'd');
    files.push_back(Cretex(longNames));
    CretexFile many;
    for (int i = 0; i < 270; i++)
        many.shins.push_back({Numbered("s", i, ".bmp"), "x"});
    for (int i = 0; i < 15; i++)
        many.legsOptions.push_back({Numbered("o", i), 1});
    files.push_back(Cretex(many));
    // The sets' table full within the heads: the torsos and legs after find
    // no room either.
    CretexFile heads;
    for (int i = 0; i < 260; i++)
        heads.heads.push_back({Numbered("h", i), Numbered("face", i % 3 + 1, ".bmp"), "", "h"});
    heads.torsos.push_back({"std", 0, "shirt01.bmp", "sl.bmp", "", "t"});
    heads.legs.push_back({"long", "pants.bmp", "l"});
    files.push_back(Cretex(heads));
    CretexFile members;
    for (int i = 0; i < 6; i++)
        members.torsos.push_back({"std", std::uint8_t(i % 3), Numbered("shirt0", i, ".bmp"), "sl.bmp", "", "t"});
    files.push_back(Cretex(members));
    files.push_back(Bytes());
    std::vector<std::vector<uint8_t>> seeds;
    for (const Bytes& f : files)
        seeds.emplace_back(f.begin(), f.end());
    return seeds;
}
