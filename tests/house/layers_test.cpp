// House rules: a file's layer is its folder under src/, every #include
// respects the layer order the build declares, a lower layer that names a
// higher symbol fails to link, and only the path mapper opens game files by
// name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

struct Layer {
    int index;
    std::string name;
};

// path (relative to the source root, e.g. "src/base/mem.cpp") -> its layer.
using Manifest = std::map<std::string, Layer>;

// An include the layer order forbids but the game makes on purpose.
struct Exception {
    std::string from; // including file
    std::string to;   // included file
    std::string reason;
};

// Upward includes the game really makes. Each says why it is not a hook.
const std::vector<Exception> kAllowedUpward = {};

// Files allowed to open files by name, and why.
const std::vector<Exception> kAllowedOpeners = {
    {"src/runtime/pathmap.cpp", "", "the one way the game opens a file by name: PC_OpenFile maps it first"},
    {"src/platform/", "", "the operating-system layer opens host paths that its callers have mapped"},
    {"src/game/padtrace.cpp", "",
     "developers' trace files, named by CORVEL_PAD_TRACE and CORVEL_GAME_TRACE, not game files"},
};

Manifest readManifest(const std::string& path)
{
    Manifest m;
    std::ifstream in(path);
    int index;
    std::string name, file;
    while (in >> index >> name >> file)
        m[file] = {index, name};
    return m;
}

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with comments and string or character literals blanked, so that a
// word in a comment or a message is not taken for a call. Line breaks stay.
std::string stripCommentsAndStrings(const std::string& text)
{
    std::string out = text;
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/')
                state = Line, out[i] = ' ';
            else if (c == '/' && next == '*')
                state = Block, out[i] = ' ', out[++i] = ' ';
            else if (c == '"')
                state = Str;
            else if (c == '\'')
                state = Chr;
            break;
        case Line:
            if (c == '\n')
                state = Code;
            else
                out[i] = ' ';
            break;
        case Block:
            if (c == '*' && next == '/')
                state = Code, out[i] = ' ', out[++i] = ' ';
            else if (c != '\n')
                out[i] = ' ';
            break;
        case Str:
        case Chr:
            if (c == '\\' && next != '\n') {
                out[i] = ' ', out[++i] = ' ';
            } else if ((state == Str && c == '"') || (state == Chr && c == '\'')) {
                state = Code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

// The quoted includes of a file, resolved against the source folder ("src/")
// or, failing that, the including file's own folder.
std::vector<std::string> quotedIncludes(const fs::path& root, const std::string& file)
{
    std::vector<std::string> result;
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::istringstream lines(readText(root / file));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, include))
            continue;
        const std::string name = m[1];
        std::string resolved = "src/" + name;
        if (!fs::exists(root / resolved)) {
            const std::string sibling = (fs::path(file).parent_path() / name).lexically_normal().generic_string();
            if (fs::exists(root / sibling))
                resolved = sibling;
        }
        result.push_back(resolved);
    }
    return result;
}

bool allowed(const std::vector<Exception>& table, const std::string& from, const std::string& to)
{
    return std::any_of(table.begin(), table.end(), [&](const Exception& e) {
        const bool fromMatches = e.from.back() == '/' ? from.rfind(e.from, 0) == 0 : from == e.from;
        return fromMatches && (e.to.empty() || e.to == to);
    });
}

int maxIndex(const Manifest& manifest)
{
    int most = 0;
    for (const auto& [file, layer] : manifest)
        most = std::max(most, layer.index);
    return most;
}

// Every source file under root/src that the manifest does not place, and every
// include that climbs to a higher layer or names a file of no layer.
std::vector<std::string> checkLayers(const fs::path& root, const Manifest& manifest,
                                     const std::vector<Exception>& exceptions)
{
    std::vector<std::string> problems;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        if (!manifest.count(rel))
            problems.push_back(rel + ": in no layer (its folder under src/ is not a layer in CMakeLists.txt)");
    }
    for (const auto& [file, layer] : manifest) {
        // src/NAME/... is layer NAME; a file straight under src/ sits above every layer.
        const std::string inSrc = file.substr(4);
        const size_t slash = inSrc.find('/');
        const bool folderIsLayer =
            slash == std::string::npos ? layer.index == maxIndex(manifest) : inSrc.substr(0, slash) == layer.name;
        if (!folderIsLayer)
            problems.push_back(file + ": its folder is not its layer (" + layer.name + ")");
    }
    for (const auto& [file, layer] : manifest) {
        for (const std::string& inc : quotedIncludes(root, file)) {
            const auto it = manifest.find(inc);
            if (it == manifest.end()) {
                problems.push_back(file + ": includes " + inc + ", which is in no layer");
                continue;
            }
            if (it->second.index > layer.index && !allowed(exceptions, file, inc))
                problems.push_back(file + " (" + layer.name + ") includes " + inc + " (" + it->second.name +
                                   "), a higher layer");
        }
    }
    return problems;
}

// Every place outside the allowed files that opens a file by name with the C
// library, POSIX or the standard streams.
std::vector<std::string> checkFileOpens(const fs::path& root, const Manifest& manifest,
                                        const std::vector<Exception>& allowedFiles)
{
    static const std::regex opener(
        R"((^|[^A-Za-z0-9_])(fopen|fopen64|freopen|fdopen|open|openat|creat)\s*\(|\b(std::)?(i|o)?fstream\b)");
    std::vector<std::string> problems;
    for (const auto& [file, layer] : manifest) {
        if (allowed(allowedFiles, file, ""))
            continue;
        std::istringstream lines(stripCommentsAndStrings(readText(root / file)));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            // Every name the pattern matches holds "open", "creat" or
            // "stream"; the regular expression is slow enough to be worth the
            // filter.
            const bool maybe = line.find("open") != std::string::npos || line.find("creat") != std::string::npos ||
                               line.find("stream") != std::string::npos;
            if (maybe && std::regex_search(line, opener))
                problems.push_back(file + ":" + std::to_string(number) +
                                   ": opens a file directly; use PC_OpenFile so the name is mapped");
        }
    }
    return problems;
}

std::string join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

TEST(House, IncludesFollowTheLayerOrder)
{
    const Manifest manifest = readManifest(CORVEL_LAYER_MANIFEST);
    ASSERT_GT(manifest.size(), 50u) << "the build wrote no layer manifest at " << CORVEL_LAYER_MANIFEST;
    const std::vector<std::string> problems = checkLayers(CORVEL_SOURCE_DIR, manifest, kAllowedUpward);
    EXPECT_TRUE(problems.empty()) << join(problems);
}

TEST(House, OnlyThePathMapperOpensGameFiles)
{
    const Manifest manifest = readManifest(CORVEL_LAYER_MANIFEST);
    const std::vector<std::string> problems = checkFileOpens(CORVEL_SOURCE_DIR, manifest, kAllowedOpeners);
    EXPECT_TRUE(problems.empty()) << join(problems);
}

// The checks themselves, on a small tree: platform (0) < base (1) < game (2).
class HouseCheck : public ::testing::Test {
protected:
    void write(const std::string& rel, const std::string& text)
    {
        const fs::path p = fs::path(dir_.path()) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    void SetUp() override
    {
        write("src/platform/os.h", "#pragma once\n");
        write("src/base/mem.h", "#pragma once\n#include \"platform/os.h\"\n");
        write("src/base/mem.cpp", "#include \"base/mem.h\"\n#include <cstdio>\n// fopen(\"x\") in a comment\n"
                                  "const char* s = \"open(\";\n");
        write("src/game/main.cpp", "#include \"base/mem.h\"\n");
        manifest_ = {{"src/platform/os.h", {0, "platform"}},
                     {"src/base/mem.h", {1, "base"}},
                     {"src/base/mem.cpp", {1, "base"}},
                     {"src/game/main.cpp", {2, "game"}}};
    }
    TempDir dir_;
    Manifest manifest_;
};

TEST_F(HouseCheck, PassesADownwardTree)
{
    EXPECT_EQ(join(checkLayers(dir_.path(), manifest_, {})), "");
    EXPECT_EQ(join(checkFileOpens(dir_.path(), manifest_, {})), "");
}

TEST_F(HouseCheck, FailsAnUpwardIncludeUnlessListed)
{
    write("src/base/mem.cpp", "#include \"base/mem.h\"\n#include \"game/main.cpp\"\n");
    const std::vector<std::string> problems = checkLayers(dir_.path(), manifest_, {});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("src/base/mem.cpp (base) includes src/game/main.cpp (game)"), std::string::npos);
    EXPECT_EQ(join(checkLayers(dir_.path(), manifest_, {{"src/base/mem.cpp", "src/game/main.cpp", "test"}})), "");
}

TEST_F(HouseCheck, FailsAFileOfNoLayerAndAnIncludeOfOne)
{
    write("src/base/stray.h", "#pragma once\n");
    write("src/game/main.cpp", "#include \"base/stray.h\"\n");
    const std::string problems = join(checkLayers(dir_.path(), manifest_, {}));
    EXPECT_NE(problems.find("src/base/stray.h: in no layer"), std::string::npos);
    EXPECT_NE(problems.find("src/game/main.cpp: includes src/base/stray.h, which is in no layer"), std::string::npos);
}

TEST_F(HouseCheck, FailsAFileWhoseFolderIsNotItsLayer)
{
    manifest_["src/base/mem.cpp"] = {2, "game"};
    const std::string problems = join(checkLayers(dir_.path(), manifest_, {}));
    EXPECT_NE(problems.find("src/base/mem.cpp: its folder is not its layer (game)"), std::string::npos) << problems;
}

TEST_F(HouseCheck, FailsADirectFileOpen)
{
    struct Case {
        const char* code;
        bool flagged;
    };
    const Case cases[] = {
        {"FILE* f = std::fopen(name, \"rb\");", true},
        {"FILE* f = fopen (name, \"rb\");", true},
        {"int h = ::open(path, O_RDONLY);", true},
        {"int h = creat(path, 0644);", true},
        {"std::ifstream in(name);", true},
        {"std::ofstream out(name);", true},
        {"int h = PCopen(name, 0, 0);", false},
        {"int n = FileIO_Open(name);", false},
        {"bool opened = isopen(x);", false},
        {"// std::fopen(name) explained", false},
        {"DEBUG_printf(\"can't fopen(%s)\", name);", false},
    };
    for (const Case& c : cases) {
        write("src/game/main.cpp", std::string("#include \"base/mem.h\"\nvoid f() {\n    ") + c.code + "\n}\n");
        const std::vector<std::string> problems = checkFileOpens(dir_.path(), manifest_, {});
        EXPECT_EQ(!problems.empty(), c.flagged) << c.code;
        if (c.flagged && !problems.empty()) {
            EXPECT_NE(problems[0].find("src/game/main.cpp:3:"), std::string::npos) << problems[0];
        }
        EXPECT_EQ(join(checkFileOpens(dir_.path(), manifest_, {{"src/game/", "", "test"}})), "") << c.code;
    }
}

// The link check, on a small tree of two layers built with the build's own
// layer rules: it links while the lower layer names nothing above it and
// fails once it does.
class HouseLink : public ::testing::Test {
protected:
    void write(const std::string& rel, const std::string& text)
    {
        const fs::path p = fs::path(dir_.path()) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    void SetUp() override
    {
        write("CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.24)\n"
                                            "project(LinkTree LANGUAGES CXX)\n"
                                            "set(CORVEL_LAYER_ROOT ${CMAKE_SOURCE_DIR})\n"
                                            "set(CORVEL_LAYER_MANIFEST ${CMAKE_BINARY_DIR}/layers.txt)\n"
                                            "include(") +
                                    CORVEL_SOURCE_DIR +
                                    "/cmake/layers.cmake)\n"
                                    "corvel_layer(low)\n"
                                    "corvel_layer(high)\n");
        write("src/low/low.cpp", "int Low() { return 1; }\n");
        write("src/high/high.cpp", "int Low();\nint High() { return Low() + 1; }\n");
    }
    // Configures and builds the tree; the output, and whether it succeeded.
    bool build(std::string* output)
    {
        const std::string tree = dir_.path();
        const std::string cmd = std::string("'") + CORVEL_CMAKE_COMMAND + "' -S '" + tree + "' -B '" + tree +
                                "/build' -DCMAKE_CXX_COMPILER='" + CORVEL_CXX_COMPILER + "' >'" + tree +
                                "/out.txt' 2>&1 && '" + CORVEL_CMAKE_COMMAND + "' --build '" + tree + "/build' >>'" +
                                tree + "/out.txt' 2>&1";
        const int status = std::system(cmd.c_str());
        *output = readText(tree + "/out.txt");
        return status == 0;
    }
    TempDir dir_;
};

TEST_F(HouseLink, ALowerLayerNamingAHigherSymbolFailsToLink)
{
    std::string output;
    ASSERT_TRUE(build(&output)) << output;
    write("src/low/low.cpp", "int High();\nint Low() { return 1; }\nint Climb() { return High(); }\n");
    EXPECT_FALSE(build(&output)) << output;
    EXPECT_NE(output.find("corvel_low_linkcheck"), std::string::npos) << output;
    EXPECT_NE(output.find("High()"), std::string::npos) << output;
}

} // namespace
