// The services tables the game installs at start-up: every entry of every
// table is the game's own, none left at its "not built yet" default, and the
// entries whose answer is a setting of ours answer as settled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/services.h"
#include "game/init.h"
#include "pc/services.h"
#include "render/services.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/services.h"

namespace {

using Entry = void (*)();

// The entries of a table still equal to the default-built table's.
template <class Table>
std::vector<int> EntriesAtDefault(const Table& installed)
{
    static_assert(sizeof(Table) % sizeof(Entry) == 0, "a services table holds only entries");
    const Table defaults{};
    std::vector<int> left;
    for (size_t i = 0; i < sizeof(Table) / sizeof(Entry); i++) {
        Entry a = nullptr, b = nullptr;
        std::memcpy(&a, reinterpret_cast<const char*>(&installed) + i * sizeof(Entry), sizeof(Entry));
        std::memcpy(&b, reinterpret_cast<const char*>(&defaults) + i * sizeof(Entry), sizeof(Entry));
        if (a == nullptr || a == b)
            left.push_back(int(i));
    }
    return left;
}

class InstalledServices : public ::testing::Test {
protected:
    TempDir dir_;
    ResetScope reset_;
};

TEST_F(InstalledServices, EveryEntryOfEveryTableIsTheGames)
{
    // Before start-up every entry is its default: the check sees them.
    EXPECT_EQ(EntriesAtDefault(WorldServices()).size(), sizeof(SWorldServices) / sizeof(Entry));
    EXPECT_EQ(EntriesAtDefault(PcServices()).size(), sizeof(SPcServices) / sizeof(Entry));

    Init_InstallServices();
    struct Table {
        const char* name;
        std::vector<int> atDefault; // entry positions, in declaration order
    };
    const Table tables[] = {
        {"SPcServices", EntriesAtDefault(PcServices())},
        {"SBaseServices", EntriesAtDefault(BaseServices())},
        {"SRenderServices", EntriesAtDefault(RenderServices())},
        {"SWorldServices", EntriesAtDefault(WorldServices())},
    };
    for (const Table& t : tables)
        EXPECT_TRUE(t.atDefault.empty()) << t.name << " leaves " << t.atDefault.size()
                                         << " entries at their default, the first at position "
                                         << (t.atDefault.empty() ? -1 : t.atDefault[0]);
}

TEST_F(InstalledServices, BloodIsOnOnceTheGameAnswers)
{
    EXPECT_FALSE(WorldServices().bloodOn());
    Init_InstallServices();
    EXPECT_TRUE(WorldServices().bloodOn());
}

} // namespace
