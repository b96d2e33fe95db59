// Trick and goal objects: goals counted in a career, tags and steals in
// graffiti, marks through links, replay indexes and the pulsing colours.
#include "world/skater/trickob.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/sfx.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/skater_env.h"
#include "support/trigfile.h"

namespace {

using fixture::CollisionModel;
using fixture::FloorSquare;
using fixture::PsxModel;
using fixture::TrigFile;

// The sound sink and the replay hook append here, so a test can check what was called and in what
// order. SetUp empties both, and tests clear them again between steps.
std::vector<int> gTrickObSounds;
std::vector<std::pair<int, int>> gRecords;

// Stands in for the sound output and keeps only the id of each sound; the other arguments are not
// checked.
class TrickObSounds : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        gTrickObSounds.push_back(id);
        return 1;
    }
};

// A plain function, so it can be installed as a service. The player number counts from 1 and the
// index is the object's place in the list.
void RecordHit(int player, int index) { gRecords.push_back({player, index}); }

// Models 1..3 (checksums 0x1001..0x1003) are the items of the trick objects.
constexpr uint32_t kTrick = 0x1001, kGoal = 0x1002, kOther = 0x1003;

// Loads a level with one object per crate node, linked 3 to 2 to 1, and two skaters who know each
// other as opponents. The objects hold their tag between hits, so tests with several rows rebuild
// the list for each one.
class TrickObs : public SkaterTest {
protected:
    std::vector<PsxModel> ExtraModels() override
    {
        return {CollisionModel({FloorSquare(-5, 10, 300, 300)}), CollisionModel({FloorSquare(-5, 10, -300, 300)}),
                CollisionModel({FloorSquare(-5, 10, 300, -300)})};
    }
    void SetUp() override
    {
        SkaterTest::SetUp();
        gTrickObSounds.clear();
        gRecords.clear();
        SFX_SetSinkForTest(&sink);
        SWorldServices services;
        services.replayRecordTrickObHit = RecordHit;
        World_InstallServices(services);
        TrigFile f;
        // The restart takes node 0, so the crates are nodes 1 to 3, the numbers used in the links
        // and in Ob.
        f.addRestart("Start");
        f.addCrate(NODE_TRICKOB, kTrick);      // 1
        f.addCrate(NODE_GOALOB, kGoal, {1});   // 2: linked to the trick object
        f.addCrate(NODE_TRICKOB, kOther, {2}); // 3: linked to the goal object
        // The file has to be on disk before Trig_LoadFile, and the nodes loaded before the objects
        // are made, since each object reads its checksum from its node.
        dir.write("data/level.trg", f.bytes());
        Trig_LoadFile("level");
        ASSERT_EQ(Trig_NodeCount(), 5); // the terminator counts
        // The pointers are not kept: each object puts itself at the head of GTrickObList, and
        // TrickOb_Cleanup removes them.
        for (uint16_t n = 1; n <= 3; n++)
            new CTrickOb(n, 0);
        p1 = new CPelko();
        p2 = new CPelko();
        // Players are numbered one above the pad, so p2 appears as owner 2 and as player 2 in the
        // records.
        p2->mPadNumber = 1;
        p1->mpOtherPelko = p2;
        p2->mpOtherPelko = p1;
        GSkater[0] = p1;
        GSkater[1] = p2;
    }
    void TearDown() override
    {
        // Cleared before the deletes, so the globals do not point at freed skaters.
        GSkater[0] = GSkater[1] = nullptr;
        delete p1;
        delete p2;
        TrickOb_Cleanup();
        Trig_UnloadFile();
        // The sink is a member of the fixture and is destroyed with it, so it has to be unhooked
        // first.
        SFX_SetSinkForTest(nullptr);
        World_InstallServices(SWorldServices{});
        // Tests change the game mode and leave it changed; this puts it back for the next one.
        GGame = GAME_CAREER;
        SkaterTest::TearDown();
    }
    // Searches from the head, so where several objects share a node the newest is found.
    static CTrickOb* Ob(uint16_t node)
    {
        for (CTrickOb* t = GTrickObList; t; t = t->mpNext)
            if (t->mNodeIndex == node)
                return t;
        return nullptr;
    }
    static CItem* Item(uint32_t checksum) { return Spool_FindEnvItemByModel(checksum); }
    // Compares the whole text and passes over messages that have none.
    static bool MessageShown(const std::string& text)
    {
        for (Message* m = pMessageList; m; m = m->pNext)
            if (m->pText && text == m->pText)
                return true;
        return false;
    }

    TrickObSounds sink;
    CPelko* p1 = nullptr;
    CPelko* p2 = nullptr;
};

} // namespace

TEST_F(TrickObs, ObjectsReadTheirNodesAndTheLastParsedHasReplayIndexZero)
{
    ASSERT_NE(Item(kOther), nullptr);
    EXPECT_EQ(GTrickObList->mNodeIndex, 3);
    EXPECT_EQ(Ob(1)->mChecksum, kTrick);
    EXPECT_EQ(Ob(2)->mChecksum, kGoal);
    EXPECT_TRUE(TrickOb_IsGoalNode(2));
    EXPECT_FALSE(TrickOb_IsGoalNode(1));
    GGame = GAME_GRAFFITI;
    TrickOb_Hit(Item(kOther), p1, 100);
    TrickOb_Hit(Item(kTrick), p1, 100);
    // The index counts from the head of the list: node 3 was made last and is 0, node 1 was made
    // first and is 2. Node 3 links to node 2, but its hit leaves one record, so marks through
    // links are not recorded.
    EXPECT_EQ(gRecords, (std::vector<std::pair<int, int>>{{1, 0}, {1, 2}}));
}

// In graffiti the combo's value against the stored tag: equal steals, a
// smaller one changes nothing at all, and one's own tag stays.
TEST_F(TrickObs, GraffitiTagsAndSteals)
{
    // The second value is set against the first: 1500 on 1500 steals, 1500 on 1501 does not, and
    // 5000 on one's own 1500 does not even raise the stored value.
    struct Case {
        const char* name;
        int firstValue;  // player 1's tag
        int secondValue; // player 2's combo, or player 1's again when `own`
        bool own;
        bool steal;
    };
    for (const Case& c : {Case{"equal steals", 1500, 1500, false, true}, Case{"smaller", 1501, 1500, false, false},
                          Case{"own tag", 1500, 5000, true, false}}) {
        SCOPED_TRACE(c.name);
        // Owner and tag value stay in the objects, so each row needs new ones; otherwise the first
        // hit would meet the previous row's tag.
        TrickOb_Cleanup();
        for (uint16_t n = 1; n <= 3; n++)
            new CTrickOb(n, 0);
        // Mess_Delete takes the head off the list, which ends the loop. A message left from the
        // steal row would fail the check for an empty list in the later rows.
        while (pMessageList)
            Mess_Delete(pMessageList);
        p1->mGraffiti = p2->mGraffiti = p1->mSteals = p2->mSteals = 0;
        gTrickObSounds.clear();
        gRecords.clear();
        GGame = GAME_GRAFFITI;
        CItem* item = Item(kTrick);
        ASSERT_NE(item, nullptr);
        TrickOb_Hit(item, p1, c.firstValue);
        EXPECT_EQ(Ob(1)->mOwner, 1);
        EXPECT_EQ(p1->mGraffiti, 1);
        EXPECT_EQ(gTrickObSounds, (std::vector<int>{24}));
        // A hit sets the item to an even dark grey and turns on its colour flag; the pulse changes
        // it from there.
        EXPECT_EQ(item->mRGB, 0x202020u);
        EXPECT_TRUE(item->mFlags & ITEMFLAGS_RGB);
        // Cleared after the first tag, so what is found below comes from the second hit alone.
        gTrickObSounds.clear();
        gRecords.clear();

        TrickOb_Hit(item, c.own ? p1 : p2, c.secondValue);
        if (c.steal) {
            EXPECT_EQ(Ob(1)->mOwner, 2);
            EXPECT_EQ(Ob(1)->mTagValue, c.secondValue);
            EXPECT_EQ(p1->mGraffiti, 0);
            EXPECT_EQ(p2->mGraffiti, 1);
            EXPECT_EQ(p2->mSteals, 1);
            // A steal plays the tag sound first and then its own.
            EXPECT_EQ(gTrickObSounds, (std::vector<int>{24, 25}));
            EXPECT_TRUE(MessageShown("red steals!"));
            EXPECT_EQ(gRecords, (std::vector<std::pair<int, int>>{{2, 2}}));
            // Now pulsing in red: the red byte moves, blue stays.
            GClock = 8;
            TrickOb_UpdateColours();
            EXPECT_EQ(item->mRGB & 0xFFFF00u, 0x202000u);
            // Red is the lowest byte. At clock 8 the pulse is 4 * 8 = 32, on top of a base of 64,
            // giving 96.
            EXPECT_EQ(item->mRGB & 0xFFu, 64u + 32u);
        } else {
            EXPECT_EQ(Ob(1)->mOwner, 1);
            EXPECT_EQ(Ob(1)->mTagValue, c.firstValue);
            EXPECT_EQ(p1->mGraffiti, 1);
            EXPECT_EQ(p2->mGraffiti, 0);
            EXPECT_EQ(p2->mSteals, 0);
            EXPECT_TRUE(gTrickObSounds.empty());
            EXPECT_TRUE(gRecords.empty());
            EXPECT_EQ(pMessageList, nullptr);
        }
    }
}

// In a career a goal object counts once, a trick object never; a grind (-1)
// counts a goal object; its link to a trick object marks nothing.
TEST_F(TrickObs, CareerCountsAGoalObjectOnce)
{
    // `sounds` also tells whether the hit counts: a row with a sound expects one replay record and
    // a changed colour, a row without expects neither.
    struct Case {
        uint32_t item;
        int value;
        int game;
        std::vector<int> sounds;
    };
    for (const Case& c :
         {Case{kGoal, 500, GAME_CAREER, {20}}, Case{kGoal, -1, GAME_CAREER, {20}}, Case{kTrick, 500, GAME_CAREER, {}},
          Case{kTrick, -1, GAME_CAREER, {}}, Case{kGoal, 500, GAME_SINGLE, {}}, Case{kTrick, 500, GAME_SINGLE, {}},
          Case{kGoal, 500, GAME_TAG, {}}, Case{kGoal, 500, GAME_HORSE, {}}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.item << std::dec << " value " << c.value << " game "
                                        << c.game);
        TrickOb_Cleanup();
        for (uint16_t n = 1; n <= 3; n++)
            new CTrickOb(n, 0);
        gTrickObSounds.clear();
        gRecords.clear();
        GGame = c.game;
        CItem* item = Item(c.item);
        // A colour that a counted hit does not produce, so an untouched item can be told from a
        // marked one.
        item->mRGB = 0x808080;
        TrickOb_Hit(item, p1, c.value);
        // The second, equal hit must add no sound and no record.
        TrickOb_Hit(item, p1, c.value);
        EXPECT_EQ(gTrickObSounds, c.sounds);
        EXPECT_EQ(gRecords.size(), c.sounds.size());
        EXPECT_EQ(item->mRGB, c.sounds.empty() ? 0x808080u : 0x202020u);
        // Holds for the goal rows too, although node 2 links to node 1: links are followed in
        // graffiti, not here.
        EXPECT_EQ(Ob(1)->mHit, 0);
        EXPECT_EQ(p1->mGraffiti, 0);
    }
}

// A graffiti hit marks the trick objects its node links to for the same
// player and value.
TEST_F(TrickObs, GraffitiHitMarksLinkedObjects)
{
    GGame = GAME_GRAFFITI;
    // The goal object is the one hit, but the tag is checked on node 1, which it links to.
    TrickOb_Hit(Item(kGoal), p2, 777);
    const CTrickOb* linked = Ob(1);
    EXPECT_EQ(linked->mHit, 1);
    EXPECT_EQ(linked->mOwner, 2);
    EXPECT_EQ(linked->mTagValue, 777);
    // The mark also stores the item, which the colour pulse needs later.
    EXPECT_EQ(linked->mpItem, Item(kTrick));
    // One and not two: the linked trick object adds to the tally, the goal object itself does not.
    EXPECT_EQ(p2->mGraffiti, 1);
    EXPECT_EQ(gTrickObSounds, (std::vector<int>{24}));
}

TEST_F(TrickObs, GraffitiPulseAddsTheItemToTheTriggerSkatersCombo)
{
    GGame = GAME_GRAFFITI;
    // TrickOb_Pulse takes only a node, so the skater comes from this global. It is cleared before
    // the ASSERT, which may leave the test early, so it does not outlast the skater.
    TriggerSkater = p1;
    TrickOb_Pulse(3);
    TriggerSkater = nullptr;
    ASSERT_EQ(p1->mNumTrickItems, 1);
    EXPECT_EQ(p1->mTrickItems[0], Item(kOther));
}

TEST_F(TrickObs, ColoursPulseByTagValueAndGame)
{
    // Clock 16 gives 4 * 16 = 64, so 64 + 64 = 0x80. Clock 17 gives 68, folded to 130 - 68 = 62,
    // so 0x7E. A tag of 0 stays at 0x40. Owner 1 pulses in the high byte, blue, and owner 2 in the
    // low byte, red. In a career the low byte climbs from 0x20 to 0x40 at clock 64 and is at 0x3F
    // by 66.
    struct Case {
        int game;
        int tag;
        int owner;
        int clock;
        uint32_t rgb;
    };
    // Graffiti: L = 64 at 2000 and more; t = 4g mod 130 folded back above 65.
    for (const Case& c : {Case{GAME_GRAFFITI, 2000, 1, 0, 0x402020}, Case{GAME_GRAFFITI, 2000, 1, 16, 0x802020},
                          Case{GAME_GRAFFITI, 5000, 2, 16, 0x202080}, Case{GAME_GRAFFITI, 2000, 2, 17, 0x20207E},
                          Case{GAME_GRAFFITI, 0, 2, 17, 0x202040}, Case{GAME_GRAFFITI, 0, 1, 1, 0x402020},
                          Case{GAME_CAREER, 0, 0, 0, 0x202020}, Case{GAME_CAREER, 0, 0, 64, 0x202040},
                          Case{GAME_CAREER, 0, 0, 66, 0x20203F}}) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " tag " << c.tag << " clock " << c.clock);
        GGame = c.game;
        CTrickOb* ob = Ob(1);
        CItem* item = Item(kTrick);
        // The object's state is written directly, so the colour depends on these values alone and
        // not on how a hit would set them.
        ob->mHit = 1;
        ob->mpItem = item;
        ob->mTagValue = uint16_t(c.tag);
        ob->mOwner = uint8_t(c.owner);
        item->mRGB = 0x202020;
        GClock = c.clock;
        TrickOb_UpdateColours();
        EXPECT_EQ(item->mRGB, c.rgb);
    }
}

// A node outside the table or of another type gives an object that matches
// no item; a mark that finds no item touches nothing.
TEST_F(TrickObs, BadNodesGiveInertObjects)
{
    // The level has 5 nodes, so 40 is past the end. The object still exists, but with checksum 0
    // it matches no item.
    CTrickOb* outside = new CTrickOb(40, 0);
    EXPECT_EQ(outside->mChecksum, 0u);
    // Node 0 is in the table but is the restart, which is neither kind of object.
    CTrickOb* restart = new CTrickOb(0, 0);
    EXPECT_EQ(restart->mChecksum, 0u);
    const std::string log = TestLog();
    EXPECT_NE(log.find("Bad node sent to CTrickOb"), std::string::npos);
    EXPECT_NE(log.find("Node not TRICKOB or GOALOB"), std::string::npos);
    new CTrickOb(1, 3);
    EXPECT_NE(TestLog().find("Bad delay level in CTrickOb"), std::string::npos);

    GGame = GAME_GRAFFITI;
    // None of the models has this checksum, so the lookup fails after the object itself has been
    // found. The mark must then leave both mHit and mpItem as they were.
    Ob(3)->mChecksum = 0x9999;
    TrickOb_Mark(3);
    EXPECT_NE(TestLog().find("TrickOb at Node 3, CS 9999 has no Item"), std::string::npos);
    EXPECT_EQ(Ob(3)->mHit, 0);
    EXPECT_EQ(Ob(3)->mpItem, nullptr);
}

// Replays name an object by a nine-bit index: one further down the list is
// hit but not recorded.
TEST_F(TrickObs, ObjectBeyondReplayIndex511IsHitButNotRecorded)
{
    TrickOb_Cleanup();
    // Made first, so the 511 objects that follow push it down to index 511, the highest that nine
    // bits can hold.
    new CTrickOb(3, 0);
    for (int i = 0; i < 511; i++)
        new CTrickOb(1, 0);
    GGame = GAME_GRAFFITI;
    TrickOb_Hit(Item(kOther), p1, 10);
    EXPECT_EQ(gRecords, (std::vector<std::pair<int, int>>{{1, 511}}));
    // One more object moves it to index 512, which no longer fits.
    new CTrickOb(1, 0);
    gRecords.clear();
    // An equal value steals, so p2's steal count shows that the hit took effect even though
    // nothing was recorded.
    TrickOb_Hit(Item(kOther), p2, 10);
    EXPECT_TRUE(gRecords.empty());
    EXPECT_EQ(p2->mSteals, 1);
}
