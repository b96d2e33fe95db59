/*
 * Runs a contest of three heats among eight competitors, one to four of them human, with all
 * lasting state in gCompetition. Competition_StartHeatIntro resets it before the first heat;
 * JudgeHeat then scores the skated heat, UpdateStandings adds the computers' scores and sorts the
 * table, and NextCompetitor and NextHeat move on. DrawResults and UpdateAwards finish with the
 * medal and the prize. The screens are paced by frame counters that ResetHeatFlags sets back to 0,
 * and several steps happen just on the call that finds a counter at 0. LoadNewSkater swaps the
 * level's regions when another competitor is to skate.
 */
#include "game/competition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/crowd.h"
#include "game/front.h"
#include "game/game.h"
#include "game/front/frontend2.h"
#include "game/front/menu.h"
#include "game/frontmenu.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "pc/winmain.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "world/objects/camera.h"
#include "world/objects/powerup.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

SCompetition gCompetition;
// Another name for the member, not a copy: a write through either is seen through both, and it
// stays bound when the reset assigns a new value to gCompetition.
int32_t (&ContestSkaters)[kNumCompetitors] = gCompetition.ContestSkaters;

namespace {

constexpr int kJustifyCentre = 0, kJustifyLeft = 1;
constexpr short kVolume = 8192;
constexpr int kSoundTick = 52, kSoundHeatScore = 51, kSoundLose = 47, kSoundWin = 48, kSoundCheer = 222,
              kSoundNewLevel = 19;
constexpr int kCaptionR = 182, kCaptionG = 132, kCaptionB = 36, kGrey = 122;
constexpr int kStandingsRowFrames = 20;
constexpr int kStandingsDoneFrames = 160;
constexpr int kMedalSettleFrames = 40;
constexpr uint16_t kMedalPowerUp[3] = {1636, 1637, 1638};

// Which competitor slots are human (the player number) by number of humans.
constexpr int8_t kSlotTable[4][kNumCompetitors] = {{0, -1, -1, -1, -1, -1, -1, -1},
                                                   {0, -1, -1, -1, 1, -1, -1, -1},
                                                   {0, -1, -1, 1, -1, -1, 2, -1},
                                                   {0, -1, 1, -1, 2, -1, 3, -1}};

// Module-private progress of the standings' reveal: rows already uncovered.
struct SPrivate {
    int rowsSorted = 0;
    int drawnFrames = 0;
    uint8_t levelData[kLevelDataBlock] = {};
    bool levelDataKept = false;
};
SPrivate gPrivate;

SCompetition& C() { return gCompetition; }

void Play(int id) { SFX_PlayX(id, kVolume, 0); }

void Text(int x, int y, const char* text) { Mess_DrawString(x, y, text); }

void Tenths(int x, int y, int score)
{
    // Scores are whole numbers of tenths, so 975 is drawn as "97.5" and 7 as "0.7".
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", score / 10, score % 10);
    Text(x, y, text);
}

const SLevelInfo* RunningLevel() { return Level_Info(GLevel); }

CPelko* First() { return GSkater[0]; }

// f of a judging band: the share (4096 = all) of the way through the band;
// a band with no width takes all of it.
uint32_t BandShare(uint32_t above, uint32_t width) { return width == 0 ? 4096u : above * 4096u / width; }

// Puts the judging, standings and prize counters back to 0, which makes JudgeHeat and
// UpdateStandings score again on their next call. The row count goes with them, since rows still
// counted as sorted would keep their old totals.
void ResetHeatFlags()
{
    SCompetition& c = C();
    c.JudgingFrames = c.StandingsFrames = c.PrizeFrames = 0;
    c.ResultSound = c.HeatShown = c.StandingsComplete = 0;
    gPrivate.rowsSorted = 0;
}

const char* SkaterName(int id)
{
    return id >= 0 && id < kNumSkaters && SkaterTable[id].DisplayName != nullptr ? SkaterTable[id].DisplayName : "";
}

const char* CompetitorName(int competitor) { return SkaterName(C().Competitors[competitor].Character); }

// Rows uncovered so far take their recomputed totals and move up past every
// row above them with a smaller total.
void UncoverRows()
{
    SCompetition& c = C();
    // Row r is due once the counter passes 20 * r: row 0 at frame 1, row 1 at 21 and row 7 at 141.
    // Being a loop, it catches up in one call when the counter jumps, as after SkipStandings.
    while (gPrivate.rowsSorted < kNumCompetitors && c.StandingsFrames > kStandingsRowFrames * gPrivate.rowsSorted) {
        int r = gPrivate.rowsSorted++;
        const int who = c.Order[r];
        c.Competitors[who].Total = uint16_t(Competition::Total(who));
        // One step of an insertion sort. The rows above already hold new totals in falling order,
        // and the strict comparison leaves a row below those it ties with.
        while (r > 0 && c.Competitors[c.Order[r - 1]].Total < c.Competitors[c.Order[r]].Total) {
            std::swap(c.Order[r - 1], c.Order[r]);
            r--;
        }
    }
}

// The result order: competitors by total, highest first, ties in slot order.
void ResultOrder(uint8_t* order)
{
    SCompetition& c = C();
    for (int i = 0; i < kNumCompetitors; i++)
        order[i] = uint8_t(i);
    std::stable_sort(order, order + kNumCompetitors,
                     [&](uint8_t a, uint8_t b) { return c.Competitors[a].Total > c.Competitors[b].Total; });
}

bool MedalModelsLoaded() { return Spool_FindRegion("SkMedals") >= 0; }

const uint16_t* GoalWord() { return Career_LevelGoals(); }

} // namespace

// ---- the contest ---------------------------------------------------------------------

// A career run is the contest on a level whose competition flag is set; the
// stand-alone contest makes any level one.
int Competition_IsActive()
{
    if (C().StandAlone)
        return 1;
    return GGame == GAME_CAREER && Level_IsContest(FrontEnd2_Level) ? 1 : 0;
}

void Competition_Init()
{
    if (Competition_IsActive())
        Competition::Reset();
}

// Starts a contest from nothing. The humans' skaters are marked as taken first, then the slots are
// filled, and the computer ranks are dealt last because that step reads the Human flags set here.
void Competition::Reset()
{
    SCompetition& c = C();
    DEBUG_printf("resetting contest \n");
    ResetHeatFlags();
    c.Finale = 0;
    Utils_SeedRandom(int(Vblanks.load()));
    if (c.StandAlone) {
        // Humans - 1 picks a row of kSlotTable, so the count must stay within 1 to 4.
        c.Humans = uint8_t(std::clamp(c.ContestHumans, 1, 4));
    } else {
        c.Humans = 1;
        c.ContestSkaters[0] = Get_Selected_Skater(-1);
    }
    bool taken[kNumSkaters] = {};
    // An id outside the table is not marked, which keeps the index inside taken[].
    for (int h = 0; h < c.Humans; h++)
        if (c.ContestSkaters[h] >= 0 && c.ContestSkaters[h] < kNumSkaters)
            taken[c.ContestSkaters[h]] = true;
    for (int slot = 0; slot < kNumCompetitors; slot++) {
        Competitor& p = c.Competitors[slot];
        const int v = kSlotTable[c.Humans - 1][slot];
        if (v < 0) {
            p.Human = 0;
            p.Character = 255;
            // A computer takes the lowest free id: with skaters 0 and 2 marked, the computers get
            // 1, 3, 4 and so on. If none is left the character stays 255, which
            // LoadCompetitorModel treats as having no model.
            for (int id = 0; id < kNumSkaters; id++) {
                if (!taken[id]) {
                    taken[id] = true;
                    p.Character = uint8_t(id);
                    break;
                }
            }
            if (p.Character == 255)
                DEBUG_printf("Couldnt allocate character\n");
            p.Controller = 255;
            p.Slot = -1;
        } else {
            p.Human = 1;
            p.Character = uint8_t(c.ContestSkaters[v]);
            // Players share two controllers by turns: players 0 and 2 get number 0, players 1 and
            // 3 get number 1.
            p.Controller = uint8_t(v % 2);
            p.Slot = int8_t(v);
        }
        std::fill(std::begin(p.Heat), std::end(p.Heat), uint16_t(0));
        p.Total = 0;
        c.Order[slot] = uint8_t(slot);
    }
    c.CurrentHeat = 0;
    c.Current = 0;
    // Slot 0 is human in every row of kSlotTable, so the first to skate is always a player.
    Player_SetSkater(c.Competitors[0].Character, 0);
    ShuffleComputerRanks();
    constexpr uint16_t kBands[5] = {975, 920, 870, 820, 520};
    constexpr uint16_t kBandsLevel8[5] = {975, 935, 910, 860, 770};
    // Bands run from high to low, in tenths. Both ways of scoring read them: ScorePlayerHeat
    // interpolates between the first four, and ScoreComputerHeat starts from the last four. Level
    // 8 has the stiffer set, with a lowest band of 770 instead of 520.
    std::memcpy(c.Bands, GLevel == 8 ? kBandsLevel8 : kBands, sizeof c.Bands);
    for (Judge& j : c.Judges) {
        // These are competitor slots, drawn separately, so a judge may favour and disfavour the
        // same one; the bonus and the penalty then both count.
        j.Favoured = uint8_t(Utils_Random(8));
        j.Disfavoured = uint8_t(Utils_Random(8));
        j.Bonus = uint8_t(Utils_Random(30));
        j.Penalty = uint8_t(Utils_Random(30));
    }
    DEBUG_printf("contest was reset\n");
}

// Deals the grades n - 1 down to 0 among the n computers, each grade once and in random order;
// humans keep 255. With one human the seven computers get 6 to 0. ScoreComputerHeat gives grades
// 0, 1 and 2 the three best starting scores.
void Competition::ShuffleComputerRanks()
{
    SCompetition& c = C();
    for (Competitor& p : c.Competitors)
        p.Grade = 255;
    int n = kNumCompetitors - c.Humans;
    while (n > 0) {
        int a = Utils_Random(n);
        n--;
        for (Competitor& p : c.Competitors) {
            if (p.Human || p.Grade != 255)
                continue;
            // The countdown runs over computers without a grade only, so a stands for a position
            // among those left and not for a slot number.
            if (a-- == 0) {
                p.Grade = uint8_t(n);
                break;
            }
        }
    }
}

int Competition::JudgeHeat()
{
    SCompetition& c = C();
    // The heat is scored only on the call that finds the counter at 0, and later calls just
    // advance the reveal. The first call must therefore come before SkipJudges, which moves the
    // counter to 1000.
    if (c.JudgingFrames == 0) {
        c.HeatShown = 0;
        const CPelko* first = First();
        const int x = first != nullptr ? first->mPos.vx : 0;
        Utils_SeedRandom(int(uint32_t(Vblanks.load()) + uint32_t(x)));
        ScorePlayerHeat(0);
    }
    return ++c.JudgingFrames;
}

// Turns the first skater's points into one score per judge, then stores the mean without the
// lowest and the highest judge. The points fall into one of five ranges set by the level's
// thresholds, and the score rises linearly within each. Thresholds and bands must both fall from
// first to last, because the differences are unsigned and would wrap.
void Competition::ScorePlayerHeat(int competitor)
{
    SCompetition& c = C();
    if (competitor < 0 || competitor >= kNumCompetitors)
        return;
    const CPelko* first = First();
    const uint32_t s = first != nullptr ? first->mPanel.mScore : 0;
    const uint32_t drops = first != nullptr ? first->mPanel.mNumBails : 0;
    const SLevelInfo* level = RunningLevel();
    const uint32_t t1 = level != nullptr ? uint32_t(level->Thresholds[0]) : 0;
    const uint32_t t2 = level != nullptr ? uint32_t(level->Thresholds[1]) : 0;
    const uint32_t t3 = level != nullptr ? uint32_t(level->Thresholds[2]) : 0;
    const uint32_t* b = nullptr;
    uint32_t bands[5];
    for (int i = 0; i < 5; i++)
        bands[i] = c.Bands[i];
    b = bands;
    for (int j = 0; j < NUM_JUDGES; j++) {
        uint32_t v;
        // BandShare gives a 12-bit fraction, which the shift by 12 takes out again. With t1 =
        // 10000 and bands 975 and 920, 15000 points give a share of 5000 * 4096 / 10000 = 2048,
        // and 920 + ((55 * 2048) >> 12) = 947. Above 5 * t1 the result passes 1000, and the clamp
        // below brings it down.
        if (s > 2 * t1)
            v = b[0] + (((1000 - b[0]) * BandShare(s - 2 * t1, 3 * t1)) >> 12);
        else if (s > t1)
            v = b[1] + (((b[0] - b[1]) * BandShare(s - t1, t1)) >> 12);
        else if (s > t2)
            v = b[2] + (((b[1] - b[2]) * BandShare(s - t2, t1 - t2)) >> 12);
        else if (s > t3)
            v = b[3] + (((b[2] - b[3]) * BandShare(s - t3, t2 - t3)) >> 12);
        else
            v = 300 + (((b[3] - 300) * BandShare(s, t3)) >> 12);
        // Each judge draws its own cost per bail, and together the bails cost no more than 300.
        // Three bails at a draw of 5 take 3 * 15 = 45, or 4.5 points on screen.
        const uint32_t d = std::min<uint32_t>(drops * uint32_t(10 + Utils_Random(15)), 300);
        v = d >= v ? 0 : v - d;
        // The test leaves room for the small random deduction, as an unsigned value would wrap
        // below zero.
        if (v > 8)
            v -= uint32_t(Utils_Random(8));
        int32_t score = int32_t(v);
        const Judge& judge = c.Judges[j];
        if (judge.Favoured == competitor)
            score += judge.Bonus;
        // The penalty applies only to a score larger than itself, so it cannot push one to zero or
        // below.
        if (judge.Disfavoured == competitor && score > judge.Penalty)
            score -= judge.Penalty;
        score = std::clamp(score, 0, 999);
        // Without points every judge gives 0, whatever the bonus; the lowest range would otherwise
        // start at 300.
        if (s == 0)
            score = 0;
        c.JudgeScores[j] = int16_t(score);
    }
    int low = 0;
    for (int j = 1; j < NUM_JUDGES; j++)
        if (c.JudgeScores[j] < c.JudgeScores[low])
            low = j;
    // The search for the highest starts at a judge other than the lowest, so two different judges
    // are dropped even when all scores are equal: then low is 0 and high is 1. The division by 3
    // below depends on that.
    int high = low == 0 ? 1 : 0;
    for (int j = 0; j < NUM_JUDGES; j++)
        if (j != low && c.JudgeScores[j] > c.JudgeScores[high])
            high = j;
    c.LowJudge = uint8_t(low);
    c.HighJudge = uint8_t(high);
    int sum = 0;
    for (int j = 0; j < NUM_JUDGES; j++)
        if (j != low && j != high)
            sum += c.JudgeScores[j];
    // NextHeat can leave CurrentHeat one past the last heat, where there is no entry to write.
    if (c.CurrentHeat < kNumHeats)
        c.Competitors[competitor].Heat[c.CurrentHeat] = uint16_t(sum / 3);
}

// Makes up a computer's heat from its grade. With the usual bands, grades 0, 1 and 2 start from
// 920, 870 and 820, and the others from a random value based on 520. A small random deduction
// follows, then the bonus or penalty of each judge concerned, with no judge dropped.
void Competition::ScoreComputerHeat(int competitor)
{
    SCompetition& c = C();
    if (competitor < 0 || competitor >= kNumCompetitors || c.CurrentHeat >= kNumHeats)
        return;
    Competitor& p = c.Competitors[competitor];
    if (p.Human)
        return;
    const uint16_t* b = c.Bands;
    uint16_t v;
    if (p.Grade == 0)
        v = b[1];
    else if (p.Grade == 1)
        v = b[2];
    else if (p.Grade == 2)
        v = b[3];
    else
        v = uint16_t(b[4] + Utils_Random(b[3] - b[4]));
    v = uint16_t(v - Utils_Random(18));
    for (const Judge& j : c.Judges) {
        if (j.Favoured == competitor)
            v = uint16_t(v + j.Bonus);
        if (j.Disfavoured == competitor)
            v = uint16_t(v - j.Penalty);
    }
    p.Heat[c.CurrentHeat] = v;
}

// Finds the lowest heat, the earliest one on a tie. Heats not yet skated hold 0 and so are dropped
// first.
int Competition::DroppedHeat(int competitor)
{
    const uint16_t* h = C().Competitors[competitor].Heat;
    int low = 0;
    for (int i = 1; i < kNumHeats; i++)
        if (h[i] < h[low])
            low = i;
    return low;
}

int Competition::Total(int competitor)
{
    if (competitor < 0 || competitor >= kNumCompetitors)
        return 0;
    const uint16_t* h = C().Competitors[competitor].Heat;
    // The two best of three heats: 900, 800 and 850 give 2550 - 800 = 1750. After one heat, 900, 0
    // and 0 give 900.
    return h[0] + h[1] + h[2] - h[DroppedHeat(competitor)];
}

bool Competition::IsOver() { return C().CurrentHeat > 2; }

// Ends the current heat and tells whether another follows. After the third, CurrentHeat stays at
// 3, which is what IsOver looks for.
bool Competition::NextHeat()
{
    SCompetition& c = C();
    c.CurrentHeat++;
    ResetHeatFlags();
    return c.CurrentHeat < kNumHeats;
}

void Competition::UpdateStandings()
{
    SCompetition& c = C();
    // The computers' heat must be scored before any row is uncovered, since UncoverRows builds its
    // totals from the heats.
    if (c.StandingsFrames == 0) {
        c.StandingsComplete = 0;
        for (int i = 0; i < kNumCompetitors; i++)
            ScoreComputerHeat(i);
        c.StandingsSound = 0;
        gPrivate.rowsSorted = 0;
    }
    c.StandingsFrames++;
    UncoverRows();
    // The last row appears at frame 141 and the table counts as complete from frame 161, which
    // leaves about one more row's time to read it.
    if (c.StandingsFrames > kStandingsDoneFrames)
        c.StandingsComplete = 1;
}

bool Competition::JudgesShown() { return C().HeatShown != 0; }
bool Competition::StandingsShown() { return C().StandingsComplete != 0; }
void Competition::SetJudgesFrame(int frame) { C().JudgingFrames = frame; }
void Competition::SetStandingsFrame(int frame) { C().StandingsFrames = frame; }
// 1000 lies past every step of the reveal, so the next draw shows all scores with the fade
// finished. The ticks are missed, as they play on exact counter values.
void Competition::SkipJudges() { SetJudgesFrame(1000); }
void Competition::SkipStandings() { SetStandingsFrame(1000); }

// Moves to the next human slot and returns false when the round is over, with Current back at 0.
// With humans in slots 0 and 4, the first call goes to 4 and returns true; the second goes back to
// 0 and returns false.
bool Competition::NextCompetitor()
{
    SCompetition& c = C();
    c.Previous = c.Current;
    int next = c.Current + 1;
    while (next < kNumCompetitors && !c.Competitors[next].Human)
        next++;
    c.Current = uint8_t(next);
    DEBUG_printf("current competitor %d\n", int(c.Current));
    ResetHeatFlags();
    bool more = true;
    if (c.Current >= kNumCompetitors) {
        c.Current = 0;
        more = false;
    }
    // With a single human Current comes back to the same slot, and no change is flagged.
    if (c.Current != c.Previous)
        c.CompetitorChanged = 1;
    return more;
}

// ---- screens ---------------------------------------------------------------------------

void Competition::DrawJudgesScores()
{
    SCompetition& c = C();
    const int counter = c.JudgingFrames;
    char text[48];
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
    std::snprintf(text, sizeof text, "PLAYER %d HEAT %d OVER!", c.Competitors[c.Current].Slot + 1, c.CurrentHeat + 1);
    Text(256, 40, text);
    Text(256, 70, "JUDGES SCORES");
    // The fade of the two dropped judges starts at frame 76 with 4 and is complete at frame 100,
    // taking their grey from 122 to 22.
    const int fade = counter > 75 ? std::min(4 * counter - 300, 100) : 0;
    Mess_SetJustify(kJustifyLeft);
    for (int j = 0; j < NUM_JUDGES; j++) {
        // Judge j's score appears at frame 15 * j + 1, so at 1, 16, 31 and so on, and the exact
        // match ties the tick to that frame.
        if (counter == 15 * j + 1)
            Play(kSoundTick);
        const int grey = (j == c.HighJudge || j == c.LowJudge) ? kGrey - fade : kGrey;
        Mess_SetRGB(grey, grey, grey);
        if (counter > 15 * j)
            std::snprintf(text, sizeof text, "JUDGE %d     %d.%d", j + 1, c.JudgeScores[j] / 10, c.JudgeScores[j] % 10);
        else
            std::snprintf(text, sizeof text, "JUDGE %d", j + 1);
        Text(150, 90 + 20 * j, text);
    }
    if (fade >= 100) {
        // HeatShown is still 0 on the first draw after the fade, so the sound plays once;
        // JudgesShown reports the same flag.
        if (!c.HeatShown)
            Play(kSoundHeatScore);
        Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
        std::snprintf(text, sizeof text, "HEAT %d SCORE - ", c.CurrentHeat + 1);
        Text(200, 195, text);
        Mess_SetScale(384);
        // The same mean as ScorePlayerHeat stores, worked out again from the judges' scores.
        int sum = 0;
        for (int j = 0; j < NUM_JUDGES; j++)
            if (j != c.HighJudge && j != c.LowJudge)
                sum += c.JudgeScores[j];
        Tenths(335, 195, sum / 3);
        Mess_SetScale(256);
        c.HeatShown = 1;
    } else {
        c.HeatShown = 0;
    }
    Mess_SetJustify(kJustifyCentre);
    Front_DrawButtonPrompt("Continue");
}

void Competition::DrawStandings()
{
    SCompetition& c = C();
    // SkipStandings may have moved the counter since the last update, so the order is brought up
    // to it before the rows are drawn. Rows already sorted are not touched again.
    UncoverRows();
    const int counter = c.StandingsFrames;
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
    Text(256, 40, "COMPETITION STANDINGS");
    Mess_SetScale(120);
    Mess_SetRGB(kGrey, kGrey, kGrey);
    Text(260, 50, "        Heat");
    Text(260, 60, "1         2         3           Total");
    Mess_SetScale(160);
    for (int r = 0; r < kNumCompetitors; r++) {
        const int who = c.Order[r];
        const Competitor& p = c.Competitors[who];
        const int y = 70 + 14 * r;
        const bool uncovered = counter > kStandingsRowFrames * r;
        if (counter == kStandingsRowFrames * r + 1)
            Play(kSoundTick);
        // -1 marks the row of the current competitor: colour() then uses the caption colour and
        // ignores the grey it is given, so a dropped heat does not fade in that row.
        const int grey = who == c.Current ? -1 : kGrey;
        auto colour = [&](int g) {
            if (grey < 0)
                Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
            else
                Mess_SetRGB(g, g, g);
        };
        colour(kGrey);
        Mess_SetJustify(kJustifyLeft);
        Text(90, y, SkaterName(p.Character));
        Mess_SetJustify(kJustifyCentre);
        const int dropped = DroppedHeat(who);
        for (int h = 0; h < kNumHeats; h++) {
            const int x = 250 + 60 * h;
            // Earlier heats are visible from the start, the current one only once its row is
            // uncovered, and later ones show a dash.
            const bool shown = h < c.CurrentHeat || (h == c.CurrentHeat && uncovered);
            // The dropped heat is known only in the last heat; before that it would be one not yet
            // skated. The fade takes 20 frames from the row's start: row 2 at counter 50 gives (50
            // - 40) * 100 / 20 = 50, so grey 72.
            if (c.CurrentHeat == kNumHeats - 1 && h == dropped && uncovered) {
                const int fade = std::min((counter - kStandingsRowFrames * r) * 100 / kStandingsRowFrames, 100);
                colour(kGrey - fade);
            } else {
                colour(kGrey);
            }
            if (shown)
                Tenths(x, y, p.Heat[h]);
            else
                Text(x, y, "-");
        }
        colour(kGrey);
        // Until its row is uncovered a competitor still shows the total from the previous heat,
        // and in the first heat there is none to show.
        if (uncovered || c.CurrentHeat > 0)
            Tenths(450, y, p.Total);
        else
            Text(450, y, "-");
    }
    Mess_SetScale(256);
    if (counter > kStandingsDoneFrames) {
        c.StandingsComplete = 1;
        // True only in the final heat with no human slot after the current one, when nobody is
        // left to announce.
        const bool last = c.CurrentHeat >= kNumHeats - 1 && [&] {
            for (int i = c.Current + 1; i < kNumCompetitors; i++)
                if (c.Competitors[i].Human)
                    return false;
            return true;
        }();
        if (c.StandAlone && !last) {
            int next = c.Current + 1;
            while (next < kNumCompetitors && !c.Competitors[next].Human)
                next++;
            // No human is left in this heat, so the next one starts again with slot 0.
            if (next >= kNumCompetitors)
                next = 0;
            char text[32];
            std::snprintf(text, sizeof text, "PLAYER %d UP NEXT!", c.Competitors[next].Slot + 1);
            Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
            Text(256, 198, text);
        }
        Front_DrawButtonPrompt("Continue");
    }
}

int Competition::PlayerPlace()
{
    SCompetition& c = C();
    if (c.StandAlone)
        return c.Competitors[c.Current].Grade;
    // In a career run the player is slot 0, and its row is its place, counted from 0. This relies
    // on the sorting that UncoverRows has done.
    for (int r = 0; r < kNumCompetitors; r++)
        if (c.Order[r] == 0)
            return r;
    return kNumCompetitors - 1;
}

void Competition::DrawResults()
{
    SCompetition& c = C();
    // Plays out the heats left when the contest ends early: the computers get scores, and a
    // human's unskated heats stay 0. CurrentHeat then equals kNumHeats, so later frames skip the
    // loop.
    while (c.CurrentHeat < kNumHeats) {
        for (int i = 0; i < kNumCompetitors; i++)
            ScoreComputerHeat(i);
        c.CurrentHeat++;
        for (int i = 0; i < kNumCompetitors; i++)
            c.Competitors[i].Total = uint16_t(Total(i));
    }
    uint8_t order[kNumCompetitors];
    ResultOrder(order);
    // This overwrites the grades that ScoreComputerHeat reads, so it has to come after the missing
    // heats have been scored.
    for (int i = 0; i < kNumCompetitors; i++)
        c.Competitors[i].Grade = order[i];
    // Nothing is drawn or awarded until UpdateAwards has loaded the medal models.
    if (!MedalModelsLoaded())
        return;
    const int place = PlayerPlace();
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
    if (place >= 0 && place <= 2) {
        static const char* const kWin[3] = {"You win the Gold!", "You win the Silver!", "You win the Bronze!"};
        Text(256, 40, kWin[place]);
        // Reached on every frame drawn, but AwardMedal returns at once while a medal exists.
        AwardMedal(MEDAL_GOLD + place);
        if (!c.ResultSound) {
            Play(kSoundCheer);
            Play(kSoundWin);
        }
    } else {
        if (!c.ResultSound)
            Play(kSoundLose);
        Text(256, 40, "You lose!");
        Mess_SetScale(160);
        static const char* const kPlaces[3] = {"%s: 1st place", "%s: 2nd place", "%s: 3rd place"};
        for (int r = 0; r < 3; r++) {
            char text[64];
            std::snprintf(text, sizeof text, kPlaces[r], CompetitorName(c.Order[r]));
            Text(256, 60 + 10 * r, text);
        }
        Mess_SetScale(384);
        Text(256, 120, CompetitorName(c.StandAlone ? c.Current : 0));
        char text[16];
        // The suffix fits because places 1 to 3 are handled above, which leaves 4th to 8th.
        std::snprintf(text, sizeof text, "%dth", place + 1);
        Text(256, 150, text);
        Mess_SetScale(256);
    }
    c.ResultSound = 1;
    if (CPowerUp* medal = c.Medals[0]) {
        medal->AI();
        const uint16_t* goals = GoalWord();
        if (goals != nullptr && (*goals & 0xE0) != 0)
            c.MedalLevelBit = 1 << GLevel;
        if (c.Prize != 0)
            DrawPrizeMoney(c.Prize);
    }
    if (MedalSettled())
        Front_DrawButtonPrompt("Continue");
}

// Works out the prize in a career run and puts the medal into the scene. PrizePaid is cleared here
// so that DrawPrizeMoney can pay the new amount.
void Competition::AwardMedal(int type)
{
    SCompetition& c = C();
    if (c.Medals[0] != nullptr)
        return;
    c.PrizePaid = 0;
    if (GGame == GAME_CAREER) {
        const uint16_t* goals = GoalWord();
        const int held = goals != nullptr ? *goals : 0;
        const bool gold = held & (1 << MEDAL_GOLD), silver = held & (1 << MEDAL_SILVER),
                   bronze = held & (1 << MEDAL_BRONZE);
        const SLevelInfo* level = RunningLevel();
        const int32_t* prizes = level != nullptr ? level->Prizes : nullptr;
        c.Prize = 0;
        if (prizes != nullptr) {
            // A better medal also pays for the lesser ones not yet earned. Gold with no medal held
            // pays all three prizes, gold after bronze pays the first two, and silver after gold
            // pays nothing. The medals held are read before Career_AwardMedal is called.
            if (type == MEDAL_GOLD && !gold)
                c.Prize += prizes[0];
            if (type <= MEDAL_SILVER && !gold && !silver)
                c.Prize += prizes[1];
            if (!gold && !silver && !bronze)
                c.Prize += prizes[2];
        }
        Career_AwardMedal(GLevel, type);
    }
    c.Medals[0] = Medal_Spawn(type, 0, -5, 140, 2048, 10);
}

void Competition::DrawPrizeMoney(int amount)
{
    SCompetition& c = C();
    // The money is paid on the first call and not when the digits have settled, so leaving the
    // screen early loses none of it. The flag keeps later frames from paying again.
    if (!c.PrizePaid) {
        if (SCharacterProgress* p = Career_CurrentProgress()) {
            p->CareerTotal += amount;
            p->Cash += amount;
        }
        c.PrizePaid = 1;
    }
    const int counter = c.PrizeFrames;
    // UpdateAwards adds 4 a frame, so the counter meets each multiple of 20; the six ticks from 20
    // to 120 match the times at which the six digit positions settle.
    if (counter % 20 == 0 && counter >= 1 && counter <= 129)
        Play(kSoundTick);
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(160);
    Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
    Text(256, 160, "Prize money:");
    Mess_SetScale(256);
    Text(176, 180, "$");
    char digits[16];
    std::snprintf(digits, sizeof digits, "%6.6d", std::clamp(amount, 0, 999999));
    // Counts the digits of the amount so that leading zeros can be skipped. 5000 becomes "005000"
    // with length 4, and drawing starts at k = 2, just left of the comma.
    int length = 1;
    for (int v = amount; v >= 10; v /= 10)
        length++;
    constexpr int kDigitX[6] = {196, 216, 236, 276, 296, 316};
    for (int k = 0; k < 6; k++) {
        if (6 - k > length)
            continue;
        // Digits settle from the right: k = 5 at 20 and k = 0 at 120.
        const int settle = 20 * (6 - k);
        char digit[2] = {digits[k], 0};
        if (counter < settle) {
            // The digit changes each time the counter grows by 4, and 7 * k keeps the columns from
            // showing the same one: counter 8 at k = 3 gives (2 + 21) % 10 = 3.
            digit[0] = char('0' + (counter / 4 + 7 * k) % 10);
            Mess_SetRGB(kGrey, kGrey, kGrey);
        } else if (counter < settle + 20) {
            // A digit that has just settled starts at scale 416 and shrinks back towards 256 over
            // 20 counts, flashing between red and the caption colour.
            Mess_SetScale(256 + 8 * (settle + 20 - counter));
            if ((counter / 4) % 2 == 0)
                Mess_SetRGB(255, 40, 40);
            else
                Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
        } else {
            Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
        }
        Text(kDigitX[k], 180, digit);
        Mess_SetScale(256);
    }
    if (amount >= 1000) {
        Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
        Text(256, 180, ",");
    }
}

// Runs once a frame on the results screen. It loads the medal models when they are absent, and on
// a confirm picks the next state; a confirm is ignored while a medal has not settled. nextState
// must not be null, but confirm may be.
void Competition::UpdateAwards(int* nextState, int* confirm)
{
    SCompetition& c = C();
    if (!MedalModelsLoaded()) {
        Spool_PSX("SkMedals", 0, 0, 1);
        SpoolSync();
    }
    Crowd_Stop();
    if (confirm != nullptr && *confirm) {
        if (c.Medals[0] == nullptr) {
            *nextState = 14;
            // Called even without a medal, because FreeMedals also records the contest as done.
            FreeMedals();
        } else if (MedalSettled()) {
            // A difference from the level that was open at the start means this contest has opened
            // a new one.
            if (Career_GetHighestOpenLevel() != Career_HighestOpenAtStart()) {
                Play(kSoundNewLevel);
                *nextState = 49;
            } else {
                *nextState = 7;
                if (FrontMenuYesNo != nullptr)
                    FrontMenuYesNo->Select(FrontMenuYesNo->Find("yes"));
            }
            FreeMedals();
        }
    }
    c.PrizeFrames += 4;
}

// Deletes the medals and marks this level's contest as done for the skater. DrawResults should not
// run again for the same contest afterwards, since AwardMedal takes an empty first slot as a medal
// still to be given.
void Competition::FreeMedals()
{
    SCompetition& c = C();
    for (CPowerUp*& m : c.Medals) {
        delete m;
        m = nullptr;
    }
    const CPelko* first = First();
    // The limits keep the skater inside the save's array and the shift inside 32 bits.
    if (first != nullptr && first->mSkater >= 0 && first->mSkater < 15 && GLevel >= 0 && GLevel < 32)
        CareerSave.ContestsDone[first->mSkater] |= int32_t(1u << GLevel);
}

bool Competition::MedalSettled()
{
    const CPowerUp* m = C().Medals[0];
    // No medal counts as settled, so a player who lost gets the prompt at once.
    return m == nullptr || m->mAge >= kMedalSettleFrames;
}

void Competition::LoadCompetitorModel(int animRegion)
{
    SCompetition& c = C();
    c.AnimRegion = animRegion;
    const int id = c.Competitors[c.Current].Character;
    if (id >= kNumSkaters) {
        DEBUG_printf("No character for competitor %d\n", int(c.Current));
        c.CompetitorRegion = GSkaterRegion[0] = -1;
        return;
    }
    const char* name = Player_SkaterModelName(id, 0);
    // Both variables must name the same region; without a character both are set to -1 above.
    c.CompetitorRegion = GSkaterRegion[0] = Spool_LoadModelWithAnims(name, animRegion);
    // No heat can be skated without the competitor's skater.
    if (c.CompetitorRegion < 0)
        Spool_StopOnLevelFile(name);
}

void Competition::AddTrack(const char* name)
{
    SCompetition& c = C();
    if (!c.StandAlone || name == nullptr)
        return;
    if (c.TrackCount >= kMaxTracks) {
        DEBUG_printf("out of track spoolin buffers\n");
        return;
    }
    char* slot = c.Tracks[c.TrackCount++];
    // Longer names are cut. strncpy writes no terminator when the name fills the count, so the
    // last byte is set by hand.
    std::strncpy(slot, name, kTrackNameBytes - 1);
    slot[kTrackNameBytes - 1] = 0;
}

void Competition::ClearTracks()
{
    SCompetition& c = C();
    c.TrackCount = 0;
    std::memset(c.Tracks, 0, sizeof c.Tracks);
}

// ---- the heat intro --------------------------------------------------------------------

void Competition_StartHeatIntro()
{
    SCompetition& c = C();
    // Heat 0 with competitor 0 is the start of a contest. Any other combination is one under way,
    // whose scores must survive the intro.
    if (c.CurrentHeat == 0 && c.Current == 0)
        Competition::Reset();
    c.IntroCounter = 0;
    const SLevelInfo* level = RunningLevel();
    std::snprintf(c.HeatTitleBuffer, sizeof c.HeatTitleBuffer, "%s %s - HEAT %d",
                  level != nullptr && level->Name != nullptr ? level->Name : "",
                  level != nullptr && level->Country != nullptr ? level->Country : "", c.CurrentHeat + 1);
    c.HeatTitle = c.HeatTitleBuffer;
}

bool Competition_IntroView(CVector* point, CSVector* angles)
{
    const SLevelInfo* level = RunningLevel();
    // The outputs are left untouched when false is returned, so the caller must check the result
    // before using them.
    if (level == nullptr || level->Competition == 0)
        return false;
    // World positions carry 12 fraction bits, while the level table holds whole units.
    point->Set(level->CameraPos[0] * 4096, level->CameraPos[1] * 4096, level->CameraPos[2] * 4096);
    angles->vx = level->CameraAngles[0];
    angles->vy = level->CameraAngles[1];
    angles->vz = level->CameraAngles[2];
    return true;
}

void Competition_DrawGetReady()
{
    SCompetition& c = C();
    if (c.HeatTitle == nullptr)
        return;
    if (c.Humans > 1) {
        // The text grows with the counter, from scale 50 up to 350 at counter 175.
        Mess_SetScale(std::clamp(2 * c.IntroCounter, 50, 350));
        Mess_SetJustify(kJustifyCentre);
        char text[32];
        const int player = c.Competitors[c.Current].Slot + 1;
        if (c.IntroCounter <= 600) {
            Mess_SetRGB(kGrey, kGrey, kGrey);
            std::snprintf(text, sizeof text, "PLAYER %d GET READY!", player);
        } else {
            Mess_SetRGB(122, 255, 122);
            std::snprintf(text, sizeof text, "PLAYER %d GO!", player);
        }
        Text(256, 120, text);
    }
    Mess_SetScale(256);
    Mess_SetJustify(kJustifyLeft);
    Mess_SetRGB(kCaptionR, kCaptionG, kCaptionB);
    // The title scrolls in from the right edge and is off to the left by counter 770, at x = -258.
    // The counter then starts over, which also brings the get-ready text back.
    Text(512 - c.IntroCounter, 200, c.HeatTitle);
    if (c.IntroCounter > 768)
        c.IntroCounter = 0;
    c.IntroCounter += 5;
}

// ---- the skater swap -------------------------------------------------------------------

bool Competition_KeepLevelData(const uint8_t* data, int size, uint8_t* block)
{
    // A file that is too short is refused before anything is copied, so the block keeps its former
    // contents.
    if (data == nullptr || size < kLevelDataBytes)
        return false;
    std::memcpy(block, data, kLevelDataBytes);
    return true;
}

namespace {

// The vehicle files of a level that a skater swap unloads and reloads.
std::vector<const char*> VehicleFiles(int level)
{
    switch (level) {
    case 1:
    case 4: return {"C_Kart"};
    case 2: return {"C_Mar"};
    case 3: return {"C_Taxi", "C_Cable"};
    case 5: return {"SkSS_L"};
    case 6: return {"C_Bus"};
    case 7: return {"C_Bull"};
    case 0:
    case 8:
    case 9: return {};
    default: DEBUG_printf("bad level in newskater unload\n"); return {};
    }
}

// Names a sibling of the level's file by replacing the last character: "Level_T" with 'o' gives
// "Level_o". Without a level or file name the result is empty, and callers have to allow for that.
std::string LevelFileWithLast(char last)
{
    const SLevelInfo* level = Level_Info(GLevel);
    std::string name = level != nullptr && level->FileName != nullptr ? level->FileName : "";
    if (!name.empty())
        name.back() = last;
    return name;
}

} // namespace

bool Competition_LoadLevelData(const char* name, uint8_t* block)
{
    const int size = name == nullptr || *name == 0 ? -1 : FileIO_Open(name);
    if (size <= 0) {
        FileIO_Close();
        DEBUG_printf("LoadNewSkater: %s not found, nothing kept\n", name != nullptr ? name : "");
        return false;
    }
    // FileIO_Load is given no size, so the buffer must be as large as FileIO_Open reported. It is
    // read only after the sync.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    FileIO_Load(data.data());
    FileIO_Sync();
    FileIO_Close();
    if (!Competition_KeepLevelData(data.data(), size, block)) {
        DEBUG_printf("LoadNewSkater: %s holds %d bytes, fewer than %d: nothing kept\n", name, size, kLevelDataBytes);
        return false;
    }
    return true;
}

// Swaps the skater between two competitors' turns: first the old regions are cleared, then the new
// skater and the level's own files are loaded. NextCompetitor must have run before, as Current
// decides who is loaded.
void LoadNewSkater()
{
    SCompetition& c = C();
    DEBUG_printf("LoadNewSkater: clearing the skater, animations, objects and items\n");
    if (c.CompetitorRegion >= 0)
        ClearRegion(c.CompetitorRegion, 1, 0);
    // The number is dropped with the region, so that it cannot be cleared a second time.
    c.CompetitorRegion = -1;
    Spool_ClearRegionByName("rq7anim");
    for (int slot = 0; slot < 2; slot++)
        if (EnviroRegion[slot] >= 0)
            ClearRegion(EnviroRegion[slot], 1, 0);
    Spool_ClearRegionByName("items");

    const std::string objects = LevelFileWithLast('o');
    const std::string data = LevelFileWithLast('l');
    DEBUG_printf("LoadNewSkater: clearing %s, keeping %s\n", objects.c_str(), data.c_str());
    if (!objects.empty())
        Spool_ClearRegionByName(objects.c_str());
    gPrivate.levelDataKept = Competition_LoadLevelData(data.c_str(), gPrivate.levelData);

    DEBUG_printf("LoadNewSkater: clearing the vehicles\n");
    // One list serves both the clearing and the reloading, so each file cleared is asked for
    // again.
    const std::vector<const char*> vehicles = VehicleFiles(GLevel);
    for (const char* v : vehicles)
        Spool_ClearRegionByName(v);

    const int id = c.Competitors[c.Current].Character;
    DEBUG_printf("LoadNewSkater: competitor %d skates\n", int(c.Current));
    // The retry's cleanup has deleted the skaters already: they are made again
    // from player 1's skater, so that is the one to set.
    Player_SetSkater(id, 0);

    DEBUG_printf("LoadNewSkater: loading\n");
    // The animations come first because the competitor's model is loaded with their region number.
    const int anims = Spool_LoadSkaterPSX("rq7anim", 1);
    if (anims < 0)
        Spool_StopOnLevelFile("rq7anim");
    GItemsRegion = Spool_PSX("items", 0, 0, 1);
    Competition::LoadCompetitorModel(anims);
    SpoolSync();
    if (!objects.empty())
        Spool_PSX(objects.c_str(), 0, 0, 1);
    for (const char* v : vehicles)
        Spool_PSX(v, 0, 0, 1);
    SpoolSync();
    DEBUG_printf("LoadNewSkater: ... success!  %s loaded. \n", SkaterName(id));
    Db_FreeBuffers();
    Db_AllocBuffers();
}

// ---- the difficulty picker and the medals ---------------------------------------------

int CompetitionMode_Main()
{
    char amateur[] = "AMATEUR", pro[] = "PRO", insane[] = "INSANE";
    char* texts[3] = {amateur, pro, insane};
    int ids[3] = {0, 1, 2};
    char font[] = "mainf.fnt";
    TextMenuWrapper menu(texts, ids, 3, font, false);
    while (!menu.isDone()) {
        menu.update();
        Db_FlipClear();
        Pad_Update();
        if (menu.menu != nullptr)
            menu.menu->draw();
        // Holds each pass for two vertical blanks. The unsigned difference stays right when the
        // counter wraps.
        const uint32_t start = Vblanks.load();
        while (Vblanks.load() - start < 2)
            WinYield();
        Db_DisplayDraw();
    }
    return menu.getSelection();
}

CPowerUp* Medal_Spawn(int type, int x, int y, int z, int scale, int bob)
{
    if (type < MEDAL_GOLD || type > MEDAL_BRONZE) {
        DEBUG_printf("Bad medal type\n");
        return nullptr;
    }
    SCamera& camera = PlayerCamera[0];
    VECTOR offset{x, y, z, 0};
    VECTOR turned{};
    // The offset is given in the camera's axes, so it is turned by the camera's matrix before the
    // position is added. This happens once, at creation: the medal is placed in view but is not
    // moved along with the camera here.
    ApplyMatrixLV(&camera.CameraMatrix, &offset, &turned);
    const CVector pos((camera.PosX + turned.vx) * 4096, (camera.PosY + turned.vy) * 4096,
                      (camera.PosZ + turned.vz) * 4096);
    CPowerUp* medal = PowerUp_Create(kMedalPowerUp[type - MEDAL_GOLD], &pos, 0, kPowerUpForever, 0);
    if (medal == nullptr)
        return nullptr;
    medal->mBobStep = 80;
    medal->mFlags |= ITEMFLAGS_SCALED;
    medal->mScale = CSVector(int16_t(scale), int16_t(scale), int16_t(scale));
    medal->mBobAmplitudeBase = medal->mBobAmplitude = uint16_t(bob);
    return medal;
}

void Competition_ResetForTest()
{
    gCompetition = {};
    gPrivate = {};
}
CORVEL_RESET("competition", 596, Competition_ResetForTest)
