// The debug switch that puts the game camera in its tweak mode is read by the
// camera and written by nothing: no source file stores into it, so it stays 0
// and the tweak mode is out of reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Stores into the switch: assignment, compound assignment, increment or
// decrement (a reference bound to it, `& GameDebugSwitch = ...`, is not one).
const std::regex kStore(R"(\bGameDebugSwitch\s*(=(?!=)|[-+*/|&^]=|\+\+|--))");
const std::regex kIncrement(R"((\+\+|--)\s*(gGlobals\.)?GameDebugSwitch\b)");
const std::regex kReference(R"(&\s*GameDebugSwitch\s*=)");

bool Stores(const std::string& line)
{
    if (line.find("GameDebugSwitch") == std::string::npos)
        return false;
    if (std::regex_search(line, kReference))
        return false;
    return std::regex_search(line, kStore) || std::regex_search(line, kIncrement);
}

} // namespace

TEST(House, DebugSwitchStoresAreRecognised)
{
    struct Case {
        const char* line;
        bool store;
    };
    const Case cases[] = {
        {"    GameDebugSwitch = 1;", true},       {"    gGlobals.GameDebugSwitch = 1;", true},
        {"    GameDebugSwitch |= 2;", true},      {"    ++GameDebugSwitch;", true},
        {"    GameDebugSwitch--;", true},         {"    if (GameDebugSwitch)", false},
        {"    if (GameDebugSwitch == 1)", false}, {"int32_t& GameDebugSwitch = gGlobals.GameDebugSwitch;", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stores(c.line), c.store) << c.line;
}

TEST(House, NothingWritesTheDebugSwitch)
{
    const fs::path src = fs::path(CORVEL_SOURCE_DIR) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
            continue;
        const std::string rel = fs::relative(p, src).generic_string();
        // The declaration and its start value live in the globals.
        if (rel == "runtime/globals.h" || rel == "runtime/globals.cpp")
            continue;
        std::ifstream in(p);
        std::string line;
        for (int n = 1; std::getline(in, line); n++)
            EXPECT_FALSE(Stores(line)) << rel << ":" << n << ": " << line;
    }
}
