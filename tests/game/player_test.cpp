/*
 * Checks the skater selection kept per player: how a player index picks an entry, how cycling
 * wraps, how bad ids are refused, and how the select screen's globals are zeroed. It also checks
 * the skater table against the model name lookups. The selection lives in global state, so the
 * tests set a skater before they read one back, and refusals are looked up in the test log started
 * in SetUp.
 */
#include "game/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class Player : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    void SetUp() override { StartTestLog(); }
};

} // namespace

TEST_F(Player, OnlyOneSelectsPlayerTwo)
{
    Player_SetSkater(4, -1);
    Player_SetSkater(9, 1);
    struct Case {
        int p, id;
    } cases[] = {{-1, 4}, {0, 4}, {7, 4}, {2, 4}, {1, 9}};
    // Index 1 reads the second player's 9; -1, 0, 2 and 7 fall back to the first player's 4.
    for (const Case& c : cases)
        EXPECT_EQ(Get_Selected_Skater(c.p), c.id) << c.p;
    Player_SetCustomSlot(1, 1);
    EXPECT_EQ(Player_GetCustomSlot(1), 1);
    EXPECT_EQ(Player_GetCustomSlot(0), 0);
    EXPECT_EQ(Player_GetCustomSlot(5), 0);
}

TEST_F(Player, CycleWrapsAndBadIdsAreRefused)
{
    struct Case {
        // Ids run from 0 to 13, so 13 + 1 gives 0 and 0 - 1 gives 13.
        int from, step, to;
    } cases[] = {{13, 1, 0}, {0, -1, 13}, {5, 1, 6}, {5, -1, 4}};
    for (const Case& c : cases) {
        Player_SetSkater(c.from, 0);
        EXPECT_EQ(Player_CycleSkater(c.step), c.to);
        EXPECT_EQ(Get_Selected_Skater(-1), c.to);
    }
    Player_SetSkater(13, 0);
    EXPECT_TRUE(Player_IsCustomSkater());
    // A refused id leaves the earlier choice, 13, in place.
    for (int bad : {14, -1, 1000}) {
        Player_SetSkater(bad, 0);
        EXPECT_EQ(Get_Selected_Skater(0), 13);
    }
    EXPECT_NE(TestLog().find("Bad skater Id 14"), std::string::npos);
    EXPECT_NE(TestLog().find("Bad skater Id -1"), std::string::npos);
}

TEST_F(Player, ModelNamesFollowTheStyleFlag)
{
    for (int id = 0; id < kNumSkaters; id++) {
        const SSkaterInfo& r = SkaterTable[id];
        EXPECT_STREQ(Player_SkaterModelName(id, 0), r.ModelName);
        EXPECT_STREQ(Player_SkaterModelName(id, 1), r.StyleModelName);
        // Any non-zero flag counts as styled, so 5 gives the same name as 1.
        EXPECT_STREQ(Player_SkaterModelName(id, 5), r.StyleModelName);
        EXPECT_STREQ(Player_SkaterModelName2P(id, 0), r.ModelName2P);
        EXPECT_STREQ(Player_SkaterModelName2P(id, 1), r.StyleModelName2P);
        // Model names load as region names of at most eight characters.
        EXPECT_LE(std::strlen(r.ModelName), 8u);
        EXPECT_LE(std::strlen(r.StyleModelName2P), 8u);
        ASSERT_NE(r.Logos, nullptr);
        // The list ends at a null pointer; each name needs a digit 1 to 4 right before its first
        // dot.
        for (const char* const* logo = r.Logos; *logo; logo++) {
            const char* dot = std::strchr(*logo, '.');
            ASSERT_NE(dot, nullptr);
            EXPECT_TRUE(dot[-1] >= '1' && dot[-1] <= '4') << *logo;
        }
    }
    for (int8_t stat : SkaterTable[kCustomSkaterId].InitialStats)
        EXPECT_EQ(stat, 5);
}

TEST_F(Player, SelectScreenState)
{
    // Non-zero values go in first, so the zeros below prove the reset.
    PlayerSelectCursor[0] = 5;
    PlayerSelectCursor[1] = 1;
    PlayerSelectRecords[7][2] = 1;
    PlayerSelectRecords[0][0] = 12;
    Player_ResetSelectCursor();
    Player_ClearSelections();
    EXPECT_EQ(PlayerSelectCursor[0], 0);
    EXPECT_EQ(PlayerSelectCursor[1], 0);
    for (const auto& record : PlayerSelectRecords)
        for (int32_t v : record)
            EXPECT_EQ(v, 0);
}
