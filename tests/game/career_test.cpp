// The career: the save block's layout read back field by field, a new career,
// the settings, goals and money, gaps and trick gaps, stat points, levels and
// tricks, the world's entries the game installs for it, the checklist screen.
#include "game/career.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/redbook.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/player.h"
#include "pc/pad.h"
#include "render/font.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/careerblock.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/pngdump.h"
#include "support/trickfile.h"
#include "support/trigfile.h"
#include "support/twod_env.h"
#include "support/world_events.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"
#include "game/loadscreen.h"

using namespace fixture;

namespace {

// Level 0 as a plain career level with one goal of each kind.
SLevelGoal TestGoal(int type, int value, const char* counted, int cash, const char* name)
{
    // The last field, the goal's own checklist text, starts out null; SetUp fills it in for the
    // final goal alone.
    return {type, value, counted, cash, name, nullptr};
}

// The five gaps from 3000 to 3004 belong to the level under test, and 5000 stands for a gap from
// elsewhere. A gap's place among the level's gaps is its bit in the saved mask, so GOAL A and GOAL
// B are bits 1 and 2, and reordering the rows changes the expected masks. The row with -1 ends the
// table.
const SGapInfo kGaps[] = {
    {19, GAPKIND_PLAIN, 3000, 100, "[PLAIN]"},
    {19, GAPKIND_GOAL, 3001, 100, "[GOAL A]"},
    {19, GAPKIND_GOAL, 3002, 100, "[GOAL B]"},
    {19, GAPKIND_TRICK, 3003, 100, "[TRICK A]"},
    {19, GAPKIND_TRICK, 3004, 100, "[TRICK B]"},
    {19, GAPKIND_GOAL, 5000, 100, "[ELSEWHERE]"},
    {0, 0, -1, 0, nullptr},
};

class Career : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        Init_InstallServices();
        // The first three levels are copied from the game's table and level 0 is then rewritten,
        // so a test can change a level without touching the shared table.
        levels_[0] = LevelTable[0];
        levels_[1] = LevelTable[1];
        levels_[2] = LevelTable[2];
        SLevelInfo& l = levels_[0];
        l.Competition = 0;
        // The goals sit at indexes 0 to 9 and each carries a type as well, and the two differ:
        // index 2 is type 4, index 6 is type 8. Calls that award or ask by index and calls that do
        // so by type must not be mixed up. The prizes all differ where totals are summed, so a
        // wrong payment shows.
        l.Goals[0] = TestGoal(0, 1000, nullptr, 100, "Score 1000");
        l.Goals[1] = TestGoal(2, 0, nullptr, 200, "Skate Letters");
        l.Goals[2] = TestGoal(4, 0, "Goal Gaps", 300, "Goal Gaps");
        l.Goals[3] = TestGoal(5, 0, "Cans", 400, "Cans");
        l.Goals[4] = TestGoal(6, 3, "Cones", 500, "Cones");
        l.Goals[5] = TestGoal(7, 0, "kickflip", 600, "Trick Gaps");
        l.Goals[6] = TestGoal(8, 0, nullptr, 700, "Tape");
        l.Goals[7] = TestGoal(0, 2000, nullptr, 800, "Score 2000");
        l.Goals[8] = TestGoal(0, 3000, nullptr, 900, "Score 3000");
        l.Goals[9] = TestGoal(9, 0, nullptr, 5000, "All Goals");
        l.Goals[9].ChecklistText = "Everything";
        // The game reads this array in place, so a test that edits levels_ afterwards changes what
        // the career code sees at once.
        Level_SetTableForTest(levels_);
        pGapTable = kGaps;
        GGame = GAME_CAREER;
        GLevel = 0;
        // The trick file has to be there before a test calls Career_New, which hands out the
        // starting tricks from it.
        writeData("tricks.bin", StandardTrickFile().bytes());
    }
    void TearDown() override
    {
        // What the tests loaded, queued and installed is undone first; the base class tears down
        // its environment last.
        Trig_UnloadFile();
        Mess_DeleteAll();
        World_InstallServices({});
        TwoDTest::TearDown();
    }
    // The progress record of skater 0 for player 0, the one the goal and money tests are paid
    // into.
    static SCharacterProgress& me() { return *Career_GetProgress(0, 0); }
    // A trigger file with these power-up subtypes, loaded and parsed.
    void LoadPickups(std::initializer_list<int> subtypes)
    {
        // Nodes are numbered in the order they are added, so the first subtype in the list is node
        // 0, the second node 1, and so on; the money tests use these numbers. Parsing the nodes
        // also starts the level's counts, which is why an empty list is still worth loading.
        TrigFile f;
        for (int s : subtypes) {
            Bytes body;
            put16(body, uint16_t(s));
            put16(body, 0); // no links
            f.addRaw(NODE_POWERUPPOINT, body);
        }
        dir_.write("data/lev.trg", f.bytes());
        Trig_LoadFile("lev");
        Trig_ParseNodes();
    }
    // Reads the text at the head of the message list, or an empty string when there is none, so a
    // test can compare without checking for null.
    static std::string message() { return pMessageList != nullptr ? pMessageList->pText : ""; }

    SLevelInfo levels_[kNumLevels];
};

TEST_F(Career, TheBlockWrittenFieldByFieldReadsBackThroughTheRecords)
{
    // The builder writes bytes by field while the checks read through the records, so a moved or
    // resized field shows up on one side only. Many values set a top bit or a minus sign to catch
    // a field read with the wrong width or signedness.
    CareerBlock b;
    b.magic(kCareerMagic).goalTally(3, 7).medalTallies(3, 1, 2, 3).careerTotal(3, 123456).cash(3, -5);
    b.goals(3, 0x8123).scriptFlags(3, 0xA5).boards(3, 0x81).stat(3, 0, 10).stat(3, 9, -1);
    b.money(3, 0x8000000000000001ull).gapWord(3, 2, 0x80000000u).trickWord(3, 7, 0x80000000u);
    b.assigned(3, 42, 200).special(3, 4, 17, 29).customTail(1, 39, 0x5A);
    b.goals(14, 0x0200).cash(14, 77).stat(13, 4, 8);
    b.highScore(1, 7, "XYZ", 12, 5000).chosenBoard(1, 6).equipment(0, 1).saveCounter(-2);
    b.sfxLevel(9).musicLevel(3).controlOption(1, 0).vibration(0, 0).buttonMap(1, 3, 2);
    b.highScoreName("ABC").tipsShownOnce(1, 0x80000000u).tipsShownTwice(0, 1).contestsDone(14, 0x10);
    b.tipsOn(0).panelSetting(0).horse(7, "SKATERS").chosenSkater(1, 13);
    // The block is copied over the save as raw bytes, the way a loaded one would arrive, with no
    // conversion.
    std::memcpy(&CareerSave, b.bytes().data(), sizeof CareerSave);

    const SCharacterProgress& p = *Career_GetProgress(3, 0);
    EXPECT_EQ(CareerSave.Magic, 393881);
    EXPECT_EQ((std::vector<int>{p.GoalTally, p.BronzeTally, p.SilverTally, p.GoldTally}),
              (std::vector<int>{7, 1, 2, 3}));
    EXPECT_EQ(p.CareerTotal, 123456);
    EXPECT_EQ(p.Cash, -5);
    EXPECT_EQ(uint16_t(p.Goals[0]), 0x8123);
    EXPECT_EQ(p.ScriptFlags[0], 0xA5);
    EXPECT_EQ(p.BoardsOwned, 0x81u);
    EXPECT_EQ(p.Stats[0], 10);
    EXPECT_EQ(p.Stats[9], -1);
    // The 64-bit money mask is held as two 32-bit words, low word first: bit 0 lands in the first
    // and bit 63 in the second.
    EXPECT_EQ(p.MoneyTaken[0], 1u);
    EXPECT_EQ(p.MoneyTaken[1], 0x80000000u);
    EXPECT_EQ(p.GapsLanded[2], 0x80000000u);
    // Trick 255 is bit 31 of word 7, as 7 * 32 + 31 = 255; it is the highest trick the mask can
    // hold.
    EXPECT_TRUE(Career_HasTrick(&p, 255));
    EXPECT_EQ(p.AssignedTricks[42], 200);
    EXPECT_EQ(p.SpecialTricks[4], 17);
    EXPECT_EQ(p.SpecialKeys[4], 29);
    EXPECT_EQ(Career_GetCustomRecord(1)->Pad[1], 0x5A);
    EXPECT_EQ(Career_GetCustomRecord(0)->Pad[1], 0) << "the other custom slot's";
    EXPECT_EQ(Career_GetSkaterProgress(14)->Goals[0], 0x0200);
    // Id 13 stands for the custom skater, and the player number picks which of the two: player 1
    // gives the record stored at 14. The check below reads record 13, the other custom slot.
    EXPECT_EQ(Career_GetProgress(13, 1)->Cash, 77);
    EXPECT_EQ(Career_GetSkaterProgress(13)->Stats[4], 8);
    EXPECT_STREQ(CareerSave.HighScores[1][7].Name, "XYZ");
    EXPECT_EQ(Career_HighScoreSkater(1, 7), 12);
    EXPECT_EQ(CareerSave.HighScores[1][7].Score, 5000);
    EXPECT_EQ(Career_ChosenBoard(1), 6);
    EXPECT_EQ(CareerSave.Equipment[0], 1);
    EXPECT_EQ(CareerSave.SaveCounter, -2);
    EXPECT_EQ(CareerSave.SfxLevel, 9);
    EXPECT_EQ(CareerSave.MusicLevel, 3);
    EXPECT_EQ(CareerSave.ControlOption[1], 0);
    EXPECT_EQ(CareerSave.Vibration[0], 0);
    EXPECT_EQ(CareerSave.ButtonMap[1][3], 2);
    EXPECT_STREQ(CareerSave.HighScoreName, "ABC");
    EXPECT_EQ(uint32_t(CareerSave.TipsShownOnce[1]), 0x80000000u);
    EXPECT_EQ(CareerSave.TipsShownTwice[0], 1);
    EXPECT_EQ(CareerSave.ContestsDone[14], 0x10);
    EXPECT_EQ(CareerSave.TipsOn, 0);
    EXPECT_EQ(CareerSave.PanelSetting, 0);
    char word[16];
    EXPECT_EQ(Career_HorseWord(word, sizeof word), 7);
    EXPECT_STREQ(word, "SKATERS");
    EXPECT_EQ(Career_ChosenSkater(1), 13);
    // And back: the same bytes.
    EXPECT_EQ(std::memcmp(&CareerSave, b.bytes().data(), sizeof CareerSave), 0);
}

// Indexes and counts from a loaded block are checked where they are read.
TEST_F(Career, IndexesFromALoadedBlockAreRefusedWithALogLineAndTheDefaultUsed)
{
    // The values sit just outside their limits, at 14 skaters, 8 boards, 11 letters and level 13,
    // or just below 0, so a comparison that is off by one lets one of them through.
    CareerBlock b;
    b.chosenSkater(0, 14).chosenBoard(0, 8).highScore(0, 0, "AAA", -1, 1).highScore(0, 1, "AAA", 14, 1);
    b.horse(11, "HORSEHORSEHORSE").sfxLevel(13).musicLevel(-1).buttonMap(0, 2, 16);
    std::memcpy(&CareerSave, b.bytes().data(), sizeof CareerSave);
    EXPECT_EQ(Career_ChosenSkater(0), 0);
    EXPECT_EQ(Career_ChosenBoard(0), 0);
    EXPECT_EQ(Career_HighScoreSkater(0, 0), 0);
    EXPECT_EQ(Career_HighScoreSkater(0, 1), 0);
    char word[16];
    EXPECT_EQ(Career_HorseWord(word, sizeof word), 5);
    EXPECT_STREQ(word, "HORSE");
    // Unpacking replaces each bad value by its own default: effects level 12, music level 6, the
    // word HORSE, and for a button map entry its own index, here 2. One bad field does not reject
    // the rest.
    Career_Unpack();
    EXPECT_EQ(gCareer.Settings.SfxLevel, 12);
    EXPECT_EQ(gCareer.Settings.MusicLevel, 6);
    EXPECT_EQ(gCareer.Settings.ButtonMap[0][2], 2);
    EXPECT_EQ(gCareer.Settings.HorseLength, 5);
    EXPECT_STREQ(gCareer.Settings.HorseWord, "HORSE");
    for (const char* line : {"Chosen skater 14 out of range", "Bad board 8", "High score skater -1 out of range",
                             "High score skater 14 out of range", "HORSE word of 11 letters out of range",
                             "Effects volume level 13 out of range", "Music volume level -1 out of range",
                             "Button map entry 16 out of range"})
        EXPECT_NE(TestLog().find(line), std::string::npos) << line;
}

// A block's word may run on past byte 10 with no zero: the settings take the
// word alone, so packing and unpacking again changes nothing.
TEST_F(Career, AWordRunningPastByteTenUnpacksToItsLettersAloneAndSurvivesARoundTrip)
{
    CareerBlock b;
    // The sixteen letters fill the field with no terminator, so the length 4 is all that marks
    // where the word ends.
    b.horse(4, "SKATEBOARDINGXYZ");
    std::memcpy(&CareerSave, b.bytes().data(), sizeof CareerSave);
    Career_Unpack();
    EXPECT_STREQ(gCareer.Settings.HorseWord, "SKAT");
    for (int i = 4; i < kHorseWordBytes; i++)
        EXPECT_EQ(gCareer.Settings.HorseWord[i], 0) << i;
    // The whole settings structure is compared byte for byte. Letters left over past the fourth
    // would go into the block on packing and could come back different.
    const SCareerSettings unpacked = gCareer.Settings;
    Career_Pack();
    Career_Unpack();
    EXPECT_EQ(std::memcmp(&unpacked, &gCareer.Settings, sizeof unpacked), 0);
}

// A block from a card is usable with each checked field at its last good
// value, and refused one past it.
TEST_F(Career, ALoadedBlockIsUsableUpToEachLimitAndRefusedPastIt)
{
    // A case changes one field through a lambda without captures, which converts to the plain
    // function pointer. The limits are 12 for both volume levels, 3 to 10 letters, skater 13 and
    // button 3.
    struct Case {
        const char* what;
        void (*set)(SCareerSave&);
        bool usable;
    } const cases[] = {
        {"effects level 12", [](SCareerSave& b) { b.SfxLevel = 12; }, true},
        {"effects level 13", [](SCareerSave& b) { b.SfxLevel = 13; }, false},
        {"music level 12", [](SCareerSave& b) { b.MusicLevel = 12; }, true},
        {"music level 13", [](SCareerSave& b) { b.MusicLevel = 13; }, false},
        {"a HORSE word of 3", [](SCareerSave& b) { b.HorseLength = 3; }, true},
        {"a HORSE word of 2", [](SCareerSave& b) { b.HorseLength = 2; }, false},
        {"a HORSE word of 10", [](SCareerSave& b) { b.HorseLength = 10; }, true},
        {"a HORSE word of 11", [](SCareerSave& b) { b.HorseLength = 11; }, false},
        {"skater 13", [](SCareerSave& b) { b.ChosenSkater[1] = 13; }, true},
        {"skater 14", [](SCareerSave& b) { b.ChosenSkater[1] = 14; }, false},
        {"button 3", [](SCareerSave& b) { b.ButtonMap[1][3] = 3; }, true},
        {"button 4", [](SCareerSave& b) { b.ButtonMap[1][3] = 4; }, false},
    };
    for (const Case& c : cases) {
        // A new career before each case gives a block that is usable as it stands, so the changed
        // field alone decides the answer.
        Career_New();
        SCareerSave copy = CareerSave;
        c.set(copy);
        EXPECT_EQ(Career_BlockUsable(copy), c.usable) << c.what;
    }
}

TEST_F(Career, ANewCareerKeepsTheCustomSkatersAndTheSettings)
{
    Career_InitSettings();
    // The custom records are filled with a pattern that differs between the two, so a swap would
    // show as well as a clear.
    for (int s = 0; s < 2; s++)
        for (size_t i = 0; i < sizeof(SCustomProgress); i++)
            reinterpret_cast<uint8_t*>(&CareerSave.Customs[s])[i] = uint8_t(i * 7 + s);
    SCustomProgress customs[2];
    std::memcpy(customs, CareerSave.Customs, sizeof customs);
    // The cash of a built-in skater is set here to prove that the new career wipes it, unlike the
    // custom records.
    CareerSave.Pros[5].Cash = 999;
    gCareer.Settings.TipsOn = 0;
    std::strcpy(gCareer.Settings.HighScoreName, "ZZZ");
    // Twelve letters go in while the length stays at 5. Packing clears bytes 5 to 10, which held
    // MANSHI, and leaves byte 11, so the P is still there at the end.
    std::strcpy(gCareer.Settings.HorseWord, "HORSEMANSHIP");

    Career_New();
    EXPECT_EQ(std::memcmp(customs, CareerSave.Customs, sizeof customs), 0);
    EXPECT_EQ(CareerSave.Magic, 393881);
    // The thirteen built-in skaters, ids 0 to 12, start with their table's stats, the first board
    // alone, no cash and no career total.
    for (int id = 0; id < 13; id++) {
        SCOPED_TRACE(id);
        const SCharacterProgress& p = *Career_GetProgress(id, 0);
        EXPECT_EQ(std::memcmp(p.Stats, SkaterTable[id].InitialStats, 10), 0);
        EXPECT_EQ(p.BoardsOwned, 1u);
        EXPECT_EQ(p.Cash, 0);
        EXPECT_EQ(p.CareerTotal, 0);
    }
    // Skater 0's key table holds the file's five tricks: he owns them, the
    // four plain ones sit in their slots and the special on its key.
    const SCharacterProgress& zero = *Career_GetProgress(0, 0);
    // 0x1F is bits 0 to 4, the five tricks of the file. The special one is trick 4.
    EXPECT_EQ(zero.TricksOwned[0], 0x1Fu);
    int assigned = 0;
    // 255 marks an empty slot, so the loop counts the slots that hold a trick.
    for (uint8_t t : zero.AssignedTricks)
        assigned += t != 255 ? 1 : 0;
    EXPECT_GT(assigned, 0);
    EXPECT_EQ(zero.SpecialTricks[0], 4);
    EXPECT_EQ(Career_GetProgress(1, 0)->TricksOwned[0], 0u) << "no key table of his own";
    for (int t = 0; t < 2; t++)
        for (int e = 0; e < 8; e++) {
            const SHighScore& h = CareerSave.HighScores[t][e];
            // The default table falls by 5000 an entry, from 40000 to 5000 at the eighth, and
            // names built-in skaters only.
            EXPECT_EQ(h.Score, 40000 - 5000 * e);
            EXPECT_EQ(std::strlen(h.Name), 3u);
            EXPECT_GE(h.Skater, 0);
            EXPECT_LT(h.Skater, 13);
        }
    EXPECT_EQ((std::vector<int>{CareerSave.Equipment[0], CareerSave.Equipment[1]}), (std::vector<int>{1, 1}));
    // The settings shadow carried over; the word zero-filled from its count through byte 10.
    EXPECT_EQ(CareerSave.TipsOn, 0);
    EXPECT_STREQ(CareerSave.HighScoreName, "ZZZ");
    EXPECT_EQ(CareerSave.HorseLength, 5);
    EXPECT_STREQ(CareerSave.HorseWord, "HORSE");
    for (int i = 5; i <= 10; i++)
        EXPECT_EQ(CareerSave.HorseWord[i], 0) << i;
    EXPECT_EQ(CareerSave.HorseWord[11], 'P');
    // Volume levels 12 and 6.
    EXPECT_EQ(SfxVolume, 16380);
    EXPECT_EQ(MusicVolume, 126);
    EXPECT_EQ(CareerSave.ControlOption[0], 1);
    EXPECT_EQ(CareerSave.PanelSetting, 1);
    EXPECT_NE(TestLog().find("Copying Initial Stats"), std::string::npos);
}

TEST_F(Career, TheButtonMapPointsTheFunctionSlotsAtTheFaceButtons)
{
    Career_InitSettings();
    // The map is indexed by button and holds the slot it drives, while the pad holds the reverse:
    // a slot pointing at its button. Entry 0 is triangle and entry 3 is cross.
    gCareer.Settings.ButtonMap[1][0] = 3; // triangle drives slot 3
    gCareer.Settings.ButtonMap[1][3] = 0; // cross drives slot 0
    // Packing is what applies the map to the pads; changing the settings alone does not move the
    // pointers. Player 0 keeps the default, in which an entry holds its own index.
    Career_Pack();
    EXPECT_EQ(Pad[0].pFunction[0], &Pad[0].Triangle);
    EXPECT_EQ(Pad[0].pFunction[3], &Pad[0].Cross);
    EXPECT_EQ(Pad[1].pFunction[3], &Pad[1].Triangle);
    EXPECT_EQ(Pad[1].pFunction[0], &Pad[1].Cross);
}

TEST_F(Career, AGoalPaysItsCashAndTheLastGoalOrMoneyAwardsTheAllGoalsGoal)
{
    Career_New();
    // Subtypes 24, 25 and 26 are money and 33 is a goal pick-up, so three of the four nodes count
    // as money and they are nodes 0 to 2.
    LoadPickups({24, 25, 26, 33});
    EXPECT_EQ(gCareer.NumMoney, 3);
    Career_AwardGoal(0);
    EXPECT_EQ(me().Cash, 100);
    EXPECT_EQ(me().CareerTotal, 100);
    EXPECT_EQ(message(), "Score 1000");
    EXPECT_TRUE(Career_GoalGotThisRun(0));
    EXPECT_EQ(me().GoalTally, 1);

    struct Case {
        const char* what;
        // The final goal needs both the nine others and the level's money, and either can come
        // last. The two cases take the two orders, since the check has to run from both places.
        bool moneyFirst;
    };
    for (const Case c : {Case{"the ninth goal, money taken", true}, Case{"the last money, nine goals done", false}}) {
        SCOPED_TRACE(c.what);
        Career_New();
        // The nodes are parsed again so that the level's counts start afresh for the new career.
        Trig_ParseNodes();
        const auto takeMoney = [] {
            for (int node = 0; node < 3; node++) {
                EXPECT_FALSE(Career_IsMoneyCollected(node));
                Career_CollectMoney(node, 50);
                EXPECT_TRUE(Career_IsMoneyCollected(node));
            }
        };
        if (c.moneyFirst)
            takeMoney();
        for (int g = 0; g < 8; g++)
            Career_AwardGoal(g);
        // Eight goals are done at this point, so the last one must not be given yet in either
        // order.
        EXPECT_FALSE(Career_GoalDone(9));
        Career_AwardGoal(8);
        EXPECT_EQ(Career_GoalDone(9), c.moneyFirst);
        if (!c.moneyFirst)
            takeMoney();
        EXPECT_TRUE(Career_GoalDone(9));
        EXPECT_EQ(me().GoalTally, 10) << "every one of the ten goal bits counts";
        // The nine prizes come to 4500, the final goal adds 5000 and three pick-ups of 50 add 150,
        // 9650 together. The final prize must be paid once, not again by the other route.
        EXPECT_EQ(me().Cash, 100 + 200 + 300 + 400 + 500 + 600 + 700 + 800 + 900 + 5000 + 150);
        EXPECT_EQ(me().CareerTotal, me().Cash);
    }
}

TEST_F(Career, MoneyIndexesAreBoundedAndNonPickupsRefused)
{
    Career_New();
    TrigFile f;
    // 300 pick-ups go past two limits at once: the one byte that stores an index, which ends at
    // 255, and the 64 bits of the saved mask.
    for (int i = 0; i < 300; i++) {
        Bytes body;
        put16(body, 25);
        put16(body, 0);
        f.addRaw(NODE_POWERUPPOINT, body);
    }
    f.addRaw(NODE_WAYPOINT, Bytes(16, '\0'));
    dir_.write("data/lev.trg", f.bytes());
    Trig_LoadFile("lev");
    Trig_ParseNodes();
    EXPECT_EQ(gCareer.NumMoney, 300);
    STrigNodeSpan span;
    ASSERT_TRUE(Trig_GetNodeSpan(200, &span));
    // Parsing writes a pick-up's index into the byte after its subtype, inside the loaded node
    // data. The subtype fills a 16-bit word low byte first, so 25 stays at offset 2 and the index
    // goes to offset 3.
    EXPECT_EQ(span.start[3], 200);
    EXPECT_EQ(span.start[2], 25);
    ASSERT_TRUE(Trig_GetNodeSpan(299, &span));
    EXPECT_EQ(span.start[3], 0) << "no index beyond 255";
    EXPECT_NE(TestLog().find("Money pick-up 256 of node 256 has no index"), std::string::npos);
    // Index 63 is the mask's last; 64 and above are paid but not recorded.
    Career_CollectMoney(63, 20);
    EXPECT_TRUE(Career_IsMoneyCollected(63));
    Career_CollectMoney(64, 20);
    EXPECT_FALSE(Career_IsMoneyCollected(64));
    // Index 63 is bit 31 of the second word. Index 64 has no bit, and the cash still rises to 40
    // from the two payments of 20.
    EXPECT_EQ(me().MoneyTaken[1], 0x80000000u);
    EXPECT_EQ(me().Cash, 40);
    // The log is started again so that the lines found below come from these calls.
    StartTestLog();
    Career_CollectMoney(5000, 1000);
    EXPECT_NE(TestLog().find("Bad Node number 5000"), std::string::npos);
    EXPECT_EQ(me().Cash, 40);
    // Node 300 is the waypoint added after the pick-ups, so the number is valid but the kind is
    // wrong.
    Career_IsMoneyCollected(300);
    EXPECT_NE(TestLog().find("Attemting to award non-powerup as money"), std::string::npos);
}

TEST_F(Career, GoalGapsCountWithinOneRunAndStayRecordedPerSkater)
{
    Career_New();
    // With no pick-ups the load still starts the level, which counts the gaps by kind from the
    // table: five in this level, two of them for the goal and two for tricks.
    LoadPickups({});
    EXPECT_EQ(gCareer.NumGaps, 5);
    EXPECT_EQ(gCareer.NumGoalGaps, 2);
    EXPECT_EQ(gCareer.NumTrickGaps, 2);
    Career_GapAchieved(&kGaps[1]);
    EXPECT_EQ(message(), "1 of 2 Goal Gaps");
    EXPECT_TRUE(Career_SkaterHasGap(&kGaps[1]));
    // A new run clears the count for the goal but not the skater's record. The second gap
    // therefore reads 1 of 2 again, and the goal needs GOAL A landed once more although it is
    // already on record.
    Career_LevelStart(); // the next run
    Career_GapAchieved(&kGaps[2]);
    EXPECT_FALSE(Career_GoalOfTypeDone(4));
    EXPECT_EQ(message(), "1 of 2 Goal Gaps");
    Career_GapAchieved(&kGaps[1]);
    EXPECT_TRUE(Career_GoalOfTypeDone(4));
    // Bits 1 and 2 give 0x6. Landing GOAL A twice set the same bit twice.
    EXPECT_EQ(me().GapsLanded[0], 0x6u);
    EXPECT_TRUE(Career_AnySkaterHasGap(&kGaps[2]));
    EXPECT_FALSE(Career_AnySkaterHasGap(&kGaps[0]));
    // Another level's gap is not recorded.
    StartTestLog();
    Career_GapAchieved(&kGaps[5]);
    EXPECT_NE(TestLog().find("Gap [ELSEWHERE] not in this level"), std::string::npos);
    EXPECT_EQ(me().GapsLanded[0], 0x6u);
}

TEST_F(Career, OverNinetySixGapsLogsTheCount)
{
    std::vector<SGapInfo> gaps;
    // A hundred gaps overrun the three 32-bit words of the mask, which hold 96.
    for (int i = 0; i < 100; i++)
        gaps.push_back({19, GAPKIND_PLAIN, int16_t(3000 + i), 10, "[MANY]"});
    gaps.push_back({0, 0, -1, 0, nullptr});
    pGapTable = gaps.data();
    Career_New();
    Career_LevelStart();
    EXPECT_NE(TestLog().find(" over 96 gaps (100)"), std::string::npos);
    // Gap 99 has no bit and is not recorded. Gap 95 is bit 31 of word 2, the last bit there is,
    // and an unchecked index would write past the array for the other.
    Career_GapAchieved(&gaps[99]);
    Career_GapAchieved(&gaps[95]);
    EXPECT_EQ(me().GapsLanded[2], 0x80000000u) << "the 96th is the last recorded";
    EXPECT_FALSE(Career_SkaterHasGap(&gaps[99]));
    // The table belongs to a local vector that is gone before TearDown runs, so the pointer is put
    // back here.
    pGapTable = kGaps;
}

// A trick gap is remembered on the first skater; its combo landing with the
// goal's trick counts it (through the world's event), a bail loses it.
TEST_F(Career, ATrickGapCountsWhenItsComboLandsWithTheGoalsTrick)
{
    Career_New();
    LoadPickups({});
    // The test owns this skater and lends it to the global, which is cleared again before the
    // delete at the end.
    auto* skater = new CPelko;
    GSkater[0] = skater;
    struct Step {
        const char* what;
        const SGapInfo* gap;
        const char* trick;
        bool bail;
        int counted;
    };
    // The steps build on each other within one run. A trick counts if its name contains the goal's
    // text in either case, so "Big KICKFLIP" matches "kickflip". The repeated gap leaves the count
    // at 1, as a gap has one bit in the run's mask.
    const Step steps[] = {
        {"another trick", &kGaps[3], "HEELFLIP", false, 0},        {"bailed", &kGaps[3], "KICKFLIP", true, 0},
        {"the goal's trick", &kGaps[3], "Big KICKFLIP", false, 1}, {"again", &kGaps[3], "KICKFLIP", false, 1},
        {"the second", &kGaps[4], "KICKFLIP", false, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Old events are dropped so that the read below sees those of this combo alone.
        Events_Clear();
        skater->StartCombo();
        EXPECT_EQ(skater->mPendingTrickGap, -1) << "every combo starts without one";
        skater->ScoreTrick(s.trick, 100, 0, -1);
        // The gap comes while the combo is open and is held as pending; it is settled when the
        // combo ends. Landing posts an event, and the career counts the gap only when
        // Main_ReadWorldEvents takes that event up.
        Career_GapAchieved(s.gap);
        if (s.bail)
            skater->DropCombo();
        else
            skater->LandCombo();
        Main_ReadWorldEvents();
        if (!s.bail) {
            EXPECT_EQ(skater->mPendingTrickGap, -1);
        }
        EXPECT_EQ(std::popcount(gCareer.RunTrickGaps), s.counted);
    }
    EXPECT_TRUE(Career_GoalOfTypeDone(7));
    EXPECT_EQ(skater->mCareerGoals, 1);
    StartTestLog();
    // Calling the award directly for a gap already counted takes the paths that the combo route
    // does not reach, and both log lines name the gap.
    Career_TrickGapAchieved(&kGaps[3]);
    EXPECT_NE(TestLog().find("Gap 3003 [TRICK A] awarded twice"), std::string::npos);
    EXPECT_NE(TestLog().find("Unhandled Problem with trick gap goal 3003 [TRICK A]"), std::string::npos);
    GSkater[0] = nullptr;
    delete skater;
}

TEST_F(Career, GoalPickupsCountTowardsTheirGoal)
{
    Career_New();
    // Subtype 33 counts towards the pick-up goal and 24 does not, so the goal needs two.
    LoadPickups({33, 33, 24});
    EXPECT_EQ(gCareer.NumGoalPickups, 2);
    EXPECT_NE(TestLog().find("LevelPickups = 2"), std::string::npos);
    Career_CountGoalPickup();
    EXPECT_EQ(message(), "1 of 2 Cans");
    EXPECT_FALSE(Career_GoalOfTypeDone(5));
    Career_CountGoalPickup();
    EXPECT_TRUE(Career_GoalOfTypeDone(5));
    StartTestLog();
    // The level has no goal of type 3, so the request is logged.
    Career_AwardGoalOfType(3);
    EXPECT_NE(TestLog().find("Giving illegal goal type 3"), std::string::npos);
}

TEST_F(Career, StatPointsAreBoughtAndSoldAtTheirPrice)
{
    Career_New();
    SCharacterProgress& p = me();
    // Ten stats at 5 give the level from which the first price is 50. The price then goes up by 50
    // with a bought point and takes no account of which stat it went into.
    std::memset(p.Stats, 5, sizeof p.Stats);
    p.Cash = 300;
    EXPECT_EQ(Career_GetStatPointCost(), 50);
    EXPECT_TRUE(Career_BuyStatPoint(0, Career_GetStatPointCost()));
    EXPECT_EQ(Career_GetStatPointCost(), 100);
    EXPECT_TRUE(Career_BuyStatPoint(0, Career_GetStatPointCost()));
    EXPECT_EQ(Career_GetStatPointCost(), 150);
    EXPECT_EQ(p.Cash, 150);
    // Selling pays back the price of the last point bought: 300 - 50 - 100 leaves 150, and the 100
    // returned makes 250. Paying back the present price of 150 would create money.
    EXPECT_TRUE(Career_SellStatPoint(0));
    EXPECT_EQ(p.Cash, 250) << "the price that point cost";
    EXPECT_TRUE(Career_BuyStatPoint(1, Career_GetStatPointCost()));
    EXPECT_TRUE(Career_SellStatPoint(1));
    EXPECT_EQ(p.Cash, 250) << "buying then selling restores the cash";
    // Nothing changes: at 10, without the cash, selling at 0, a bad stat.
    p.Stats[2] = 10;
    p.Stats[3] = 0;
    // The price of 0 makes sure that the limit of 10 refuses the purchase and not a lack of cash.
    // The next line asks for 251 with 250 in hand, one too many.
    EXPECT_FALSE(Career_BuyStatPoint(2, 0));
    EXPECT_FALSE(Career_BuyStatPoint(4, 251));
    EXPECT_FALSE(Career_SellStatPoint(3));
    // Stats are numbered 0 to 9, so 10 is the first index out of range.
    EXPECT_FALSE(Career_BuyStatPoint(10, 0));
    EXPECT_EQ(p.Cash, 250);
    EXPECT_EQ((std::vector<int>{p.Stats[2], p.Stats[3], p.Stats[4]}), (std::vector<int>{10, 0, 5}));
    EXPECT_NE(TestLog().find("Stat index out of range"), std::string::npos);
}

TEST_F(Career, LevelsOpenByMoneyOrByMedals)
{
    Career_New();
    EXPECT_TRUE(Career_IsLevelOpen(0)) << "no requirement";
    // Changing the level after the career has begun works because the requirement is read from the
    // table at each question.
    levels_[0].CareerTotalRequired = 1000;
    EXPECT_FALSE(Career_IsLevelOpen(0));
    EXPECT_EQ(Career_GetLevelRequirement(0), 1000);
    // Reaching the requirement exactly is enough, and an open level reports 0 as its requirement.
    me().CareerTotal = 1000;
    EXPECT_TRUE(Career_IsLevelOpen(0));
    EXPECT_EQ(Career_GetLevelRequirement(0), 0);
    // A medals requirement ignores the career total.
    levels_[0].MedalsRequired = 1;
    levels_[0].Competition = 1;
    EXPECT_FALSE(Career_IsLevelOpen(0));
    // -1 marks a requirement in medals, since a sum of money would mean nothing there. The career
    // total of 1000 from above no longer opens the level.
    EXPECT_EQ(Career_GetLevelRequirement(0), -1);
    Career_AwardMedal(0, 6);
    EXPECT_EQ(me().SilverTally, 1);
    EXPECT_EQ(Career_CountMedalLevels(), 1);
    EXPECT_TRUE(Career_IsLevelOpen(0));
    EXPECT_EQ(Career_GetHighestOpenLevel(), 0);
    StartTestLog();
    Career_AwardMedal(1, 5);
    EXPECT_NE(TestLog().find("Invalid Level Number"), std::string::npos);
}

TEST_F(Career, SpecialTricksMoveTheirKeyAndFailWhenAllSlotsAreFull)
{
    SCharacterProgress& p = me();
    // 255 marks a slot as empty in both lists. A trick and its key share the same index in them.
    std::memset(p.SpecialTricks, 255, 5);
    std::memset(p.SpecialKeys, 255, 5);
    EXPECT_TRUE(Career_SetSpecialTrick(&p, 3, 10));
    EXPECT_TRUE(Career_SetSpecialTrick(&p, 3, 11)) << "the key moves to the new trick";
    EXPECT_EQ(p.SpecialTricks[0], 11);
    EXPECT_EQ(p.SpecialKeys[0], 3);
    EXPECT_EQ(p.SpecialTricks[1], 255);
    // Keys 4 to 7 take slots 1 to 4 behind key 3, which puts key 5 in slot 2.
    for (int k = 4; k < 8; k++)
        EXPECT_TRUE(Career_SetSpecialTrick(&p, k, 20 + k));
    EXPECT_FALSE(Career_SetSpecialTrick(&p, 9, 40)) << "five full slots";
    // Assigning 255 takes the trick off key 5 and frees its slot, and the next new key takes that
    // slot.
    EXPECT_TRUE(Career_SetSpecialTrick(&p, 5, 255));
    EXPECT_EQ(p.SpecialTricks[2], 255);
    EXPECT_TRUE(Career_SetSpecialTrick(&p, 9, 40));
    EXPECT_EQ(p.SpecialKeys[2], 9);
    EXPECT_FALSE(Career_SetSpecialTrick(&p, 30, 41)) << "no such key";
    // Both numbers are one past the end: tricks go up to 255 and assignable slots up to 42. The
    // calls leave a log line instead of writing outside the record.
    Career_GiveTrick(&p, 256);
    Career_SetAssignedTrick(&p, 43, 1);
    EXPECT_NE(TestLog().find("Bad trick index"), std::string::npos);
    EXPECT_NE(TestLog().find("Assignable trick out of range"), std::string::npos);
    Career_GiveTrick(&p, 33);
    EXPECT_TRUE(Career_HasTrick(&p, 33));
    // Trick 33 is bit 1 of word 1, as 33 = 32 + 1, hence the value 2.
    EXPECT_EQ(p.TricksOwned[1], 2u);
}

// The world asks the career through the entries the game installs.
TEST_F(Career, TheWorldsEntriesAnswerFromTheBlock)
{
    Career_New();
    const SWorldServices& w = WorldServices();
    // A script's SetCareerFlag (203) sets player 1's flag byte; IfCareerGoal
    // (205) sees a done goal.
    Career_AwardGoal(2);
    TrigFile f;
    // The script sets flag 3, then flag 5 if goal 2 is done and flag 6 if goal 1 is done; 149
    // closes a block. Goal 2 was just awarded and goal 1 was not, so flags 3 and 5 end up set,
    // 0x28, and a missing 6 shows that the false block was skipped.
    const int point = f.addCommandPoint(1, Script{203, 3, 205, 2, 203, 5, 149, 205, 1, 203, 6, 149});
    dir_.write("data/flags.trg", f.bytes());
    Trig_LoadFile("flags");
    Trig_ParseNodes(); // makes the command point the if blocks need
    Trig_ExecuteCommandList(Trig_GetCommandList(point), uint16_t(point), 0);
    EXPECT_EQ(me().ScriptFlags[0], 1u << 3 | 1u << 5);
    EXPECT_EQ(*w.firstPlayerLevelFlags(), me().ScriptFlags[0]);
    EXPECT_EQ(w.firstPlayerLevelGoals(), 1 << 2);
    // This entry asks by type, and goal 2 of the fixture is of type 4.
    EXPECT_TRUE(w.goalOfTypeDone(4));
    EXPECT_FALSE(w.goalOfTypeDone(5));
    struct Case {
        const char* what;
        int32_t value;
        bool on;
    };
    for (const Case c : {Case{"off", 0, false}, Case{"on", 1, true}}) {
        SCOPED_TRACE(c.what);
        // The fields are changed in the block directly, and the entries must follow without an
        // unpack or a restart. Player 0's option is left alone and checked after the loop.
        CareerSave.ControlOption[1] = c.value;
        CareerSave.Vibration[1] = c.value;
        CareerSave.PanelSetting = c.value;
        EXPECT_EQ(w.autokickOn(1), c.on);
        EXPECT_EQ(w.vibrationOn(1), c.on);
        EXPECT_EQ(w.comboDisplayOn(), c.on);
    }
    EXPECT_TRUE(w.autokickOn(0));
    // The trick writers reach the record.
    w.giveTrick(2, 0, 9);
    EXPECT_TRUE(Career_HasTrick(Career_GetProgress(2, 0), 9));
    // Skater 13 with player 1 is the second custom skater, so the trick must land in that player's
    // record.
    w.setAssignedTrick(13, 1, 5, 7);
    EXPECT_EQ(Career_GetProgress(13, 1)->AssignedTricks[5], 7);
    // Parsing the trigger file counts through careerLevelStart.
    Trig_UnloadFile();
    // Two of the nodes are money, one is a goal pick-up, and subtype 1 counts as neither. Money is
    // asked for by node number, so nodes 0 and 1 are the two cash ones.
    LoadPickups({24, 26, 33, 1});
    EXPECT_EQ(gCareer.NumMoney, 2);
    EXPECT_EQ(gCareer.NumGoalPickups, 1);
    EXPECT_EQ(gCareer.NumGaps, 5);
    // The pick-ups' entries: a cash pick-up's node paid and remembered, a goal
    // pick-up counted, a goal of a type awarded, the level's goal pick-up model.
    const int32_t cash = me().Cash;
    EXPECT_FALSE(w.isMoneyCollected(1));
    w.collectMoney(1, 100);
    EXPECT_TRUE(w.isMoneyCollected(1));
    EXPECT_FALSE(w.isMoneyCollected(0));
    EXPECT_EQ(me().Cash, cash + 100);
    EXPECT_FALSE(Career_GoalDone(6));
    w.awardGoalOfType(8);
    EXPECT_TRUE(Career_GoalDone(6));
    // The goal of type 5 keeps the pick-up's model in its value. A number that uses all four bytes
    // shows that none of them is cut off on the way.
    levels_[0].Goals[3].Value = 0x12345678;
    EXPECT_EQ(w.goalPickupModel(), 0x12345678u);
}

// The checklist: title, ticks of the goals done, texts and prizes, the prompt
// on the second pass, over the background picture.
TEST_F(Career, GoldenFrameOfTheChecklist)
{
    FontManager::Init();
    // A plain generated font and two-colour pictures stand in for the game's art, so the pixel
    // checks can tell the layers apart by colour and the hash depends on nothing outside the test.
    FntLayout font = SimpleFont(75, 8, 6);
    font.palette = {0, 0x7FFF};
    writeData("r7goal.fnt", Fnt(font));
    writeData("r7bgd6.bmp", TwoColourPicture(64, 32, 0x00000040, 0x00400000));
    writeData("r7_scrib.bmp", TwoColourPicture(16, 16, 0x0000FF00, 0x0000FF00));
    writeData("r7pressx.bmp", TwoColourPicture(64, 16, 0x000000FF, 0x00FFFFFF));
    Career_New();
    Career_AwardGoal(0);
    Career_AwardGoal(3);
    // The two awards queued messages, which are removed so that they cannot appear in the picture.
    Mess_DeleteAll();
    Career_ChecklistScreen();
    // The frame is written out as a picture only when this environment variable names a folder,
    // which helps when the hash below no longer matches.
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/career_checklist.png");
    // Ticks (green) by goals 0 and 3 only, at x 105 (screen x 131), y 50 + 16 n (doubled).
    const auto green = [](int x, int y) {
        const uint16_t c = shown(x, y);
        // A pixel has 5 bits of red, 6 of green and 5 of blue. Strong green with little red picks
        // out the ticks and rejects the white of the text.
        return (c >> 5 & 0x3F) > 40 && (c >> 11) < 8;
    };
    EXPECT_TRUE(green(135, 2 * 50 + 4));
    // Row 3 is at 50 + 3 * 16 = 98, doubled to 196 on the 480-line screen; the extra 4 lands
    // inside the tick. Goal 1, one row below the first, must have none.
    EXPECT_TRUE(green(135, 2 * (50 + 48) + 4));
    EXPECT_FALSE(green(135, 2 * (50 + 16) + 4));
    // The title's row (y 40) has glyph pixels either side of the centre line.
    int left = 0, right = 0;
    // Counting lit pixels on both sides of x 320 shows that the title is centred around the middle
    // without fixing the shape of its letters.
    for (int x = 160; x < 480; x++)
        for (int y = 76; y < 100; y++)
            (x < 320 ? left : right) += shown(x, y) != 0 ? 1 : 0;
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);
    // The prompt centred under the list on the second pass (blue then white).
    EXPECT_NE(shown(300, 440), 0);
    EXPECT_NE(shown(340, 440), 0);
    EXPECT_EQ(shown(250, 440), 0);
    // The hash covers the whole frame, so it also catches changes the single pixels above miss.
    // Those come first because they say what moved, while a new hash says only that something did.
    EXPECT_EQ(frameHash(), 0xe1a100e5u) << std::hex << frameHash();
    LoadScreen_Free();
}

} // namespace
