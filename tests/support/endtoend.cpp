#include "support/endtoend.h"

#include <fstream>
#include <string>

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
}
