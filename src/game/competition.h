// Judged contests: three heats of eight competitors, five judges, computer
// competitors by grade, standings, results, medals and prize money; the heat
// intro captions, the stand-alone contest's difficulty picker, the medal
// displays and the reload of the skater between human competitors.
#pragma once

#include <cstdint>

class CVector;
class CSVector;
class CPowerUp;

constexpr int kNumCompetitors = 8;
constexpr int NUM_JUDGES = 5;
constexpr int kNumHeats = 3;
constexpr int kMaxTracks = 15;
constexpr int kTrackNameBytes = 15;
constexpr int kHeatTitleBytes = 76;
// The 'l' file's data kept across a skater swap, and the block it goes in.
constexpr int kLevelDataBytes = 6040;
constexpr int kLevelDataBlock = 6048;
// Medal types as the career's goal-word bits: gold, silver, bronze.
enum { MEDAL_GOLD = 5, MEDAL_SILVER = 6, MEDAL_BRONZE = 7 };

struct Competitor {
    uint8_t Human = 0;
    uint8_t Controller = 255; // the human's pad, 255 for a computer
    // Skater id 0..13; 255 when none was free. Before the first reset the
    // object is as at program start, zeroed: slot 0 skates skater 0, which a
    // level launched straight from the command line loads as its competitor.
    uint8_t Character = 0;
    uint8_t Grade = 255; // computer strength, 0 strongest; the result order at the end
    int8_t Slot = -1;    // the human's player number, -1 for a computer
    uint16_t Heat[kNumHeats] = {};
    uint16_t Total = 0;
};

struct Judge {
    uint8_t Favoured = 0;
    uint8_t Bonus = 0;
    uint8_t Disfavoured = 0;
    uint8_t Penalty = 0;
};

// The contest as at program start.
struct SCompetition {
    Competitor Competitors[kNumCompetitors];
    uint8_t Humans = 1;
    int32_t JudgingFrames = 0;
    int32_t StandingsFrames = 0;
    int32_t PrizeFrames = 0;
    uint8_t ResultSound = 0;
    uint8_t StandingsSound = 0;
    uint8_t HeatShown = 0;
    uint8_t StandingsComplete = 0;
    Judge Judges[NUM_JUDGES];
    int16_t JudgeScores[NUM_JUDGES] = {};
    uint8_t HighJudge = 0;
    uint8_t LowJudge = 0;
    uint8_t Order[kNumCompetitors] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t CurrentHeat = 0;
    uint8_t Current = 0;
    uint8_t Previous = 0;
    int32_t MedalLevelBit = 0;
    int32_t Prize = 0;
    CPowerUp* Medals[3] = {};
    const char* HeatTitle = nullptr;
    char HeatTitleBuffer[kHeatTitleBytes] = {};
    int32_t IntroCounter = 0;
    uint8_t Finale = 0;
    uint8_t PrizePaid = 0;
    int32_t TrackCount = 0;
    char Tracks[kMaxTracks][kTrackNameBytes] = {};

    // Beside the contest: the stand-alone contest mode, the request that the
    // next run loads another skater, the humans chosen in the front end and
    // the judge bands of this contest.
    uint8_t StandAlone = 0;
    uint8_t CompetitorChanged = 0;
    int32_t ContestHumans = 1;
    int32_t ContestSkaters[kNumCompetitors] = {};
    uint16_t Bands[5] = {975, 920, 870, 820, 520};
    // The region the competitor's model was loaded with, and the highest
    // open level at the contest's run start.
    int32_t AnimRegion = -1;
    int32_t CompetitorRegion = -1;
};
extern SCompetition gCompetition;
// The skater ids the player selection screens chose for the contest.
extern int32_t (&ContestSkaters)[kNumCompetitors];

class Competition {
public:
    // A new contest: competitors dealt, grades shuffled, judges drawn.
    static void Reset();
    // Deals grades 0..n-1 to the n computer slots at random.
    static void ShuffleComputerRanks();
    // Once a frame on the judges' screen: scores the human's heat on the
    // first call; returns the frames counted.
    static int JudgeHeat();
    static void ScorePlayerHeat(int competitor);
    static void ScoreComputerHeat(int competitor);
    // The sum of the heats less the lowest (the first of equal lowest).
    static int Total(int competitor);
    // The heat that does not count towards the total.
    static int DroppedHeat(int competitor);
    static void DrawJudgesScores();
    static void DrawStandings();
    static bool NextCompetitor();
    static void DrawResults();
    static void AwardMedal(int type);
    static void DrawPrizeMoney(int amount);
    static void UpdateAwards(int* nextState, int* confirm);
    static void FreeMedals();
    // Loads the current competitor's skater model with those animations.
    static void LoadCompetitorModel(int animRegion);
    static void AddTrack(const char* name);
    static void ClearTracks();
    static bool MedalSettled();
    // The contest has run its last heat.
    static bool IsOver();
    static bool NextHeat();
    static void UpdateStandings();
    static bool JudgesShown();
    static bool StandingsShown();
    static void SkipJudges();
    static void SkipStandings();
    static void SetJudgesFrame(int frame);
    static void SetStandingsFrame(int frame);
    // The place (0 best) of the player as the results take it.
    static int PlayerPlace();
};

// The heat intro's captions, drawn every frame of the intro shot.
void Competition_DrawGetReady();
// At a heat's intro: resets the contest when no heat has started yet and sets
// the heat title ("%s %s - HEAT %d").
void Competition_StartHeatIntro();
// The current level's contest camera point (20.12) and view angles; false
// when the level has none.
bool Competition_IntroView(CVector* point, CSVector* angles);

int Competition_IsActive();
// Starts the contest again from its first heat when one is active.
void Competition_Init();
// Loads the skater of the competitor the contest asked for.
void LoadNewSkater();
// The 'l' file's bytes that a skater swap keeps: all 6040 when the file holds
// them, else nothing (false).
bool Competition_KeepLevelData(const uint8_t* data, int size, uint8_t* block);
// Reads that file by name (the 'l' file of the level) and keeps its data as above.
bool Competition_LoadLevelData(const char* name, uint8_t* block);
// The stand-alone contest's difficulty picker: 0, 1, 2 or -1 backed out.
int CompetitionMode_Main();
// A medal display of type 5, 6 or 7 at an offset from the camera; null for
// another type.
CPowerUp* Medal_Spawn(int type, int x, int y, int z, int scale, int bob);

// Tests: the contest as at program start.
void Competition_ResetForTest();
