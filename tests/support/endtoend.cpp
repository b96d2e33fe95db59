#include "support/endtoend.h"

#include <fstream>
#include <string>

#include "game/player.h"
#include "support/psxfile.h"
#include "support/trigfile.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The level's triggers: the AUTOEXEC loads the level as its environment, sets
// fog and sky and the restart point "start", 30 units above the floor; a
// command point answers the floor model's checksum; "RE_2P" places a second
// player.
std::string EndToEndTriggers()
{
    using fixture::Script;
    using fixture::Str;
    fixture::TrigFile f;
    f.addAutoexec(Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 202 << EndToEndSkyHigh << EndToEndSkyLow
                              << 140 << Str{"start"} << 0xFFFF);
    f.addRestart("start", {1, -30, 2}, {0, 0, 0}, Script{0xFFFF});
    f.addCommandPoint(0x1000, Script{0xFFFF});
    f.addRestart("RE_2P", {1, -30, 6}, {0, 0, 0}, Script{0xFFFF});
    return f.bytes();
}

} // namespace

void WriteEndToEndFolder(const std::filesystem::path& folder)
{
    // The level's geometry: one flat model placed once.
    WriteFile(folder / "data" / "SkMar_T.psx", fixture::BuildPsx(fixture::MinimalPsx()).bytes);
    WriteFile(folder / "data" / "SkMar_T.trg", EndToEndTriggers());
    // The first skater of the table: a two-part hierarchical model and its
    // part names, under the table's model name.
    const std::string skater = Player_SkaterModelName(0, 0);
    WriteFile(folder / "data" / (skater + ".psx"), fixture::BuildPsx(fixture::RenderFixtureSkater()).bytes);
    WriteFile(folder / "data" / (skater + ".psh"), fixture::PshFile(skater, {{"top", "t"}, {"bottom", "b"}}));
}
