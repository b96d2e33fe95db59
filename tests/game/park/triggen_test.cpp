// The park's generated node file: restarts, rails with their trick objects,
// one trick object per piece, gap command points, installed in the trigger
// module.
#include "game/park/triggen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/init.h"
#include "game/leveltable.h"
#include "game/park/levelgen.h"
#include "runtime/globals.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "world/spool.h"

using namespace fixture;

namespace {

constexpr int kRailless = 3; // a 1x1 piece without rails

class TrigGenTest : public ParkTest {
protected:
    void TearDown() override
    {
        Trig_UnloadFile();
        LevelGen_ReleaseLevel(true);
        ParkTest::TearDown();
    }
    // A park for play with benches at (3, 3) and (8, 3), gap 0 between them
    // with this name and score, generated with its node file.
    void GapBetweenTwoBenches(const char* name, int score)
    {
        Start(0, 1, true, true);
        ASSERT_TRUE(Place(kRailless, 3, 3));
        ASSERT_TRUE(Place(kRailless, 8, 3));
        ASSERT_EQ(gen->AddGapEnd(3, 0, 3, -1), 0);
        ASSERT_EQ(gen->AddGapEnd(8, 0, 3, 0), 0);
        std::snprintf(GapTable[0].Name, sizeof GapTable[0].Name, "%s", name);
        GapTable[0].Score = score;
        ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
        gen->GenerateTriggers();
    }
    std::vector<int> Types() const
    {
        std::vector<int> t;
        for (int n = 0; n < Trig_NodeCount(); n++)
            t.push_back(Trig_NodeType(n));
        return t;
    }
    std::vector<int> Links(int node) const
    {
        const uint16_t* l = Trig_GetLinksPointer(node);
        return std::vector<int>(l + 1, l + 1 + l[0]);
    }
    // The 32-bit word at the node's first 4-byte boundary after its type and
    // link list.
    uint32_t Checksum(int node) const
    {
        STrigNodeSpan s;
        EXPECT_TRUE(Trig_GetNodeSpan(node, &s));
        size_t off = size_t(s.start - s.data) + 4 + 2 * Psx_Read16(s.start + 2);
        off = (off + 3) & ~size_t(3);
        return Psx_Read32(s.data + off);
    }
};

TEST_F(TrigGenTest, WithoutRailsAndGapsTheFileHoldsRestartsTrickObjectsAndTheEnd)
{
    Start(0, 1, true, true);
    ASSERT_TRUE(Place(kRailless, 3, 3));
    ASSERT_TRUE(Place(kRailless, 6, 3));
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    gen->GenerateTriggers();
    ASSERT_NE(Trig_FileData(), nullptr);
    EXPECT_EQ(Types(), (std::vector<int>{8, 8, 12, 12, 255}));
    EXPECT_EQ(Checksum(2), 1u);
    EXPECT_EQ(Checksum(3), 2u);
    // Both restarts at the middle of cell (12, 12), level 5, direction 1.
    EXPECT_NE(TestLog().find("restart point at 12,5,12,1\n"), std::string::npos);
    CVector pos;
    Trig_GetPosition(&pos, 0);
    EXPECT_EQ(pos.vx >> 12, 170);
    EXPECT_EQ(pos.vy >> 12, -5 * 170 - 10);
    EXPECT_EQ(pos.vz >> 12, -170);
    EXPECT_STREQ(Trig_GetRestartName(0), "ack");
    EXPECT_STREQ(Trig_GetRestartName(1), "RE_2P");
    EXPECT_EQ(CurrentRestart, 0);
}

TEST_F(TrigGenTest, RestartsStandOnTheStartPiecesOrInsideThePark)
{
    struct Case {
        const char* name;
        int size;
        bool start;
        const char* logged;
    };
    const Case cases[] = {
        {"a start piece turned twice", 1, true, "restart point at 3,0,4,1\n"},
        {"60 by 6 without start pieces", 4, false, "restart point at 12,5,5,1\n"},
        {"16 by 16 without start pieces", 0, false, "restart point at 12,5,12,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(0, c.size, true, true);
        if (c.start) {
            ASSERT_TRUE(Place(kStart1, 3, 4, 2));
        }
        gen->GenerateTriggers();
        EXPECT_NE(TestLog().find(c.logged), std::string::npos);
        CVector pos;
        Trig_GetPosition(&pos, 0);
        EXPECT_LT(std::abs(pos.vx >> 12), GridW * 170);
        EXPECT_LT(std::abs(pos.vz >> 12), GridH * 170);
        Trig_UnloadFile();
        delete gen;
        gen = nullptr;
    }
}

TEST_F(TrigGenTest, RailNodesLinkTheirStringAndOneTrickObjectPerPiece)
{
    Start(0, 1, true, true);
    ASSERT_TRUE(Place(kParkLedgePiece, 4, 4));
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    ASSERT_EQ(gen->WorldRails.StringCount(), 1);
    gen->GenerateTriggers();
    // Restarts, the loop's four rail nodes, its trick object, the piece's
    // trick object, the end.
    EXPECT_EQ(Types(), (std::vector<int>{8, 8, 10, 10, 10, 10, 12, 12, 255}));
    EXPECT_EQ(Links(2), (std::vector<int>{3, 6}));
    EXPECT_EQ(Links(3), (std::vector<int>{4}));
    EXPECT_EQ(Links(4), (std::vector<int>{5}));
    EXPECT_EQ(Links(5), (std::vector<int>{2})); // the loop closes
    EXPECT_EQ(Checksum(6), 1u);
    // The rail module walks the chain.
    Rail_Build();
    EXPECT_EQ(Rail_GetNextNode(2), 3);
    EXPECT_EQ(Rail_GetNextNode(5), 2);
    CVector pos;
    Trig_GetPosition(&pos, 2);
    EXPECT_EQ(pos.vy >> 12, -170);
}

TEST_F(TrigGenTest, ANewTrickObjectStartsWhereTheRailChangesPiece)
{
    Start(0, 1, true, true);
    auto* s = gen->WorldRails.NewString();
    for (int i = 0; i < 5; i++) {
        auto* p = new SRailPoint;
        p->X = int16_t(i * 100);
        p->ModelOrdinal = i < 3 ? 0 : 4;
        p->Flags = uint16_t(0x10 + i);
        s->AddPoint(p, false);
    }
    Countpoints(s);
    gen->GenerateTriggers();
    // Rails 2..6, then the trick objects of pieces 1 and 5, then the end.
    EXPECT_EQ(Types(), (std::vector<int>{8, 8, 10, 10, 10, 10, 10, 12, 12, 255}));
    EXPECT_EQ(Links(2), (std::vector<int>{3, 7}));
    EXPECT_EQ(Links(3), (std::vector<int>{4}));
    EXPECT_EQ(Links(4), (std::vector<int>{5}));
    EXPECT_EQ(Links(5), (std::vector<int>{6, 8}));
    EXPECT_EQ(Links(6), (std::vector<int>{}));
    EXPECT_EQ(Checksum(7), 1u);
    EXPECT_EQ(Checksum(8), 5u);
    // Every node within its declared size; the flags word is the point's.
    const std::map<int, int> declared = {{8, 32}, {10, 32}, {12, 12}, {6, 22}};
    for (int n = 0; n + 1 < Trig_NodeCount(); n++) {
        STrigNodeSpan span;
        ASSERT_TRUE(Trig_GetNodeSpan(n, &span));
        EXPECT_LE(span.end - span.start, declared.at(span.type)) << n;
    }
    STrigNodeSpan rail;
    ASSERT_TRUE(Trig_GetNodeSpan(3, &rail));
    EXPECT_EQ(Psx_Read16(rail.end - 4), 0x11);
    EXPECT_EQ(int16_t(Psx_Read16(rail.end - 2)), -1);
}

TEST_F(TrigGenTest, GapsBecomeCommandPointsAndNameTheParksGapRows)
{
    ASSERT_NO_FATAL_FAILURE(GapBetweenTwoBenches("Big Air", 70000));
    EXPECT_EQ(Types(), (std::vector<int>{8, 8, 12, 12, 6, 6, 255}));
    const GapPiece* first = gen->GapPieces;
    const GapPiece* second = first->Next;
    EXPECT_EQ(Checksum(4), uint32_t(first->ModelNumber));
    EXPECT_EQ(Checksum(5), uint32_t(second->ModelNumber));
    // The command list: the gap command with the other end and the gap id.
    const uint16_t* cmd = Trig_GetCommandList(4);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd[0], 201);
    STrigNodeSpan span;
    ASSERT_TRUE(Trig_GetNodeSpan(4, &span));
    EXPECT_EQ(Psx_Read32(span.end - 8), uint32_t(second->ModelNumber));
    EXPECT_EQ(Psx_Read16(span.end - 4), 2700);
    // The park's gap row 0 now names and scores the gap.
    EXPECT_STREQ(ParkGapTable[0].Name, "[Big Air]");
    EXPECT_EQ(ParkGapTable[0].Score, uint16_t(70000));
    EXPECT_EQ(ParkGapTable[0].Id, 2700);
    EXPECT_STREQ(ParkGapTable[1].Name, "[JUST ABOUT 25 CHARS --01]");
    Init_InstallServices();
    pGapTable = ParkGapTable;
    STrigGap g{};
    ASSERT_TRUE(WorldServices().gapRecord(0, &g));
    EXPECT_STREQ(g.name, "[Big Air]");
    EXPECT_EQ(g.id, 2700);
    EXPECT_EQ(g.score, uint16_t(70000));
    // A name without its zero (as a park save may hold one) is cut at 26.
    std::memset(GapTable[0].Name, 'A', sizeof GapTable[0].Name);
    Trig_UnloadFile();
    gen->GenerateTriggers();
    EXPECT_EQ(std::string(ParkGapTable[0].Name), "[" + std::string(26, 'A') + "]");
}

TEST_F(TrigGenTest, ASkaterCrossingTheParksGapScoresItUnderItsName)
{
    ASSERT_NO_FATAL_FAILURE(GapBetweenTwoBenches("KICKER 2", 3000));
    Trig_ParseNodes();
    ASSERT_EQ(Trig_GetCommandList(4)[0], 201);
    ASSERT_EQ(Trig_GetCommandList(5)[0], 201);
    Init_InstallServices();
    pGapTable = ParkGapTable;
    // Either way across: the end left opens the gap, the other closes it.
    for (const auto& [from, to] : {std::pair{4, 5}, std::pair{5, 4}}) {
        SCOPED_TRACE(from);
        auto* skater = new CPelko();
        skater->mComboOpen = 1;
        TriggerSkater = skater;
        Trig_SendPulseToNode(from);
        EXPECT_EQ(skater->mPanel.mNumTricks, 0) << "open, not yet scored";
        Trig_SendPulseToNode(to);
        ASSERT_EQ(skater->mPanel.mNumTricks, 1);
        EXPECT_STREQ(skater->mPanel.mTrickStack[0].mpName, "[KICKER 2]");
        EXPECT_EQ(skater->mPanel.mTrickStack[0].mPoints, 3000);
        TriggerSkater = nullptr;
    }
    Trig_FreeCommandPoints();
}

TEST_F(TrigGenTest, TheTriggerModuleRefusesABrokenInstalledFile)
{
    Start(0, 1);
    gen->GenerateTriggers();
    const uint8_t* good = Trig_FileData();
    ASSERT_NE(good, nullptr);
    // A file whose node lies outside it is refused and freed.
    auto* block = static_cast<uint8_t*>(LevelEditor_Alloc(16));
    Psx_Write32(block, kTrigMagic);
    Psx_Write32(block + 4, 2);
    Psx_Write32(block + 8, 1);
    Psx_Write32(block + 12, 400);
    Trig_UnloadFile();
    EXPECT_FALSE(Trig_InstallFile(block, 16, "broken"));
    EXPECT_EQ(Trig_FileData(), nullptr);
    EXPECT_NE(TestLog().find("Trig file broken.trg refused"), std::string::npos);
}

} // namespace
