// Seed part lists for the part database harness: a 16-bit length and the
// default skater's part list, then the animation file's part list; lists cut
// short, lines without their ends, over-long names, more variants and parts
// than the tables hold.
#include <cstdint>
#include <string>
#include <vector>

#include "support/createfiles.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Input(const Bytes& parts, const Bytes& anims)
{
    Bytes b;
    put16(b, std::uint16_t(parts.size()));
    b += parts + anims;
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    const CreateSkater skater = DefaultCreateSkater();
    const Bytes parts = PshFile("rq7def", skater.parts);
    const Bytes anims = PshFile("anims_fe", AnimsFeParts());
    std::vector<std::pair<std::string, std::string>> variants, many, odd = skater.parts;
    for (int i = 0; i < 20; i++)
        variants.push_back({Numbered("v", i), "head"});
    for (int i = 0; i < 125; i++)
        many.push_back({"std", "chest"});
    odd[1] = {std::string(40, 'v'), "stomach"};
    odd[2] = {"std", std::string(40, 'p')};
    odd[3] = {"std", "elbow"};
    Bytes unterminated = parts;
    while (!unterminated.empty() && (unterminated.back() == '\n' || unterminated.back() == '\r' ||
                                     unterminated.back() == '1' || unterminated.back() == ' '))
        unterminated.pop_back();
    return {
        Input(parts, anims),
        Input(parts.substr(0, parts.size() / 2), anims.substr(0, anims.size() / 3)),
        Input(unterminated, anims),
        Input(PshFile("rq7def", variants), anims),
        Input(PshFile("rq7def", many), anims + anims),
        Input(PshFile("rq7def", odd), anims),
        Input("", ""),
    };
}
