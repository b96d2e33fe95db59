#include "support/endtoend.h"

#include <fstream>
#include <string>

#include "game/player.h"
#include "support/psxfile.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

void WriteEndToEndFolder(const std::filesystem::path& folder)
{
    // The level's geometry: one flat model placed once.
    WriteFile(folder / "data" / "SkMar_T.psx", fixture::BuildPsx(fixture::MinimalPsx()).bytes);
    // The first skater of the table: a two-part hierarchical model and its
    // part names, under the table's model name.
    const std::string skater = Player_SkaterModelName(0, 0);
    WriteFile(folder / "data" / (skater + ".psx"), fixture::BuildPsx(fixture::RenderFixtureSkater()).bytes);
    WriteFile(folder / "data" / (skater + ".psh"), fixture::PshFile(skater, {{"top", "t"}, {"bottom", "b"}}));
}
