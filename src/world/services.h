// What the world layer (models, objects and the skater) asks of the game above
// it, as one table the game installs whole at start-up (Init_InstallServices).
// Each entry starts as its default, declared below with what "not built yet"
// means; the game replaces those it answers. No caller tests an entry.
#pragma once

#include <cstdint>

class CPelko;
class CVector;
class CSVector;
struct SPelkoSkaterInfo;
struct STrigGap;
struct SCensusHold;

// A career progress record's trick bytes, as the trick database reads and
// writes them: 43 assignable slots and five special tricks with their
// special-combination keys (255 empty).
struct STrickProgress {
    uint8_t* assigned = nullptr;
    uint8_t* special = nullptr;
    uint8_t* specialKeys = nullptr;
};

namespace world_default {
// The level and its run.
bool ContestLevel();                                         // no level table: never a contest level
void EndRun();                                               // no game flow: a run never ends
bool GapRecord(int index, STrigGap* out);                    // no gap table: no gap at any index
int GoalSlotOfType(int type, int* value, const char** text); // no level goals: none (-1)
// The career.
void CareerLevelStart();          // no career counts the level's gaps and pick-ups
uint8_t* LevelFlags();            // no career record: no flag byte
const uint16_t* LevelGoals();     // no career record: no goal word
uint8_t* FirstPlayerLevelFlags(); // no career record: no flag byte
int FirstPlayerLevelGoals();      // no career record: no goals
bool GoalOfTypeDone(int type);    // no career: no goal done
// Pick-ups and the career.
bool IsMoneyCollected(int node);         // no career: no money pick-up taken
void CollectMoney(int node, int amount); // no career: the money goes nowhere
void CountGoalPickup();                  // no career: no goal pick-up counted
void AwardGoalOfType(int type);          // no career: no goal awarded
uint32_t GoalPickupModel();              // no level table: 0, the default goal pick-up model
// Contests.
void ClearTracks();                               // no contest keeps a track list
void AddTrack(const char* name);                  // no contest keeps a track list
void DrawGetReady();                              // no contest shows its get-ready line
void StartHeatIntro();                            // no contest heat to introduce
bool IntroView(CVector* point, CSVector* angles); // no contest intro shot: the chase view stays
// Replays.
void ReplayStart(CPelko* skater, int mode, int firstFrame, int lastFrame); // no replay recorder
int ReplayMode(CPelko* skater);                      // no replay: 0, neither recording nor playing
bool ReplayPlaying();                                // no replay plays
void ReplayUpdateRecord(CPelko* skater);             // nothing recorded
void ReplayUpdatePlayback(CPelko* skater);           // nothing played back
void ReplayRecordBodyPart(CPelko* skater, int part); // nothing recorded
void ReplayRecordTrickObHit(int player, int index);  // nothing recorded
// Players, the skater table and options.
int PlayerSkater(int player);                                           // no player selection: skater 0
const char* const* const* LogoLists(int* count);                        // no skater table: no sponsor logos (count 0)
int DownloadTextureFile(uint32_t checksum, const char* fileName);       // no texture loader: nothing loaded
bool SkaterInfo(int skater, SPelkoSkaterInfo* out);                     // no skater table: no row
const int8_t* StatPoints(int skater, int customSlot);                   // no career record: no stat points
bool VibrationOn(int player);                                           // no options: vibration off
bool BloodOn();                                                         // no options: blood off
bool AutokickOn(int player);                                            // no options: autokick on
bool ComboDisplayOn();                                                  // no career setting: combo values shown
int PlayerCustomSlot(int player);                                       // no player selection: custom slot 0
bool TrickProgress(int skater, int customSlot, STrickProgress* out);    // no career record: no trick bytes
void GiveTrick(int skater, int customSlot, int trick);                  // no career: nothing owned
void SetAssignedTrick(int skater, int customSlot, int slot, int trick); // no career: nothing stored
bool SetSpecialTrick(int skater, int customSlot, int key, int trick);   // no career: nothing stored, nothing refused
// The census.
void CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context); // no game: it holds nothing
// Tag.
bool TagRunning();                                    // no tag game
void TagUpdate();                                     // no tag game
int TagStatMod(CPelko* skater, int index, int value); // no tag game: the stat as it is
} // namespace world_default

struct SWorldServices {
    // The level and its run: the contest flag of the level table, the end of
    // the run (at once: the other skater and the cameras read it in the same
    // frame), a record of the level's gap table (false past its end), and the
    // level's first goal slot of a type with its value and text (-1 none).
    bool (*contestLevel)() = world_default::ContestLevel;
    void (*endRun)() = world_default::EndRun;
    bool (*gapRecord)(int index, STrigGap* out) = world_default::GapRecord;
    int (*goalSlotOfType)(int type, int* value, const char** text) = world_default::GoalSlotOfType;

    // The career: its level start (counting gaps and pick-ups), the current
    // level's flag byte and goal word in the current player's record, the same
    // two in player 1's skater's record (the script objects' view), and whether
    // the current level's goal of a type is done.
    void (*careerLevelStart)() = world_default::CareerLevelStart;
    uint8_t* (*levelFlags)() = world_default::LevelFlags;
    const uint16_t* (*levelGoals)() = world_default::LevelGoals;
    uint8_t* (*firstPlayerLevelFlags)() = world_default::FirstPlayerLevelFlags;
    int (*firstPlayerLevelGoals)() = world_default::FirstPlayerLevelGoals;
    bool (*goalOfTypeDone)(int type) = world_default::GoalOfTypeDone;

    // Pick-ups: whether the current skater already took the money pick-up of
    // a trigger node on this level, the money of one taken (node, 20, 50 or
    // 100), one goal pick-up counted, a goal awarded by its type, and the
    // model checksum of the level's goal pick-ups (0: the default model).
    bool (*isMoneyCollected)(int node) = world_default::IsMoneyCollected;
    void (*collectMoney)(int node, int amount) = world_default::CollectMoney;
    void (*countGoalPickup)() = world_default::CountGoalPickup;
    void (*awardGoalOfType)(int type) = world_default::AwardGoalOfType;
    uint32_t (*goalPickupModel)() = world_default::GoalPickupModel;

    // Contests: the track list (emptied before the AUTOEXEC lists, added to by
    // SetRegion), the get-ready line, the heat intro and its camera shot.
    void (*clearTracks)() = world_default::ClearTracks;
    void (*addTrack)(const char* name) = world_default::AddTrack;
    void (*drawGetReady)() = world_default::DrawGetReady;
    void (*startHeatIntro)() = world_default::StartHeatIntro;
    bool (*introView)(CVector* point, CSVector* angles) = world_default::IntroView;

    // Replays: a replay's start, the skater's mode (0 none, 1 recording,
    // 2 playback), whether one plays, and the per-frame record and playback.
    void (*replayStart)(CPelko* skater, int mode, int firstFrame, int lastFrame) = world_default::ReplayStart;
    int (*replayMode)(CPelko* skater) = world_default::ReplayMode;
    bool (*replayPlaying)() = world_default::ReplayPlaying;
    void (*replayUpdateRecord)(CPelko* skater) = world_default::ReplayUpdateRecord;
    void (*replayUpdatePlayback)(CPelko* skater) = world_default::ReplayUpdatePlayback;
    void (*replayRecordBodyPart)(CPelko* skater, int part) = world_default::ReplayRecordBodyPart;
    // A trick object hit by a player (1 or 2), named by its index in the list.
    void (*replayRecordTrickObHit)(int player, int index) = world_default::ReplayRecordTrickObHit;

    // Players, the skater table and options: a player's skater, the sponsor
    // logo lists by skater id (and how many), the texture loader, a skater's
    // row and stat points (ten stats, 0..10 points), and the options.
    int (*playerSkater)(int player) = world_default::PlayerSkater;
    const char* const* const* (*logoLists)(int* count) = world_default::LogoLists;
    int (*downloadTextureFile)(uint32_t checksum, const char* fileName) = world_default::DownloadTextureFile;
    bool (*skaterInfo)(int skater, SPelkoSkaterInfo* out) = world_default::SkaterInfo;
    const int8_t* (*statPoints)(int skater, int customSlot) = world_default::StatPoints;
    bool (*vibrationOn)(int player) = world_default::VibrationOn;
    bool (*bloodOn)() = world_default::BloodOn;
    bool (*autokickOn)(int player) = world_default::AutokickOn;
    // The career setting that shows combo values on the panel.
    bool (*comboDisplayOn)() = world_default::ComboDisplayOn;
    // Trick assignments: a player's custom slot (the skater is playerSkater's),
    // the trick bytes of a (skater id, custom slot) career record, and the
    // career's writers: a trick owned, a trick in an assignable slot, a
    // special trick on a special-combination key (false when refused).
    int (*playerCustomSlot)(int player) = world_default::PlayerCustomSlot;
    bool (*trickProgress)(int skater, int customSlot, STrickProgress* out) = world_default::TrickProgress;
    void (*giveTrick)(int skater, int customSlot, int trick) = world_default::GiveTrick;
    void (*setAssignedTrick)(int skater, int customSlot, int slot, int trick) = world_default::SetAssignedTrick;
    bool (*setSpecialTrick)(int skater, int customSlot, int key, int trick) = world_default::SetSpecialTrick;

    // The census of what the game's own state holds in loaded files (the
    // heads-up display's debug font), walked as the world walks its pools.
    void (*censusWalk)(void (*report)(const SCensusHold& hold, void* context),
                       void* context) = world_default::CensusWalk;

    // Tag: whether it runs, its test in place of skater collision, and its
    // change to a skater's stat.
    bool (*tagRunning)() = world_default::TagRunning;
    void (*tagUpdate)() = world_default::TagUpdate;
    int (*tagStatMod)(CPelko* skater, int index, int value) = world_default::TagStatMod;
};

void World_InstallServices(const SWorldServices& services);
const SWorldServices& WorldServices();

// Tests: the defaults again.
void WorldServices_ResetForTest();
