// Contests: the judging against an independent working of the rules
// (competition_judging.py beside this file), totals, grades, prize money and
// medals, the heat screens' flow, the track list and the kept level data.
#include "game/competition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/sfx.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/front.h"
#include "game/init.h"
#include "game/frontmenu.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/replay.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "runtime/globals.h"
#include "support/logfile.h"
#include "support/twod_env.h"
#include "world/objects/powerup.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"

namespace {

// Keeps the ids in the order they were played, so a test can count one id or look at the last one.
// Volumes are dropped because no test here checks them.
struct Sounds : SFXSink {
    int PlayX(int id, short, int) override
    {
        played.push_back(id);
        return -1;
    }
    int count(int id) const { return int(std::count(played.begin(), played.end(), id)); }
    std::vector<int> played;
};

// Starts each test from a career game on level 0 with one skater and a freshly reset contest. The
// fixture owns the skater and the level copies; the globals only point at them.
class Contest : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        SFX_SetSinkForTest(&sounds_);
        // These are copies, so a test can change a level's thresholds without touching the shared
        // LevelTable. The other entries stay zeroed.
        levels_[0] = LevelTable[0];
        levels_[1] = LevelTable[1];
        levels_[2] = LevelTable[2];
        gLevelTable.pLevels = levels_;
        GGame = GAME_CAREER;
        GLevel = 0;
        skater_ = new CPelko;
        GSkater[0] = skater_;
        // The count seeds the contest, so it has to be set before Reset. The judging rows below
        // were worked out for a reset at 100 and would not match at another count.
        Vblanks.store(100);
        Competition::Reset();
    }
    void TearDown() override
    {
        // The medals are freed while the skater and the base fixture's environment still exist.
        // The global is cleared before the delete, so it does not point at a freed skater.
        Competition::FreeMedals();
        GSkater[0] = nullptr;
        delete skater_;
        SFX_SetSinkForTest(nullptr);
        TwoDTest::TearDown();
    }
    // Judges a heat of that score and dropped combos with the judging seed.
    void Judge(uint32_t score, int drops, int seed)
    {
        // JudgeHeat takes no arguments, so the score and the drops are planted in the skater's
        // panel for it to find.
        skater_->mPanel.mScore = score;
        skater_->mPanel.mNumBails = uint16_t(drops);
        // Position and counter are pinned together, so two calls with the same seed make the same
        // draws. The dropped-combo test depends on that.
        skater_->mPos.vx = 0;
        Vblanks.store(uint32_t(seed));
        gCompetition.JudgingFrames = 0;
        Competition::JudgeHeat();
    }
    std::vector<int> JudgeScores() const
    {
        // Returns a copy, so a test can keep one judging's marks while a later Judge call
        // overwrites the contest's own array.
        return {std::begin(gCompetition.JudgeScores), std::end(gCompetition.JudgeScores)};
    }

    SLevelInfo levels_[kNumLevels] = {};
    CPelko* skater_ = nullptr;
    Sounds sounds_;
};

// Rows printed by competition_judging.py: the contest reset with seed 100,
// one human on level 0 (thresholds 50000, 35000, 20000).
struct JudgingCase {
    // The judges' marks are in judge order. The heat score leaves out one lowest and one highest
    // mark and averages the other three, rounded down: for 798, 809, 832, 833, 826 it is (809 +
    // 832 + 826) / 3 = 822.
    const char* name;
    uint32_t score;
    int drops;
    int seed;
    std::vector<int> judges;
    int heat;
};
// The rows sit on and between the thresholds, where the working changes. From 20000 to 35000 the
// first judge rises by 50, from 789 to 839, and 30000, two thirds of the way, gives 33 of them:
// 822. Forty drops take exactly 300 from each judge of that row, 822 to 522. Marks stay within 0
// to 999.
const JudgingCase kJudging[] = {
    {"a run score of 0", 0u, 0, 200, {0, 0, 0, 0, 0}, 0},
    {"below the lowest threshold", 10000u, 0, 200, {529, 535, 556, 554, 555}, 548},
    {"exactly the lowest threshold", 20000u, 0, 200, {789, 795, 816, 814, 815}, 808},
    {"between the thresholds", 30000u, 0, 200, {822, 828, 849, 847, 848}, 841},
    {"one dropped combo", 30000u, 1, 200, {798, 809, 832, 833, 826}, 822},
    {"three dropped combos", 30000u, 3, 200, {750, 771, 798, 805, 782}, 783},
    {"forty dropped combos: at most 300", 30000u, 40, 200, {522, 528, 549, 547, 548}, 541},
    {"exactly the middle threshold", 35000u, 0, 200, {839, 845, 866, 864, 865}, 858},
    {"exactly the top threshold", 50000u, 0, 200, {889, 895, 916, 914, 915}, 908},
    {"twice the top threshold", 100000u, 0, 200, {944, 950, 971, 969, 970}, 963},
    {"above twice the top threshold", 200000u, 0, 200, {960, 966, 987, 985, 986}, 979},
    {"a huge score", 4000000000u, 0, 200, {999, 999, 999, 999, 999}, 999},
    {"every judge cut to 0", 1u, 40, 200, {0, 0, 0, 0, 0}, 0},
};

TEST_F(Contest, JudgingMatchesTheIndependentWorking)
{
    // The rows share one contest. Judging does not move on to the next heat, so each row's result
    // replaces the last one in Heat[0].
    for (const JudgingCase& c : kJudging) {
        SCOPED_TRACE(c.name);
        Judge(c.score, c.drops, c.seed);
        EXPECT_EQ(JudgeScores(), c.judges);
        EXPECT_EQ(gCompetition.Competitors[0].Heat[0], c.heat);
    }
}

// Five equal judges: the first is the lowest and the next the highest.
TEST_F(Contest, AmongEqualJudgesTheFirstIsLowestAndTheNextHighest)
{
    // These two scores push the marks to the ends of the range, 0 and 999, where all five come out
    // equal. Low and high must still be two different judges, because the heat score leaves out
    // one of each.
    for (uint32_t score : {0u, 4000000000u}) {
        SCOPED_TRACE(score);
        Judge(score, 0, 200);
        // Checks that the tie is really there; without it the two expectations below would prove
        // nothing.
        ASSERT_EQ(std::count(std::begin(gCompetition.JudgeScores), std::end(gCompetition.JudgeScores),
                             gCompetition.JudgeScores[0]),
                  NUM_JUDGES);
        EXPECT_EQ(gCompetition.LowJudge, 0);
        EXPECT_EQ(gCompetition.HighJudge, 1);
    }
}

TEST_F(Contest, DroppedCombosCostEveryJudgeTenToTwentyFourEachAtMostThreeHundred)
{
    // The same draws with and without drops: the difference per judge is the
    // deduction, and the judge's small random cut is the same in both.
    Judge(30000, 0, 300);
    // A score of 30000 gives marks in the eight hundreds in the table above, so even the full 300
    // can be taken without reaching 0 and hiding part of the cost.
    const std::vector<int> clean = JudgeScores();
    for (int drops : {1, 2, 3, 40}) {
        SCOPED_TRACE(drops);
        Judge(30000, drops, 300);
        const std::vector<int> dropped = JudgeScores();
        for (int j = 0; j < NUM_JUDGES; j++) {
            const int cost = clean[j] - dropped[j];
            // Three drops must cost between 30 and 72. For 40 drops both bounds meet at 300, so
            // the cost has to be exactly that.
            EXPECT_GE(cost, std::min(10 * drops, 300)) << j;
            EXPECT_LE(cost, std::min(24 * drops, 300)) << j;
        }
    }
}

TEST_F(Contest, ThresholdsOfZeroTakeTheWholeBandInsteadOfDividingByZero)
{
    // Only the fixture's copy of level 0 changes, so the other tests keep their thresholds.
    levels_[0].Thresholds[0] = levels_[0].Thresholds[1] = levels_[0].Thresholds[2] = 0;
    Judge(30000, 0, 200);
    // competition_judging.py with thresholds (0, 0, 0).
    EXPECT_EQ(JudgeScores(), (std::vector<int>{969, 975, 996, 994, 995}));
    // Without 969 and 996 the rest average (975 + 994 + 995) / 3 = 988. Each mark is 147 above the
    // 30000 row of the table, as the draws are the same and only the band differs.
    EXPECT_EQ(gCompetition.Competitors[0].Heat[0], 988);
}

TEST_F(Contest, TotalsLeaveOutTheFirstLowestHeat)
{
    // The total is the sum of the two heats that are kept. In {900, 500, 500} heats 1 and 2 tie
    // for lowest, so heat 1 is left out and 900 + 500 = 1400 remains.
    struct Case {
        uint16_t heats[3];
        int total, dropped;
    } const cases[] = {
        {{500, 500, 900}, 1400, 0},
        {{900, 500, 500}, 1400, 1},
        {{700, 0, 0}, 700, 1}, // during the first heat: the first heat
        {{600, 600, 600}, 1200, 0},
    };
    for (const Case& c : cases) {
        std::copy(std::begin(c.heats), std::end(c.heats), gCompetition.Competitors[2].Heat);
        EXPECT_EQ(Competition::Total(2), c.total);
        EXPECT_EQ(Competition::DroppedHeat(2), c.dropped);
    }
}

// Equal totals keep their order: in the standings as the rows are uncovered,
// and in the results, where they stay in slot order.
TEST_F(Contest, EqualTotalsKeepTheirOrderInTheStandingsAndTheResults)
{
    // With the other two heats at 0, one zero is left out and the other adds nothing, so a
    // competitor's total equals this number.
    const uint16_t totals[kNumCompetitors] = {500, 800, 800, 500, 900, 800, 100, 500};
    for (int i = 0; i < kNumCompetitors; i++) {
        gCompetition.Competitors[i].Heat[0] = totals[i];
        gCompetition.Competitors[i].Heat[1] = gCompetition.Competitors[i].Heat[2] = 0;
    }
    // Past the first frame: the computers' heats are left as set.
    Competition::SetStandingsFrame(1000);
    Competition::UpdateStandings();
    // Slot 4 leads with 900, then the 800s in slot order 1, 2, 5, the 500s as 0, 3, 7, and slot 6
    // with 100 comes last.
    const std::vector<int> expected = {4, 1, 2, 5, 0, 3, 7, 6};
    EXPECT_EQ(std::vector<int>(std::begin(gCompetition.Order), std::end(gCompetition.Order)), expected);
    // Marks the contest as finished, with all heats behind it, before the results are drawn.
    gCompetition.CurrentHeat = kNumHeats;
    Competition::DrawResults();
    // After DrawResults the Grade fields hold the result order, not grades: entry 0 is the slot of
    // the winner, entry 1 that of the runner-up.
    std::vector<int> grades;
    for (const auto& c : gCompetition.Competitors)
        grades.push_back(c.Grade);
    EXPECT_EQ(grades, expected) << "the result order, best first";
}

TEST_F(Contest, OneHumanLeavesSevenComputersWithGradesZeroToSixOnceEach)
{
    // The seed goes into the counter before Reset, which hands out the grades. Several seeds show
    // that the set of grades does not depend on the draw.
    for (uint32_t seed : {1u, 100u, 12345u}) {
        Vblanks.store(seed);
        Competition::Reset();
        std::vector<int> grades;
        for (int i = 1; i < kNumCompetitors; i++) {
            EXPECT_EQ(gCompetition.Competitors[i].Human, 0);
            EXPECT_EQ(gCompetition.Competitors[i].Slot, -1);
            grades.push_back(gCompetition.Competitors[i].Grade);
        }
        // The grades may come in any order, so they are sorted first. A match with 0 to 6 then
        // rules out both a repeated grade and a missing one.
        std::sort(grades.begin(), grades.end());
        EXPECT_EQ(grades, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(gCompetition.Competitors[0].Human, 1);
    }
}

TEST_F(Contest, HumansTakeTheirSlotsAndComputersTheFreeSkaters)
{
    // These and the chosen skater ids must be in place before Reset, which builds the eight
    // competitors from them.
    gCompetition.StandAlone = 1;
    gCompetition.ContestHumans = 4;
    const int ids[4] = {0, 2, 4, 6};
    std::copy(std::begin(ids), std::end(ids), ContestSkaters);
    Competition::Reset();
    // Human n sits at competitor 2n. The computers between them take the ids no human chose, 1, 3,
    // 5 and 7, in rising order, and have -1 as their slot.
    const int slots[8] = {0, -1, 1, -1, 2, -1, 3, -1};
    const int characters[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < kNumCompetitors; i++) {
        EXPECT_EQ(gCompetition.Competitors[i].Slot, slots[i]) << i;
        EXPECT_EQ(gCompetition.Competitors[i].Character, characters[i]) << i;
        // Four humans share two pads by turns: slots 0 and 2 use pad 0, slots 1 and 3 use pad 1. A
        // computer has 255 for no pad.
        EXPECT_EQ(gCompetition.Competitors[i].Controller, slots[i] < 0 ? 255 : slots[i] % 2) << i;
    }
    // NextCompetitor walks the humans, then starts the heat's next round.
    EXPECT_TRUE(Competition::NextCompetitor());
    EXPECT_EQ(gCompetition.Current, 2);
    EXPECT_EQ(gCompetition.CompetitorChanged, 1);
    // These two calls pass on to the humans at 4 and 6. None is left after that, so the next call
    // answers false and goes back to the first.
    EXPECT_TRUE(Competition::NextCompetitor());
    EXPECT_TRUE(Competition::NextCompetitor());
    EXPECT_FALSE(Competition::NextCompetitor());
    EXPECT_EQ(gCompetition.Current, 0);
}

TEST_F(Contest, AComputerSlotWithoutASkaterIsScoredAndListedWithoutAName)
{
    // Fourteen ids for eight slots: a slot is left without one only when the
    // humans' ids are out of range; the slot keeps 255 and is drawn nameless.
    gCompetition.Competitors[3].Character = 255;
    Competition::ScoreComputerHeat(3);
    // Late enough for the rows to be uncovered, so the nameless one is really drawn.
    gCompetition.StandingsFrames = 1000;
    Db_FlipClear();
    Competition::DrawStandings();
    Competition::DrawResults();
    // Getting this far is part of the test: the scoring and both screens must take 255 as no
    // skater instead of looking up a name with it, and must leave it unchanged.
    EXPECT_EQ(gCompetition.Competitors[3].Character, 255);
}

TEST_F(Contest, OneHumanGoesToTheHeatMenuAfterHeatsOneAndTwoAndToTheResultsAfterThree)
{
    Front_InitMenus();
    std::vector<int> states;
    for (int heat = 0; heat < 3; heat++) {
        // In these tests state 22 is the standings, 25 the heat menu and 23 the results.
        Front_SetState(22);
        gCompetition.StandingsFrames = 0;
        // The update at frame 0 is the one that scores the computers' heats, so it has to run
        // before the skip. The second update then brings the standings to their end.
        Competition::UpdateStandings();
        Competition::SkipStandings();
        Competition::UpdateStandings();
        ASSERT_TRUE(Competition::StandingsShown());
        Pad[0].Cross.Triggered = 1;
        Front_Update();
        states.push_back(FrontState);
    }
    // The test does not set the heat number itself. The button press on the standings moves the
    // contest on, which is why the same steps lead to the results on the third round.
    EXPECT_EQ(states, (std::vector<int>{25, 25, 23}));
    EXPECT_TRUE(Competition::IsOver());
    Front_FreeMenus();
}

TEST_F(Contest, CrossDuringTheJudgesRevealShowsThemAllThenGoesOn)
{
    Front_InitMenus();
    skater_->mPanel.mScore = 30000;
    // State 19 passes to the judges' reveal, state 20, on its first update.
    Front_SetState(19);
    Front_Update();
    EXPECT_EQ(FrontState, 20);
    // A few frames put the press in the middle of the reveal: it has begun, but not all the judges
    // are shown.
    for (int i = 0; i < 12; i++) {
        Front_Update();
        Front_Draw();
    }
    // Forgets the ticks of the reveal so far, so that the count below covers only the press.
    sounds_.played.clear();
    Pad[0].Cross.Triggered = 1;
    Front_Update();
    EXPECT_EQ(sounds_.count(52), 1) << "the reveal is cut short with the tick";
    EXPECT_EQ(FrontState, 20);
    // One draw after the press completes the reveal. The first press must not leave state 20; only
    // a second one, with all the marks visible, goes on to the standings.
    Front_Draw();
    EXPECT_TRUE(Competition::JudgesShown());
    Pad[0].Cross.Triggered = 1;
    Front_Update();
    EXPECT_EQ(FrontState, 22);
    Front_FreeMenus();
}

TEST_F(Contest, AHeatReplayLongerThanNinetyFramesLoopsBehindTheStandings)
{
    Front_InitMenus();
    // The two lengths lie on either side of the limit: 90 frames must not loop, 91 must.
    for (int frames : {90, 91}) {
        SCOPED_TRACE(frames);
        ReplayStates[0].FrameCount = frames;
        Front_SetState(20);
        // Starts from a paused game, so the replay shows itself by clearing the pause.
        GPaused.store(1);
        FrontStateFrames = 20;
        // Puts the judging at its end by hand, so a single press goes on to the standings instead
        // of cutting the reveal short.
        gCompetition.JudgingFrames = 1000;
        gCompetition.HeatShown = 1;
        Pad[0].Cross.Triggered = 1;
        Front_Update();
        EXPECT_EQ(FrontState, 22);
        EXPECT_EQ(GPaused.load(), frames > 90 ? 0 : 1);
        // Compares two yes-or-no answers: the end time must be far ahead exactly when the replay
        // loops, so the short replay is checked for leaving it alone.
        EXPECT_EQ(skater_->mEndTime > 200000, frames > 90) << "the run clock pushed far ahead";
        // Ends the replay so that neither the second round nor the teardown starts with one still
        // running.
        Replay_Stop(skater_);
    }
    Front_FreeMenus();
}

TEST_F(Contest, PrizesPayEachMedalNotAlreadyCovered)
{
    // A medal covers itself and the lesser ones. A first gold therefore pays for all three, 7000,
    // while silver after bronze pays only its own 1500 and bronze after silver pays nothing.
    struct Case {
        const char* name;
        int held; // medal bits held before
        int won;
        int prize;
    } const cases[] = {
        {"a first gold", 0, MEDAL_GOLD, 5000 + 1500 + 500},
        {"a second gold", 1 << MEDAL_GOLD, MEDAL_GOLD, 0},
        {"silver after bronze", 1 << MEDAL_BRONZE, MEDAL_SILVER, 1500},
        {"bronze after silver", 1 << MEDAL_SILVER, MEDAL_BRONZE, 0},
        {"a first bronze", 0, MEDAL_BRONZE, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCharacterProgress* p = Career_CurrentProgress();
        ASSERT_NE(p, nullptr);
        // Medals are held as bits, one per kind at 1 << medal. The assignment also wipes what the
        // case before it won.
        p->Goals[0] = int16_t(c.held);
        Competition::FreeMedals();
        Competition::AwardMedal(c.won);
        EXPECT_EQ(gCompetition.Prize, c.prize);
        // The medal is recorded even when it pays nothing.
        EXPECT_NE(p->Goals[0] & (1 << c.won), 0);
    }
}

TEST_F(Contest, ThePrizeReachesTheCashOnceAndTheMedalSettlesAtFortyFrames)
{
    SCharacterProgress* p = Career_CurrentProgress();
    ASSERT_NE(p, nullptr);
    p->Goals[0] = 0;
    // Read before the award, so the payment is caught wherever in the following steps it is made.
    const int cash = p->Cash, total = p->CareerTotal;
    Competition::AwardMedal(MEDAL_GOLD);
    // Fifty draws, 4 prize frames apart, cover 200 frames. The cash must rise by 7000 in all,
    // however often the amount is drawn afterwards.
    for (int i = 0; i < 50; i++) {
        Db_FlipClear();
        Competition::DrawPrizeMoney(gCompetition.Prize);
        gCompetition.PrizeFrames += 4;
    }
    EXPECT_EQ(p->Cash, cash + 7000);
    EXPECT_EQ(p->CareerTotal, total + 7000);
    CPowerUp* medal = gCompetition.Medals[0];
    ASSERT_NE(medal, nullptr);
    medal->mAge = 39;
    EXPECT_FALSE(Competition::MedalSettled());
    medal->mAge = 40;
    EXPECT_TRUE(Competition::MedalSettled());
    // With the medals gone there is nothing left to settle, so the answer must be yes, without
    // looking at the freed medal.
    Competition::FreeMedals();
    EXPECT_TRUE(Competition::MedalSettled()) << "no medal display";
}

TEST_F(Contest, TracksAreKeptInTheStandAloneContestCutToFourteenCharacters)
{
    Competition::AddTrack("Ignored");
    EXPECT_EQ(gCompetition.TrackCount, 0) << "only the stand-alone contest keeps tracks";
    gCompetition.StandAlone = 1;
    Competition::AddTrack("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(gCompetition.Tracks[0], "ABCDEFGHIJKLMN");
    // One track is already kept, so these kMaxTracks + 2 calls go three past the limit. The extra
    // ones are refused with a log line and the count stays at the limit.
    for (int i = 1; i < kMaxTracks + 3; i++)
        Competition::AddTrack("R");
    EXPECT_EQ(gCompetition.TrackCount, kMaxTracks);
    EXPECT_NE(TestLog().find("out of track spoolin buffers"), std::string::npos);
    Competition::ClearTracks();
    EXPECT_EQ(gCompetition.TrackCount, 0);
    // Clearing empties the names as well as the count.
    EXPECT_STREQ(gCompetition.Tracks[0], "");
}

TEST_F(Contest, TheLevelDataIsKeptOnlyWhenTheFileHoldsAllOfIt)
{
    // The file is 8 bytes longer than what is kept, so copying too much would show: the first byte
    // past the end is 6040 * 7 cut to a byte, which is 40 and not 0.
    std::vector<uint8_t> file(kLevelDataBytes + 8);
    for (size_t i = 0; i < file.size(); i++)
        file[i] = uint8_t(i * 7);
    uint8_t block[kLevelDataBlock] = {};
    EXPECT_TRUE(Competition_KeepLevelData(file.data(), int(file.size()), block));
    EXPECT_EQ(std::memcmp(block, file.data(), kLevelDataBytes), 0);
    EXPECT_EQ(block[kLevelDataBytes], 0) << "only the 6040 bytes";
    uint8_t untouched[kLevelDataBlock] = {};
    // One byte short is refused as a whole; a partial copy would leave nonzero bytes in the block.
    EXPECT_FALSE(Competition_KeepLevelData(file.data(), kLevelDataBytes - 1, untouched));
    EXPECT_EQ(std::count(std::begin(untouched), std::end(untouched), 0), kLevelDataBlock) << "nothing copied";
    EXPECT_FALSE(Competition_KeepLevelData(nullptr, 0, untouched));
}

TEST_F(Contest, TheHeatIntroTitlesTheLevelAndResetsOnlyBeforeTheFirstHeat)
{
    Competition_StartHeatIntro();
    EXPECT_STREQ(gCompetition.HeatTitle, "Marseille France - HEAT 1");
    gCompetition.CurrentHeat = 1;
    // A marker score that a reset would wipe. The title counts heats from 1, so CurrentHeat 1
    // reads HEAT 2.
    gCompetition.Competitors[0].Heat[0] = 777;
    Competition_StartHeatIntro();
    EXPECT_STREQ(gCompetition.HeatTitle, "Marseille France - HEAT 2");
    EXPECT_EQ(gCompetition.Competitors[0].Heat[0], 777) << "not reset in a later heat";
    CVector point;
    CSVector angles;
    ASSERT_TRUE(Competition_IntroView(&point, &angles));
    EXPECT_EQ(point.vx, 4000 * 4096);
    EXPECT_EQ(angles.vy, 2048);
    GLevel = 1;
    EXPECT_FALSE(Competition_IntroView(&point, &angles)) << "not a contest level";
}

// Moves the vertical-blank counter one count a message check, and presses the
// next scripted button of pad 1 once a frame (two counts); past the script it
// keeps pressing back, so a picker that missed a press still ends.
class PickerPads : public plat::HeadlessBackend {
public:
    // The object is the platform backend for as long as it lives: the constructor installs it and
    // the destructor takes it out again. It cannot be copied, since a copy would uninstall the
    // backend a second time.
    explicit PickerPads(std::vector<SButton SControl::*> presses) : presses_(std::move(presses))
    {
        plat::InstallBackend(*this);
    }
    ~PickerPads() override { plat::UninstallBackend(); }
    PickerPads(const PickerPads&) = delete;
    PickerPads& operator=(const PickerPads&) = delete;
    void PumpEvents() override
    {
        HeadlessBackend::PumpEvents();
        // The picker runs its own loop and returns only when it is finished, so the test can move
        // time and press buttons only from inside this call.
        Vblanks.fetch_add(1);
        if (++pumps_ % 2 != 0)
            return;
        // The first press comes on the second call, then one on every other call. For Down, Cross
        // that means calls 2 and 4, with Triangle from call 6 on if the picker is still open.
        SButton SControl::*button = next_ < presses_.size() ? presses_[next_++] : &SControl::Triangle;
        (Pad[0].*button).Triggered = 1;
    }

private:
    std::vector<SButton SControl::*> presses_;
    size_t next_ = 0;
    int pumps_ = 0;
};

TEST_F(Contest, TheDifficultyPickerAnswersTheChosenDifficultyOrMinusOneWhenBackedOut)
{
    struct Case {
        const char* name;
        std::vector<SButton SControl::*> presses;
        int answer;
        int lastSound;
    };
    // The picker opens on AMATEUR, answer 0. Down adds one, Up from 0 wraps to 2, and both Cross
    // and Start choose. Sound 145 ends a choice and 147 a way back.
    const Case cases[] = {
        {"AMATEUR", {&SControl::Cross}, 0, 145},
        {"PRO", {&SControl::Down, &SControl::Cross}, 1, 145},
        {"INSANE", {&SControl::Down, &SControl::Down, &SControl::Start}, 2, 145},
        {"INSANE by wrapping up", {&SControl::Up, &SControl::Cross}, 2, 145},
        {"back", {&SControl::Down, &SControl::Triangle}, -1, 147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a press left over from the case before, which this picker would otherwise take as
        // its first.
        Pad_ClearAll();
        sounds_.played.clear();
        PickerPads pads(c.presses);
        EXPECT_EQ(CompetitionMode_Main(), c.answer);
        // Reading the last element of an empty list is undefined, so the case stops here if
        // nothing was played.
        ASSERT_FALSE(sounds_.played.empty());
        EXPECT_EQ(sounds_.played.back(), c.lastSound);
    }
    // Type 4 is not a medal: the spawn gives no object and leaves a line in the log.
    EXPECT_EQ(Medal_Spawn(4, 0, 0, 0, 4096, 0), nullptr);
    EXPECT_NE(TestLog().find("Bad medal type"), std::string::npos);
}

} // namespace

namespace {

// Through the installed world services: a region command's track is kept
// and the next level start's restart set-up empties the list.
TEST_F(Contest, TheWorldServicesReachTheTrackList)
{
    // The services must be installed before they are called, and the contest must be stand-alone
    // or the track would be ignored.
    Init_InstallServices();
    gCompetition.StandAlone = 1;
    WorldServices().addTrack("C_Region");
    EXPECT_EQ(gCompetition.TrackCount, 1);
    EXPECT_STREQ(gCompetition.Tracks[0], "C_Region");
    Trig_SetupRestarts();
    EXPECT_EQ(gCompetition.TrackCount, 0);
}

} // namespace
