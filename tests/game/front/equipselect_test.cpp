/*
 * Checks the deck shop at three levels: the functions that decide who owns, may buy and pays for a
 * deck, the whole screen driven by pad presses, and the turning barrel of deck pictures driven
 * directly. Most tests first put a ShopTable in place of the skater table, then call enter() to
 * set the shop's globals, and only then build a screen or barrel, which starts from those globals.
 * Cash and owned decks live in the skater's career record, which the tests write and read back.
 * The last tests feed in broken pictures and compare a drawn frame.
 */
#include "game/front/equipselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "game/career.h"
#include "game/custom/createui.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/pngdump.h"
#include "support/storefiles.h"
#include "world/spool.h"

using namespace fixture;

namespace {

constexpr int kW = 32, kH = 64; // the barrel's side textures and the deck pictures
constexpr uint32_t kDeckColours[4] = {0xFF3030, 0x30FF30, 0x3030FF, 0xFFFF30};

// The checksums in the order of kBarrelFaces, handed to WriteShopFiles so that the side textures
// it writes can be found again by deckOnSide().
std::vector<uint32_t> FaceChecksums()
{
    std::vector<uint32_t> c;
    for (const SBarrelFace& f : kBarrelFaces)
        c.push_back(f.checksum);
    return c;
}

// Skaters 2, 5 and 9 share the sponsor "Ab", the custom skater joins them
// when asked; skater 3 has "Cd" alone; the rest one each of their own.
struct ShopTable {
    // Starts from a copy of the real table and replaces only the deck file, name and first stat.
    // Skaters with the same sponsor letters in their file names end up as several lists in one
    // barrel.
    explicit ShopTable(bool customInAb = false)
    {
        for (int id = 0; id < kNumSkaters; id++) {
            table[id] = SkaterTable[id];
            std::string sponsor = "Z" + std::string(1, char('a' + id));
            if (id == 2 || id == 5 || id == 9 || (id == kCustomSkaterId && customInAb))
                sponsor = "Ab";
            if (id == 3)
                sponsor = "Cd";
            for (int d = 0; d < kDecksPerSkater; d++) {
                char file[16], name[16];
                // Skater 2 with d = 3 gives r7dAb04c.bmp: the sponsor, the deck counted from one,
                // then a letter for the skater. That last letter keeps the files of skaters who
                // share a sponsor apart.
                std::snprintf(file, sizeof file, "r7d%s%02d%c.bmp", sponsor.c_str(), d + 1, char('a' + id));
                std::snprintf(name, sizeof name, "Deck %d-%d", id, d);
                files.emplace_back(file);
                names.emplace_back(name);
            }
        }
        // A second loop, because the table keeps pointers into the strings. While the vectors
        // still grow, a reallocation moves the strings and pointers taken earlier would dangle.
        // The running index k follows the order in which the first loop added them.
        for (int id = 0, k = 0; id < kNumSkaters; id++)
            for (int d = 0; d < kDecksPerSkater; d++, k++) {
                table[id].Boards[d].BitmapFile = files[size_t(k)].c_str();
                table[id].Boards[d].Name = names[size_t(k)].c_str();
                table[id].Boards[d].Values[kDeckStatFirst] = d;
            }
        Player_SetSkaterTableForTest(table);
    }
    // Takes the table out of use before the members go, since its deck pointers lead into the
    // strings of this object.
    ~ShopTable() { Player_SetSkaterTableForTest(nullptr); }
    // No copies: the boards of a copy would still point into the strings of the original, and the
    // first of the two destroyed would already remove the table.
    ShopTable(const ShopTable&) = delete;
    ShopTable& operator=(const ShopTable&) = delete;
    SSkaterInfo table[kNumSkaters];
    std::vector<std::string> files, names;
};

// Each test starts with an empty spool, a new career and the shop's files on disk. Deck pictures
// are left to writeDecks(), as many tests check only rules and positions and do without them.
class ShopTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        Spool_Init();
        Career_New();
        WriteShopFiles(dir_, FaceChecksums(), kW, kH);
    }
    void TearDown() override
    {
        Spool_ClearAll();
        FrontScreenTest::TearDown();
    }
    // Every deck picture of the table and the custom skater's second list.
    void writeDecks(const ShopTable& t) const
    {
        // The colour follows the index modulo 4. With eight decks a skater this gives every skater
        // red for deck 0, green for deck 1, blue for deck 2 and yellow for deck 3, which the
        // golden frame relies on.
        for (size_t i = 0; i < t.files.size(); i++)
            writeData(t.files[i], DeckPicture(kW, kH, kDeckColours[i % 4]));
        for (const SSkaterBoard& d : CustomSkaterDecks)
            writeData(d.BitmapFile, DeckPicture(kW, kH, 0x00A0A0));
    }
    // As the shop's entry sets the globals for a skater.
    static void enter(int skater, bool career, int shownDeck = 0)
    {
        // Has to run before the screen or barrel is built. The shown set is the skater's own, so
        // the barrel opens on that skater's list.
        PlayerSkater[0] = skater;
        EquipSelect_Skater = skater;
        EquipSelect_Player = 0;
        EquipSelect_ShownSet = skater;
        EquipSelect_ShownDeck = shownDeck;
        EquipSelect_CareerMode = career;
    }
    static void frames(EquipSelectScreen& screen, int n)
    {
        for (int i = 0; i < n; i++)
            screen.update();
    }
    static void frames(DeckBarrel& barrel, int n)
    {
        for (int i = 0; i < n; i++)
            barrel.update();
    }
    // A direction, then the frames for the barrel to come to rest.
    static void turn(DeckBarrel& barrel, int dir)
    {
        // The directions are 0 right, 1 up, 2 left and 3 down. The forty updates that follow are
        // enough for a turn or a scroll to end.
        barrel.handleDirection(dir);
        frames(barrel, 40);
    }
    // The cast is unchecked: the barrel has to be page 0 of the viewer and the truck page 1.
    static DeckBarrel& barrelOf(EquipSelectScreen& s) { return *static_cast<DeckBarrel*>(s.mpViewer->mpPages[0]); }
    static TruckPage& truckOf(EquipSelectScreen& s) { return *static_cast<TruckPage*>(s.mpViewer->mpPages[1]); }
    // The deck of the current list on side s, -1 when none is there.
    static int deckOnSide(const DeckBarrel& b, int side)
    {
        // Only the current list is searched. A deck counts as being on a side when it is assigned
        // and carries that side's checksum, as there are more decks than sides.
        const DeckBarrel::DeckList& l = b.mLists[b.mCurrentList];
        for (int k = 0; k < l.count; k++)
            if (l.decks[k]->mAssigned && l.decks[k]->mSideChecksum == kBarrelFaces[side].checksum)
                return k;
        return -1;
    }
    // The live record, so cash written through it is what the shop rules see next.
    static SCharacterProgress* record(int skater) { return Career_GetProgress(skater, 0); }
    void dump(const char* name) const
    {
        // Writes a picture only when CORVEL_FRAME_DUMP names a folder; otherwise it does nothing.
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
    }
};

// ---- the rules -------------------------------------------------------------------------

TEST_F(ShopTest, ShopRulesOfANewCareer)
{
    ShopTable t;
    enter(2, true);
    struct Case {
        int cash;
        int set, deck;
        bool owns, ownSet, canAfford;
        int price;
    };
    // Deck 3 costs 300, so 250 fails and 300 is just enough. With 5000 in hand the decks of skater
    // 5 still cannot be bought by skater 2, not even deck 0, which counts as owned and costs
    // nothing.
    const Case cases[] = {
        {0, 2, 0, true, true, true, 0},         // deck 0 is every skater's, and free
        {250, 2, 3, false, true, false, 300},   // too dear
        {300, 2, 3, false, true, true, 300},    // just enough
        {5000, 5, 3, false, false, false, 300}, // another skater's list is never for sale
        {5000, 5, 0, true, false, false, 0},
    };
    for (const Case& c : cases) {
        record(2)->Cash = c.cash;
        EXPECT_EQ(EquipSelect_OwnsDeck(c.set, c.deck), c.owns) << c.set << " " << c.deck;
        EXPECT_EQ(EquipSelect_IsOwnSet(c.set, c.deck), c.ownSet) << c.set << " " << c.deck;
        EXPECT_EQ(EquipSelect_CanAfford(c.set, c.deck), c.canAfford) << c.cash << " " << c.deck;
        EXPECT_EQ(EquipSelect_DeckPrice(c.set, c.deck), c.price);
    }
    record(2)->Cash = 300;
    // Buying takes the price from the cash, 300 - 300 = 0, and marks the deck as owned for this
    // skater alone.
    EquipSelect_BuyDeck(2, 3);
    EXPECT_EQ(record(2)->Cash, 0);
    EXPECT_TRUE(EquipSelect_OwnsDeck(2, 3));
    EXPECT_FALSE(EquipSelect_OwnsDeck(5, 3)) << "only that skater's";
}

TEST_F(ShopTest, DeckRecordsRefuseWhatNoListHolds)
{
    struct Case {
        int set, deck;
        const char* file; // null: refused
        const char* log;
    };
    // No ShopTable here, so the file names are those of the real table. Set 13 reaches up to deck
    // 19, while set 12 ends at deck 7 and its deck 8 is refused.
    const Case cases[] = {
        {0, 0, "r7dBi01a.bmp", nullptr},          {12, 7, "r7dBi08a.bmp", nullptr},
        {13, 12, "r7dBi13a.bmp", nullptr}, // the custom skater's second list
        {13, 19, "r7dBi20a.bmp", nullptr},        {12, 8, nullptr, "illegal deck number"},
        {13, 20, nullptr, "illegal deck number"}, {0, -1, nullptr, "illegal deck number"},
        {14, 0, nullptr, "illegal set number"},   {-1, 0, nullptr, "illegal set number"},
    };
    for (const Case& c : cases) {
        // The log starts anew for each case, so a line left by an earlier refusal cannot satisfy
        // this one.
        StartTestLog();
        const SSkaterBoard* d = EquipSelect_DeckRecord(c.set, c.deck);
        if (c.file == nullptr) {
            EXPECT_EQ(d, nullptr) << c.set << " " << c.deck;
            EXPECT_NE(TestLog().find(c.log), std::string::npos) << c.set << " " << c.deck;
        } else {
            ASSERT_NE(d, nullptr) << c.set << " " << c.deck;
            EXPECT_STREQ(d->BitmapFile, c.file);
        }
    }
}

TEST_F(ShopTest, ASavedCareerKeepsADeckOfTheLongestListAndNothingBeyond)
{
    // Tries both sides of the limit, 19 and 20, and 255 as the largest value the byte can hold.
    // The limit is the longest list whatever skater the board belongs to.
    for (int board : {0, 7, 12, 19, 20, 255}) {
        Career_New();
        // The board is changed in a copy, so the career in play stays as Career_New() left it.
        SCareerSave copy = CareerSave;
        copy.ChosenBoard[1] = uint8_t(board);
        EXPECT_EQ(Career_BlockUsable(copy), board < kCustomDecks) << board;
    }
}

// ---- the screen ------------------------------------------------------------------------

TEST_F(ShopTest, BuyingADeckAsksTheNewPriceAndASecondAcceptChoosesIt)
{
    ShopTable t;
    writeDecks(t);
    record(2)->Cash = 250;
    enter(2, true, 3);
    {
        EquipSelectScreen screen;
        frames(screen, 1);
        ASSERT_EQ(EquipSelect_ShownDeck, 3);
        // With 250 in hand cross is refused with sound 146 and no question appears, so the price
        // is checked before asking.
        Pad[0].Cross.Triggered = 1;
        frames(screen, 1);
        EXPECT_EQ(screen.mpDialog, nullptr);
        EXPECT_EQ(soundIds(), (std::vector<int>{146})) << "250 does not pay for 300";
    }
    sounds_.played.clear();
    record(2)->Cash = 300;
    // A new screen after the first has been destroyed at the end of its block, this time with
    // exactly the price in hand.
    EquipSelectScreen screen;
    frames(screen, 1);
    Pad[0].Cross.Triggered = 1;
    frames(screen, 1);
    ASSERT_NE(screen.mpDialog, nullptr);
    EXPECT_STREQ(screen.mpDialog->mText, "spend $300 on deck?");
    EXPECT_EQ(screen.mDialogState, 1);
    // Up to "Yes", then cross.
    Pad[0].Up.Triggered = 1;
    frames(screen, 1);
    Pad[0].Cross.Triggered = 1;
    frames(screen, 1);
    EXPECT_EQ(screen.mpDialog, nullptr);
    EXPECT_EQ(record(2)->Cash, 0);
    EXPECT_TRUE(EquipSelect_OwnsDeck(2, 3));
    EXPECT_FALSE(screen.mDone) << "buying does not choose";
    // The deck is owned now, so the same button chooses it instead of asking again: the screen is
    // done with result 1, and the player's deck and set are written.
    Pad[0].Cross.Triggered = 1;
    frames(screen, 1);
    int out = 0;
    EXPECT_TRUE(screen.isDone(&out));
    EXPECT_EQ(out, 1);
    EXPECT_EQ(PlayerBoardDeck[0], 3);
    EXPECT_EQ(PlayerBoardSet[0], 2);
    // One 145 each for opening the question, answering yes and choosing the deck; moving up to the
    // answer adds no sound.
    EXPECT_EQ(soundIds(), (std::vector<int>{145, 145, 145}));
}

TEST_F(ShopTest, TriangleDuringTheQuestionLeavesWithTheCashUnchanged)
{
    ShopTable t;
    record(2)->Cash = 400;
    // Deck 4 is not owned and 400 is enough to open the question, so there really is a purchase to
    // leave open.
    enter(2, true, 4);
    EquipSelectScreen screen;
    frames(screen, 1);
    Pad[0].Cross.Triggered = 1;
    frames(screen, 1);
    ASSERT_NE(screen.mpDialog, nullptr);
    Pad[0].Triangle.Triggered = 1;
    int out = 0;
    // No frame runs between the press and this call: isDone() itself sees the triangle and gives
    // -1, even with the question still open.
    EXPECT_TRUE(screen.isDone(&out));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(record(2)->Cash, 400);
    EXPECT_FALSE(EquipSelect_OwnsDeck(2, 4));
    EXPECT_EQ(soundIds().back(), 147);
}

TEST_F(ShopTest, OutsideCareerTheCashStaysAwayAndUnownedDecksAreRefused)
{
    ShopTable t;
    record(2)->Cash = 5000;
    enter(2, false, 2);
    EquipSelectScreen screen;
    frames(screen, 1);
    // The cash panel rests at -180 when it is put away; in career on the deck page its place is
    // 75.
    EXPECT_EQ(screen.mpCash->mHomeX, -180);
    // The skater has 5000 in hand, so the refusal comes from being outside career and not from the
    // price.
    Pad[0].Cross.Triggered = 1;
    frames(screen, 1);
    EXPECT_EQ(screen.mpDialog, nullptr);
    EXPECT_EQ(soundIds(), (std::vector<int>{146}));
    // Circle there and back never brings the panel in outside career.
    for (int i = 0; i < 2; i++) {
        Pad[0].Circle.Triggered = 1;
        frames(screen, 1);
        EXPECT_EQ(screen.mpCash->mHomeX, -180);
    }
}

TEST_F(ShopTest, CircleTwiceReturnsToTheDeckShownBefore)
{
    ShopTable t;
    enter(5, true, 6);
    EquipSelectScreen screen;
    frames(screen, 1);
    ASSERT_EQ(EquipSelect_ShownDeck, 6);
    Pad[0].Circle.Triggered = 1;
    frames(screen, 1);
    EXPECT_EQ(screen.mMode, 1);
    EXPECT_EQ(screen.mpCash->mHomeX, -180) << "the truck page hides the cash";
    // Gives the pages time to finish sliding before the next circle.
    frames(screen, 20);
    Pad[0].Circle.Triggered = 1;
    frames(screen, 1);
    EXPECT_EQ(screen.mMode, 0);
    EXPECT_EQ(screen.mpCash->mHomeX, 75);
    frames(screen, 20);
    // The barrel must have come back to rest in view with deck 6 still in front, and the globals
    // for the next visit must agree with it.
    EXPECT_EQ(barrelOf(screen).mSlideState, BoardPage::kShown);
    EXPECT_EQ(barrelOf(screen).mShownDeck, 6);
    EXPECT_EQ(EquipSelect_ShownDeck, 6);
    EXPECT_EQ(EquipSelect_ShownSet, 5);
}

TEST_F(ShopTest, TruckSettingWrapsAndDrivesTheFourthBar)
{
    ShopTable t;
    enter(2, true);
    EquipSelectScreen screen;
    Pad[0].Circle.Triggered = 1;
    frames(screen, 1);
    TruckPage& truck = truckOf(screen);
    // The cast is unchecked, so the stats panel has to stay item 8 of the screen.
    auto* stats = static_cast<EquipStatsPanel*>(screen.mpItems[8]);
    struct Step {
        int dir;
        int setting;
    };
    // From medium: right to tight, right to loose, left back to tight.
    const Step steps[] = {{0, 2}, {0, 0}, {2, 2}, {2, 1}};
    for (const Step& s : steps) {
        (s.dir == 0 ? Pad[0].Right : Pad[0].Left).Triggered = 1;
        frames(screen, 2);
        EXPECT_EQ(truck.mSetting, s.setting);
        EXPECT_EQ(PlayerTruckSetting[0], s.setting);
        EXPECT_EQ(stats->mpBars[3]->value, 5 * s.setting);
    }
}

TEST_F(ShopTest, TheNextVisitShowsTheLastDeckForTheSameSkaterAndDeckZeroForAnother)
{
    ShopTable t;
    struct Visit {
        int skater;
        int shownBefore; // what the last visit showed
        int setBefore;
        int expected;
    };
    // Skater 2 comes back to set 2 and keeps deck 5. Skater 9 finds set 2 left over from another
    // skater, so the shop starts at deck 0 of set 9.
    const Visit visits[] = {{2, 5, 2, 5}, {9, 5, 2, 0}};
    for (const Visit& v : visits) {
        PlayerSkater[0] = v.skater;
        EquipSelect_ShownSet = v.setBefore;
        EquipSelect_ShownDeck = v.shownBefore;
        // Triangle (V) on the second pass: the shop opens and closes.
        keys_.tap(1, plat::KEY_V);
        EXPECT_EQ(EquipSelect_Main(GAME_CAREER, 0), -1);
        EXPECT_EQ(EquipSelect_ShownSet, v.skater);
        EXPECT_EQ(EquipSelect_ShownDeck, v.expected) << v.skater;
    }
}

// ---- the barrel ------------------------------------------------------------------------

TEST_F(ShopTest, DeckSevenInFrontHasSixFiveAndZeroOneBesideIt)
{
    ShopTable t;
    enter(3, true, 7);
    auto* barrel = new DeckBarrel;
    frames(*barrel, 1);
    EXPECT_TRUE(barrel->mSingleList);
    // Front side 0: sides 3, 4, 0, 1, 2 from left to right.
    const int expected[kBarrelSides] = {7, 0, 1, 5, 6};
    for (int side = 0; side < kBarrelSides; side++)
        EXPECT_EQ(deckOnSide(*barrel, side), expected[side]) << side;
    delete barrel;
}

TEST_F(ShopTest, RightFromTheLastSideTurnsForwardThroughAFullTurn)
{
    ShopTable t;
    enter(3, true, 0);
    auto* barrel = new DeckBarrel;
    frames(*barrel, 1);
    // Four turns to the right bring side 4 and deck 4 to the front, the last side before the
    // numbering starts over.
    for (int i = 0; i < 4; i++) {
        turn(*barrel, 0);
    }
    ASSERT_EQ(barrel->mFrontSide, 4);
    ASSERT_EQ(barrel->mShownDeck, 4);
    barrel->handleDirection(0);
    EXPECT_EQ(barrel->TargetSlot, 0);
    // A full turn is 4096. Side 0 lies at angle 0, and heading there directly would spin the
    // barrel back over four sides; adding 4096 makes it one more step forward.
    EXPECT_EQ(barrel->mTargetAngle, 4096) << "raised by a turn: the barrel turns forward";
    frames(*barrel, 40);
    // At rest the angles are brought back to 0. The barrel has five sides for eight decks, so side
    // 0 now carries deck 5 and the side number no longer equals the deck number.
    EXPECT_EQ(barrel->mFrontSide, 0);
    EXPECT_EQ(barrel->mShownDeck, 5);
    EXPECT_EQ(barrel->mCurrentAngle, 0);
    EXPECT_EQ(barrel->mTargetAngle, 0);
    EXPECT_EQ(EquipSelect_ShownDeck, 5);
    delete barrel;
}

TEST_F(ShopTest, UpAndDownScrollOnlyBetweenSeveralListsAndWrap)
{
    ShopTable t;
    {
        enter(3, true, 0);
        auto* single = new DeckBarrel;
        frames(*single, 1);
        // Skater 3 is alone under the sponsor, so there is one list and up leaves both target
        // values at 0.
        single->handleDirection(1);
        EXPECT_EQ(single->mTargetY, 0);
        EXPECT_EQ(single->mTargetList, 0);
        delete single;
    }
    enter(2, true, 0);
    auto* barrel = new DeckBarrel;
    frames(*barrel, 1);
    // Skaters 2, 5 and 9 share a sponsor, which gives three lists with the skater's own first.
    ASSERT_EQ(barrel->mListCount, 3);
    ASSERT_EQ(barrel->mCurrentList, 0);
    barrel->handleDirection(1);
    EXPECT_EQ(barrel->mTargetList, 2) << "up from the first is the last";
    frames(*barrel, 40);
    EXPECT_EQ(barrel->mCurrentList, 2);
    // The last of three lists rests two steps down. After going up from the first, the position
    // must end there and not at one step above zero.
    EXPECT_EQ(barrel->mCurrentY, 2 * kBarrelListStep) << "wrapped to come in from the other side";
    EXPECT_EQ(EquipSelect_ShownSet, 9);
    delete barrel;
}

TEST_F(ShopTest, AListLeftAndEnteredAgainShowsItsDeck)
{
    ShopTable t;
    enter(2, true, 0);
    auto* barrel = new DeckBarrel;
    frames(*barrel, 1);
    // Two turns right put deck 2 of set 2 in front. Down opens set 5 at deck 0, and left wraps
    // that to deck 7. Going up and down again must find deck 2 and then deck 7, so each list
    // remembers its own deck.
    turn(*barrel, 0);
    turn(*barrel, 0);
    ASSERT_EQ(barrel->mShownDeck, 2);
    turn(*barrel, 3);
    EXPECT_EQ(EquipSelect_ShownSet, 5);
    EXPECT_EQ(barrel->mShownDeck, 0);
    turn(*barrel, 2);
    EXPECT_EQ(barrel->mShownDeck, 7);
    turn(*barrel, 1);
    EXPECT_EQ(EquipSelect_ShownSet, 2);
    EXPECT_EQ(barrel->mShownDeck, 2);
    turn(*barrel, 3);
    EXPECT_EQ(barrel->mShownDeck, 7);
    delete barrel;
}

TEST_F(ShopTest, ABoughtDeckShowsItsPictureNextFrameOrWhenItArrives)
{
    ShopTable t;
    writeDecks(t);
    enter(3, true, 2);
    auto* barrel = new DeckBarrel;
    // Sixty updates leave time for the pictures to be read. An unowned deck is read too, but shows
    // the placeholder until it is unlocked.
    frames(*barrel, 60);
    DeckImage* two = barrel->mLists[0].decks[2];
    ASSERT_TRUE(two->mInMemory);
    EXPECT_FALSE(two->mShowsOwn) << "locked: the placeholder";
    barrel->unlockDeck(3, 2);
    frames(*barrel, 1);
    EXPECT_TRUE(two->mShowsOwn);

    // A deck whose picture is not in yet shows it once it is read: deck 1 is
    // read first (nearer by insertion order), then deck 3.
    DeckImage* one = barrel->mLists[0].decks[1];
    DeckImage* three = barrel->mLists[0].decks[3];
    // Dropping two pictures and refreshing the sides puts both back in the queue, so that deck 3
    // can be unlocked while its picture is still missing.
    one->freeData();
    three->freeData();
    barrel->refreshSides(0);
    ASSERT_EQ(barrel->mpSpooler->mpCurrent->deck, one);
    barrel->unlockDeck(3, 3);
    // An update reads one waiting picture: the first brings in deck 1, the second deck 3. Deck 3
    // is unlocked before either, so its picture must appear on arrival without another call.
    frames(*barrel, 1);
    EXPECT_TRUE(one->mInMemory);
    EXPECT_FALSE(three->mInMemory);
    EXPECT_FALSE(three->mShowsOwn) << "the placeholder until it arrives";
    frames(*barrel, 1);
    ASSERT_TRUE(three->mInMemory);
    EXPECT_TRUE(three->mShowsOwn);
    delete barrel;
}

TEST_F(ShopTest, AtMostTwentyFourPicturesAreHeldAndTheNearestComeFirst)
{
    // With the custom skater added there are four lists: three of 8 decks and one of 20, which
    // makes the 44 decks.
    ShopTable t(true);
    writeDecks(t);
    enter(2, true, 0);
    auto* barrel = new DeckBarrel;
    ASSERT_EQ(barrel->mListCount, 4);
    std::vector<int> keys;
    std::set<DeckImage*> seen;
    for (int frame = 0; frame < 200; frame++) {
        barrel->update();
        for (int l = 0; l < barrel->mListCount; l++)
            for (int k = 0; k < barrel->mLists[l].count; k++) {
                DeckImage* d = barrel->mLists[l].decks[k];
                // insert() reports true only the first time, so every deck adds its key once, at
                // the moment it arrives.
                if (d->mInMemory && seen.insert(d).second)
                    keys.push_back(d->key());
            }
    }
    int held = 0;
    for (int l = 0; l < barrel->mListCount; l++)
        for (int k = 0; k < barrel->mLists[l].count; k++)
            held += barrel->mLists[l].decks[k]->mInMemory;
    EXPECT_EQ(held, kDeckSpoolCapacity) << "44 decks, 24 held";
    // Over all 200 updates no more than 24 different decks ever arrived. With 24 held at the end,
    // none of them was dropped to make room for another.
    ASSERT_EQ(keys.size(), size_t(kDeckSpoolCapacity));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The first five to arrive have keys of at most 2, which fits the deck in front and two on
    // either side.
    EXPECT_LE(keys[4], 2) << "the five in view first";
    delete barrel;
}

TEST_F(ShopTest, IconsOnlyAtRestAndOnlyInCareer)
{
    ShopTable t;
    record(2)->Cash = 250;
    struct Case {
        bool career;
        int deck;
        int icon; // at rest
    };
    // With 250 in hand deck 2 can be bought and gives icon 2, deck 3 at 300 is too dear and gives
    // icon 3, and an owned deck gives 0. Icon 1 marks an unowned deck of another skater.
    const Case cases[] = {{true, 0, 0}, {true, 2, 2}, {true, 3, 3}, {false, 3, 0}};
    for (const Case& c : cases) {
        enter(2, c.career, c.deck);
        auto* barrel = new DeckBarrel;
        barrel->setActive(true);
        frames(*barrel, 30);
        EXPECT_EQ(barrel->iconShown(), c.icon) << c.career << " " << c.deck;
        // Only this case goes on to turn and scroll: right to deck 3, down to deck 0 of set 5,
        // then right again to a deck that skater 2 cannot buy.
        if (c.career && c.deck == 2) {
            barrel->handleDirection(0);
            frames(*barrel, 1);
            EXPECT_EQ(barrel->iconShown(), 0) << "not while turning";
            frames(*barrel, 30);
            barrel->handleDirection(3);
            frames(*barrel, 1);
            EXPECT_EQ(barrel->iconShown(), 0) << "not while scrolling";
            frames(*barrel, 40);
            EXPECT_EQ(barrel->iconShown(), 0) << "deck 0 of the next list, owned";
            turn(*barrel, 0);
            EXPECT_EQ(barrel->iconShown(), 1) << "another skater's unowned deck";
        }
        delete barrel;
    }
}

// ---- deck pictures as outside data -------------------------------------------------

TEST_F(ShopTest, AMissingWronglySizedOrMalformedPictureIsSkippedWithItsLine)
{
    ShopTable t;
    struct Case {
        const char* what;
        std::string bytes; // empty: no file
        const char* line;
    };
    // One picture is honest about a wrong width of 48. The other has the right width and pixels
    // for 64 rows, but its header claims a height of 4000.
    BmpLayout wide;
    wide.width = 48;
    wide.height = kH;
    wide.pixels.assign(48 * kH, 1);
    BmpLayout lying = wide;
    lying.width = kW;
    lying.pixels.assign(kW * kH, 1);
    lying.headerHeight = 4000;
    const Case cases[] = {
        {"missing", "", "file r7dCd01d.bmp not found"},
        {"wrong size", Bmp(wide), "deck picture r7dCd01d.bmp is 48 x 64, not 32 x 64"},
        {"malformed", Bmp(lying), "deck picture r7dCd01d.bmp does not fit"},
        {"not a picture", std::string(40, 'x'), "deck picture r7dCd01d.bmp is not an 8-bit picture"},
        // More than the game heap holds: no block, so nothing is read.
        {"too big", std::string(size_t(6) << 20, 'B'), "not enough memory for r7dCd01d.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes all pictures anew for each case, so the one damaged file is the only difference.
        // The missing case then has to delete it again.
        writeDecks(t);
        if (c.bytes.empty())
            std::remove((dir_.path() / "data" / "r7dCd01d.bmp").c_str());
        else
            writeData("r7dCd01d.bmp", c.bytes);
        StartTestLog();
        enter(3, true, 0);
        // All eight decks are owned, one bit each, so a placeholder on deck 0 can only come from
        // the refused picture and not from a locked deck.
        Career_GetProgress(3, 0)->BoardsOwned = 0xFF;
        auto* barrel = new DeckBarrel;
        frames(*barrel, 40);
        DeckImage* zero = barrel->mLists[0].decks[0];
        EXPECT_NE(TestLog().find(c.line), std::string::npos) << TestLog();
        EXPECT_TRUE(zero->mRefused);
        EXPECT_FALSE(zero->mShowsOwn) << "the placeholder stays";
        EXPECT_EQ(zero->mpData, nullptr);
        // The spooler has to go on after a refusal, or one bad file would keep back every picture
        // queued behind it.
        EXPECT_TRUE(barrel->mLists[0].decks[1]->mShowsOwn) << "the next deck is read and shown";
        delete barrel;
    }
}

// ---- golden frame ------------------------------------------------------------------

TEST_F(ShopTest, GoldenFrameOfTheDeckPage)
{
    ShopTable t;
    writeDecks(t);
    record(2)->Cash = 250;
    // The two lowest bits make decks 0 and 1 owned. With deck 1 in front, deck 0 stands to its
    // left and the unowned deck 2 to its right.
    record(2)->BoardsOwned = 0x3;
    enter(2, true, 1);
    EquipSelectScreen screen;
    // Forty full frames, enough for the pictures to be read and for the panels and the barrel to
    // come to rest before the pixels are compared.
    for (int i = 0; i < 40; i++) {
        Db_FlipClear();
        screen.update();
        screen.drawScreen();
        showFrame();
    }
    dump("shop_deck_page");
    // The surface has 16-bit pixels with five bits of red at the top, six of green in the middle
    // and five of blue.
    const auto red = [](uint16_t p) { return (p >> 11) & 31; };
    const auto green = [](uint16_t p) { return (p >> 5) & 63; };
    // The owned front deck's picture (green), its owned left neighbour's (red)
    // and the placeholder on the unowned deck to its right (grey).
    EXPECT_GT(green(shown(460, 240)), 30);
    EXPECT_LT(red(shown(460, 240)), 8);
    EXPECT_GT(red(shown(424, 240)), 15);
    EXPECT_LT(green(shown(424, 240)), 16);
    // Green has one bit more than red, so on a grey pixel green without its lowest bit is twice
    // red: red 10 goes with green 20 or 21. The next check rules out black, which would pass this
    // one too.
    EXPECT_EQ(red(shown(500, 240)) * 2, green(shown(500, 240)) & ~1);
    EXPECT_GT(green(shown(500, 240)), 10);
    // The background behind the panels.
    EXPECT_GT(green(shown(240, 40)), 30);
    // The hash covers what the single pixels above do not. On a mismatch the message prints the
    // new hash in hexadecimal, ready to compare with the expected one.
    EXPECT_EQ(frameHash(), 0x1b4f3f19u) << std::hex << frameHash();
}

} // namespace
