// House rule: a module that holds mutable state registers the reset that puts
// it back (platform/reset.h), so that no test sees what another left. Read
// from the layers' libraries: a member object with writable data (.data or
// .bss, thread-local or not, function-local statics included) must also call
// the registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/reset.h"
#include "support/reset.h"

namespace {

struct Member {
    std::set<std::string> state; // writable data symbols
    bool registers = false;      // names the reset registry
};

// nm's System V listing of the archives: "archive[member]:" headers, then
// "name |value |class |type |size |line |section" rows. Undefined symbols
// (class U) have no section.
std::map<std::string, Member> readArchives(const std::string& nm, const std::vector<std::string>& archives)
{
    std::map<std::string, Member> members;
    for (const std::string& archive : archives) {
        const std::string cmd = "'" + nm + "' -f sysv '" + archive + "' 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        if (!pipe)
            continue;
        // Members are named by their library's layer: "libcorvel_world.a" gives "world/".
        const size_t slash = archive.find_last_of('/');
        std::string layer = archive.substr(slash == std::string::npos ? 0 : slash + 1);
        if (layer.rfind("libcorvel_", 0) == 0)
            layer = layer.substr(10);
        layer = layer.substr(0, layer.find('.')) + "/";
        std::string current;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe.get())) {
            std::string line = buffer;
            if (line.rfind("Symbols from ", 0) == 0) {
                // "Symbols from lib.a[member.o]:"
                const size_t open = line.find('['), close = line.find(']');
                current = open != std::string::npos && close != std::string::npos
                              ? layer + line.substr(open + 1, close - open - 1)
                              : std::string();
                continue;
            }
            std::vector<std::string> fields;
            std::stringstream in(line);
            for (std::string f; std::getline(in, f, '|');) {
                const size_t a = f.find_first_not_of(" \t\n"), b = f.find_last_not_of(" \t\n");
                fields.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
            }
            if (current.empty() || fields.size() < 7)
                continue;
            const std::string& name = fields[0];
            const std::string& cls = fields[2];
            const std::string& section = fields[6];
            Member& m = members[current];
            if (cls == "U" && name.find("RegisterReset") != std::string::npos)
                m.registers = true;
            const bool writable = (section.rfind(".data", 0) == 0 && section.rfind(".data.rel.ro", 0) != 0) ||
                                  section.rfind(".bss", 0) == 0 || section.rfind(".tbss", 0) == 0 ||
                                  section.rfind(".tdata", 0) == 0;
            // The registration word itself, guard variables and the
            // compiler's own words are no state of the module.
            const bool own = name.find("kResetRegistration") == std::string::npos && name.rfind("_ZGV", 0) != 0 &&
                             name.rfind("DW.ref.", 0) != 0 && name.rfind("_ZTV", 0) != 0 &&
                             name.rfind("_ZTI", 0) != 0 && name.rfind(".", 0) != 0 && !name.empty();
            if (writable && own)
                m.state.insert(name);
        }
    }
    return members;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string f; std::getline(in, f, sep);)
        if (!f.empty())
            out.push_back(f);
    return out;
}

// The registry itself keeps its table across resets on purpose.
const std::set<std::string> kExempt = {"platform/reset.cpp.o"};

TEST(HouseState, EveryModuleWithStateRegistersItsReset)
{
#if CORVEL_SANITIZE_BUILD
    GTEST_SKIP() << "read from the normal build: the sanitizers add data of their own";
#endif
    const auto members = readArchives(CORVEL_NM, split(CORVEL_LAYER_LIBRARIES, '|'));
    ASSERT_GT(members.size(), 50u) << "nm read no objects";
    std::string problems;
    for (const auto& [member, m] : members) {
        if (m.state.empty() || m.registers || kExempt.count(member))
            continue;
        problems += member + " holds " + *m.state.begin() + (m.state.size() > 1 ? " and more" : "") +
                    " but registers no reset\n";
    }
    EXPECT_EQ(problems, "");
}

// Three resets of this file, registered out of rank order, so the order is
// checked whatever modules the linker happened to pull into this program.
std::vector<int> gRanOrder;
[[maybe_unused]] const int kLow = plat::RegisterReset("house low", -7, [] { gRanOrder.push_back(-7); });
[[maybe_unused]] const int kHigh = plat::RegisterReset("house high", 70, [] { gRanOrder.push_back(70); });
[[maybe_unused]] const int kMiddle = plat::RegisterReset("house middle", 7, [] { gRanOrder.push_back(7); });

TEST(HouseState, TheRegistryRunsHigherRanksFirst)
{
    // Every registration of this program, in the order they run.
    gRanOrder.clear();
    ResetAllForTest();
    ASSERT_GE(plat::ResetCount(), 3);
    EXPECT_EQ(gRanOrder, (std::vector<int>{70, 7, -7}));
    for (int i = 0; i < plat::ResetCount(); ++i) {
        EXPECT_NE(plat::ResetModule(i), nullptr);
        if (i > 0) {
            EXPECT_GE(plat::ResetRank(i - 1), plat::ResetRank(i)) << plat::ResetModule(i);
        }
    }
}

} // namespace
