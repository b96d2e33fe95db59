/*
 * Checks how logo names are chosen for placeholder textures and passed on for download. The
 * fixture installs services that serve skater numbers and name lists from globals and record each
 * download in gDownloads. A test fills gLists and creates placeholder nodes before it calls
 * DynamicLogo_ReplaceLogos, then reads the recorded names back. Width selects the type: 32, 64, 96
 * and 128 texels give types 0 to 3, matched by names whose last character before the period is '1'
 * to '4'.
 */
#include "world/dynlogo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/utils.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "render/texture.h"
#include "world/services.h"

namespace {

struct Download {
    uint32_t checksum;
    std::string name;
    // Copied during the call, because DynamicLogo_ReplaceLogos puts the caller's subdirectory back
    // before it returns.
    std::string subdir;
};
std::vector<Download> gDownloads;
// Indexed by skater number; each list ends with a null pointer.
const char* const* gLists[2];
int gSkaters[2] = {0, 1};

// The mask keeps the index inside the two-element array for whatever player number is asked.
int TestGetSkater(int player) { return gSkaters[player & 1]; }
int TestDownload(uint32_t checksum, const char* name)
{
    gDownloads.push_back({checksum, name, FileIO_GetSubDir()});
    return 1;
}

class DynamicLogo : public ::testing::Test {
protected:
    // Declared before heap, whose constructor takes it; destruction runs in reverse, so the
    // directory outlives the heap.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        Spool_InitTextureHash();
        // These globals outlive a test, so downloads and lists from the one before are dropped
        // here.
        gDownloads.clear();
        gLists[0] = gLists[1] = nullptr;
        SWorldServices services;
        services.playerSkater = TestGetSkater;
        services.logoLists = [](int* count) -> const char* const* const* {
            *count = 2;
            // The lambda captures nothing, gLists being a global, so it can serve as a plain
            // function pointer.
            return gLists;
        };
        services.downloadTextureFile = TestDownload;
        World_InstallServices(services);
        // The merge test raises this to 2; the other tests rely on a single player's list.
        GNumberOfPlayers = 1;
    }
    // A placeholder of the table's entry `index`, `width` texels wide.
    static void Placeholder(int index, int width)
    {
        Texture* t = Spool_NewTextureNode(LogoPlaceholderTextures[index]);
        t->u0 = t->u2 = 0;
        // The right edge holds the last texel, not the width: 64 texels are stored as 63, and 128
        // as 127, which still fits the byte.
        t->u1 = t->u3 = uint8_t(width - 1);
    }
    // Seeds the second generator so that its first draw of 10 is `draw`.
    static void FirstDrawIs(int draw)
    {
        for (int seed = 1; seed < 100000; seed++) {
            Utils_SeedRandom2(seed);
            if (Utils_Random2(10) == draw) {
                // The trial draw has already advanced the generator, so it is seeded again to make
                // the caller's first draw the wanted one.
                Utils_SeedRandom2(seed);
                return;
            }
        }
        // Only records the failure and leaves this helper; the calling test carries on.
        FAIL() << "no seed gives " << draw;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> v;
        for (const Download& d : gDownloads)
            v.push_back(d.name);
        return v;
    }
};

TEST_F(DynamicLogo, OneLogoOfATypeServesEveryPlaceholderOfThatWidth)
{
    const char* list[] = {"sk1.bmp", "sk2.bmp", "sk3.bmp", "sk4.bmp", nullptr};
    gLists[0] = list;
    Placeholder(0, 64);
    Placeholder(1, 64);
    FileIO_SetSubDir("abc\\");
    DynamicLogo_ReplaceLogos();
    // Width 64 is type 1, and sk2.bmp is the list's only name of that type, so both placeholders
    // get it.
    ASSERT_EQ(gDownloads.size(), 2u);
    for (const Download& d : gDownloads) {
        EXPECT_EQ(d.name, "sk2.bmp");
        EXPECT_EQ(d.subdir, "logos\\");
    }
    EXPECT_EQ(gDownloads[0].checksum, LogoPlaceholderTextures[0]);
    EXPECT_EQ(gDownloads[1].checksum, LogoPlaceholderTextures[1]);
    EXPECT_STREQ(FileIO_GetSubDir(), "abc\\");
}

TEST_F(DynamicLogo, SuccessivePlaceholdersTakeSuccessiveLogosFromTheRandomStart)
{
    const char* list[] = {"x4.bmp", "a1.bmp", "b1.bmp", "c1.bmp", nullptr};
    gLists[0] = list;
    // Width 32 is type 0, which three of the four names match; x4.bmp is type 3 and must be passed
    // over.
    for (int i = 0; i < 4; i++)
        Placeholder(i, 32);
    FirstDrawIs(1);
    DynamicLogo_ReplaceLogos();
    // Four placeholders share three logos, so the walk wraps: after c1.bmp it passes x4.bmp and
    // comes back to a1.bmp.
    EXPECT_EQ(Names(), (std::vector<std::string>{"c1.bmp", "a1.bmp", "b1.bmp", "c1.bmp"}));
}

TEST_F(DynamicLogo, IllegalWidthIsReportedAndTreatedAsTypeZero)
{
    const char* list[] = {"sk1.bmp", "sk3.bmp", nullptr};
    gLists[0] = list;
    Placeholder(0, 48);
    Placeholder(1, 96);
    Placeholder(2, 128);
    DynamicLogo_ReplaceLogos();
    const std::string log = TestLog();
    EXPECT_NE(log.find("Illegal width (48) in Placeholder texture 608d2937"), std::string::npos);
    EXPECT_NE(log.find("WARNING:  No sponser logos of type 3"), std::string::npos);
    // Three placeholders give two downloads: width 48 falls back to type 0, 96 is type 2, and 128
    // is type 3, for which the list has no name.
    EXPECT_EQ(Names(), (std::vector<std::string>{"sk1.bmp", "sk3.bmp"}));
}

TEST_F(DynamicLogo, TwoPlayersShareAMergedList)
{
    std::vector<std::string> storage;
    for (int i = 0; i < 16; i++)
        storage.push_back("p" + std::to_string(i) + "1.bmp");
    std::vector<const char*> a = {"a1.bmp", "a2.bmp", "a3.bmp", "a4.bmp", nullptr};
    std::vector<const char*> b;
    // Pointers are taken only once storage is full, since growing the vector could move the
    // strings and leave them dangling.
    for (const std::string& s : storage)
        b.push_back(s.c_str());
    b.push_back(nullptr);
    // The extra element is for the terminating null.
    const char* out[kLogoMergedMax + 1];
    ASSERT_EQ(DynamicLogo_MergeLists(a.data(), b.data(), out), 20);
    EXPECT_STREQ(out[0], "a1.bmp");
    EXPECT_STREQ(out[1], "p01.bmp");
    // Names alternate while both lists last, so a's fourth lands at index 6. From index 8 on only
    // b is left, and index i holds its name i - 4: p41.bmp at 8, p151.bmp at 19.
    EXPECT_STREQ(out[6], "a4.bmp");
    EXPECT_STREQ(out[8], "p41.bmp");
    EXPECT_STREQ(out[19], "p151.bmp");
    EXPECT_EQ(out[20], nullptr);

    // Long lists stop at 98 names, and the terminator stays inside the array.
    std::vector<const char*> longA(61, "l1.bmp"), longB(61, "m1.bmp");
    // The last element becomes the terminator, leaving 60 names in each list, 120 together and so
    // more than the merge takes.
    longA.back() = longB.back() = nullptr;
    EXPECT_EQ(DynamicLogo_MergeLists(longA.data(), longB.data(), out), 98);
    EXPECT_EQ(out[98], nullptr);

    // The game uses the merge with two players: player 2's type-1 logo is found.
    gLists[0] = a.data();
    const char* second[] = {"q2.bmp", nullptr};
    gLists[1] = second;
    GNumberOfPlayers = 2;
    Placeholder(0, 64);
    Placeholder(1, 64);
    FirstDrawIs(0);
    DynamicLogo_ReplaceLogos();
    std::vector<std::string> got = Names();
    ASSERT_EQ(got.size(), 2u);
    // The merged list has two type-1 names, a2.bmp and q2.bmp. With player 1's list alone both
    // placeholders would get a2.bmp.
    EXPECT_NE(got[0], got[1]);
}

TEST_F(DynamicLogo, TypesAndWalks)
{
    EXPECT_TRUE(DynamicLogo_IsType("abc1.bmp", 0));
    EXPECT_TRUE(DynamicLogo_IsType("abc4.bmp", 3));
    EXPECT_FALSE(DynamicLogo_IsType("abc4.bmp", 2));
    // Nothing stands before the period, so there is no type digit to compare.
    EXPECT_FALSE(DynamicLogo_IsType(".bmp", 0));
    // Without a period the name's last character is taken as the digit, and the name is reported.
    EXPECT_TRUE(DynamicLogo_IsType("abc2", 1));
    EXPECT_NE(TestLog().find("Replacement texture abc2 missing period"), std::string::npos);

    const char* list[] = {"a1.bmp", "b2.bmp", "c1.bmp", nullptr};
    EXPECT_EQ(DynamicLogo_FindNext(nullptr, list, 0), nullptr);
    // The search begins after the start entry, so a1.bmp is not returned although it matches.
    EXPECT_EQ(DynamicLogo_FindNext(&list[0], list, 0), &list[2]);
    EXPECT_EQ(DynamicLogo_FindNext(&list[2], list, 0), &list[0]);
    // A single logo of the type is found again.
    EXPECT_EQ(DynamicLogo_FindNext(&list[1], list, 1), &list[1]);
    EXPECT_EQ(DynamicLogo_FindNext(&list[0], list, 2), nullptr);
    EXPECT_EQ(DynamicLogo_FindNext(&list[0], nullptr, 0), nullptr);
    EXPECT_NE(TestLog().find("NULL pStart in DynamicLogo_FindNext"), std::string::npos);
    // Types run from 0 to 3; only the report is checked here, not the result.
    DynamicLogo_FindNext(&list[0], list, 4);
    EXPECT_NE(TestLog().find("Illegal Type (4) in DynamicLogo_FindNext"), std::string::npos);
    // An empty list has nothing to walk.
    const char* empty[] = {nullptr};
    EXPECT_EQ(DynamicLogo_FindNext(empty, empty, 0), nullptr);
}

TEST_F(DynamicLogo, MissingPlaceholdersAndSkaterListsAreSkipped)
{
    const char* list[] = {"sk1.bmp", nullptr};
    gLists[0] = list;
    DynamicLogo_ReplaceLogos();
    EXPECT_TRUE(gDownloads.empty());
    // The service reports two lists, so skater 9 lies past the end of the table.
    gSkaters[0] = 9; // no list for this skater
    Placeholder(0, 32);
    DynamicLogo_ReplaceLogos();
    // SetUp does not restore gSkaters, so a later test would otherwise inherit the 9.
    gSkaters[0] = 0;
    EXPECT_TRUE(gDownloads.empty());
    EXPECT_NE(TestLog().find("WARNING:  No sponser logos of type 0"), std::string::npos);
}

} // namespace
