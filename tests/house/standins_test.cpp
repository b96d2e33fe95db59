// House rule: every stand-in file under src/ has its row in src/STANDINS.md,
// and every row that names a stand-in file names one that is there, so a
// module that replaces its stand-in takes the file and its row away together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

TEST(House, StandInFilesAndTheirRowsGoTogether)
{
    const fs::path src = fs::path(CORVEL_SOURCE_DIR) / "src";
    std::set<std::string> files;
    int sources = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string name = entry.path().filename().string();
        sources += entry.is_regular_file() && name.ends_with(".cpp");
        if (entry.is_regular_file() && name.size() > 12 && name.ends_with("_standin.cpp"))
            files.insert(fs::relative(entry.path(), src).generic_string());
    }
    // The walk found the sources (none of them need be a stand-in).
    ASSERT_GT(sources, 100);

    std::ifstream in(src / "STANDINS.md");
    ASSERT_TRUE(in) << "src/STANDINS.md";
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> rows;
    const std::string all = text.str();
    const std::regex row(R"(\n\| `([^`]*_standin\.cpp)`)");
    for (std::sregex_iterator it(all.begin(), all.end(), row), end; it != end; ++it)
        rows.insert((*it)[1]);

    for (const std::string& f : files)
        EXPECT_TRUE(rows.count(f)) << f << " has no row in src/STANDINS.md";
    for (const std::string& r : rows)
        EXPECT_TRUE(files.count(r)) << "src/STANDINS.md names " << r << ", which is not there";
}
