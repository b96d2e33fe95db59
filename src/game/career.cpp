/*
 * Keeps the career: each skater's goals, gaps, money, stats and tricks, plus the settings, in one
 * block, gCareer.Save, that can be saved whole. Settings are edited in a shadow, gCareer.Settings;
 * Career_Pack moves them into the block and Career_Unpack brings them back. Progress functions
 * find the record of the selected skater and index it by GLevel. Masks and counts for the current
 * run sit beside the block in gCareer and are reset by Career_LevelStart, which has to run before
 * pick-ups and gaps are counted. Awards come together in Career_AwardGoal, which sets the goal
 * bit, pays the cash and tests for the all-goals award.
 */
#include "game/career.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/redbook.h"
#include "base/utils.h"
#include "game/front/mmu.h"
#include "game/hud.h"
#include "game/leveltable.h"
#include "game/loadscreen.h"
#include "game/player.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "render/font.h"
#include "render/image.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"

SCareerState gCareer;
// This and the two references below are bound once to parts of gCareer, so a block has to be
// changed in place for them to show it.
SCareerSave& CareerSave = gCareer.Save;
uint8_t (&PlayerBoardDeck)[2] = gCareer.Save.ChosenBoard;
uint8_t (&PlayerTruckSetting)[2] = gCareer.Save.Equipment;

namespace {

constexpr int kGoals = 10;
constexpr int kMaxLevelGaps = 96;
constexpr int kMaxRunGaps = 32; // the run's goal-gap and trick-gap masks
// Two 32-bit words of MoneyTaken hold these bits, as three words of GapsLanded hold the 96 gaps.
constexpr int kMaxMoney = 64;
constexpr int kBaseStatSum = 50; // every base stat is 5
constexpr int kSpecialSlots = 5;
constexpr int kAssignSlots = 43;
constexpr int kSpecialKeys = 30;
// Marks a free special slot in both its trick and its key byte; read as a signed byte it is -1.
constexpr uint8_t kEmpty = 255;
constexpr int kMaxLevel = 12; // volume levels 0..12
// The top level 12 gives an SfxVolume of 12 x 1365 = 16380 and a MusicVolume of 12 x 21 = 252.
constexpr int kSfxStep = 1365, kMusicStep = 21;

// Names a new career's high-score tables draw from.
const char* const kDefaultNames[] = {"TNY", "BOB", "KEV", "JOE", "ANT", "RAT", "MAX",  "SAM", "ZED",
                                     "LEE", "OLI", "DAN", "BOB", "JEN", "ROB", "KAT",  "EVE", "TOM",
                                     "SUE", "GUS", "KEV", "IAN", "PAT", "VIC", nullptr};

// The member defaults of SCareerSettings, used both for fresh settings and as the replacement for
// single values out of range.
const SCareerSettings kDefaultSettings;

// Anything but 1 counts as player 0, so the result can index the two-entry arrays without a
// further check.
int Player(int p) { return p == 1 ? 1 : 0; }

// Guards the arrays of a progress record that are indexed by GLevel; levels beyond the career ones
// have no entry there.
bool CareerLevel() { return GLevel >= 0 && GLevel < kCareerLevels; }

const SLevelGoal* Goal(int slot)
{
    const SLevelInfo* info = Level_Info(GLevel);
    if (info == nullptr || slot < 0 || slot >= kGoals)
        return nullptr;
    return &info->Goals[slot];
}

// Lets a missing table text go to a %s format, which must not be given a null pointer.
const char* Text(const char* s) { return s != nullptr ? s : ""; }

CPelko* FirstSkater() { return GSkater[0]; }

void ShowMessage(const char* text) { Mess_New(text, Hud_GoalMessageProgram(), 1, 0, 0); }

int Bits(uint32_t mask) { return std::popcount(mask); }

// The record's goal tally and medal tallies, from the goal words of the
// career levels (non-contest ones for goals, contest ones for medals).
void RecountGoals(SCharacterProgress* p)
{
    // Counted afresh from the goal words, so a repeated call cannot count a goal twice. The cast
    // through uint16_t keeps a set top bit from spreading, and the mask leaves the ten goal bits:
    // a word of 0x25 has bits 0, 2 and 5 and adds 3.
    int goals = 0;
    for (int l = 0; l < kCareerLevels; l++) {
        const SLevelInfo* info = Level_Info(l);
        if (info != nullptr && info->Competition == 0)
            goals += Bits(uint32_t(uint16_t(p->Goals[l])) & 0x3FFu);
    }
    p->GoalTally = uint8_t(goals);
}

void RecountMedals(SCharacterProgress* p)
{
    int medals[3] = {};
    for (int l = 0; l < kCareerLevels; l++) {
        const SLevelInfo* info = Level_Info(l);
        if (info == nullptr || info->Competition == 0)
            continue;
        // Bits 5, 6 and 7 stand for gold, silver and bronze: a word of 0x60 adds one gold and one
        // silver.
        for (int b = 0; b < 3; b++)
            medals[b] += (p->Goals[l] >> (5 + b)) & 1;
    }
    p->GoldTally = uint8_t(medals[0]);
    p->SilverTally = uint8_t(medals[1]);
    p->BronzeTally = uint8_t(medals[2]);
}

// Where a gap stands among the current level's gaps of a kind (-1: all
// kinds) in table order; -1 when it is not there.
int GapPosition(const SGapInfo* gap, int kind)
{
    // The result is a bit number in the gap masks, so it depends on the table order and on the
    // kind asked for. With level gaps of kinds goal, trick, goal, the third is at position 2 among
    // all kinds but at 1 among the goal gaps.
    int position = 0;
    for (const SGapInfo* g = pGapTable; g != nullptr && g->Id != -1; g++) {
        if (!Level_GapInLevel(*g, GLevel) || (kind >= 0 && g->Kind != kind))
            continue;
        // Gaps are told apart by address: the caller has to pass an entry of pGapTable itself, as
        // a copy would not be found.
        if (g == gap)
            return position;
        position++;
    }
    return -1;
}

// Counts over the whole table, whatever the level, unlike GapPosition; the two numbers are not
// interchangeable.
int GapIndex(const SGapInfo* gap)
{
    for (int i = 0; pGapTable != nullptr && pGapTable[i].Id != -1; i++)
        if (&pGapTable[i] == gap)
            return i;
    return -1;
}

// A level's gap id, and a position checked against the mask it goes in.
int MaskBit(const SGapInfo* gap, int kind, int bits)
{
    const int position = GapPosition(gap, kind);
    ASSERT_HERE(position >= 0, "Gap %s not found ???", Text(gap->Name));
    // With 32 bits the positions 0 to 31 pass; a higher one would shift beyond the mask's width.
    if (position >= bits) {
        DEBUG_printf("Gap %s beyond the %d recorded\n", Text(gap->Name), bits);
        return -1;
    }
    return position;
}

// The counted-thing text of the level's goal of a type.
const char* CountedThing(int type)
{
    const SLevelGoal* g = Goal(Career_GoalSlotOfType(type));
    return g != nullptr ? Text(g->CountedThing) : "";
}

// The money index a power-up node was numbered with, or -1 (logged) for a
// node that is none.
int MoneyIndex(int node)
{
    STrigNodeSpan span;
    const bool ok = node >= 0 && node < Trig_NodeCount() && Trig_GetNodeSpan(node, &span);
    ASSERT_HERE(ok, "Bad Node number %d", node);
    if (!ok)
        return -1;
    ASSERT_HERE(span.type == NODE_POWERUPPOINT, "Attemting to award non-powerup as money");
    // Entry 3 is read below, so the node's data must have at least four entries.
    if (span.end - span.start < 4)
        return -1;
    // This is the high byte of the word Career_LevelStart wrote into the node, so it is a money
    // index only once the level start has numbered the pick-ups. It can reach 255; callers compare
    // it with kMaxMoney before using it as a bit.
    return span.start[3];
}

// A volume level from the block, 0..12, or the default.
int32_t CheckedLevel(int32_t level, int32_t fallback, const char* what)
{
    if (level >= 0 && level <= kMaxLevel)
        return level;
    DEBUG_printf("%s volume level %d out of range\n", what, level);
    return fallback;
}

// The HORSE word's letter count, 3..10, or the default word.
bool HorseLengthOk(int32_t length) { return length >= 3 && length <= kHorseWordFill; }

// The size includes the closing zero: with size 4, "ABCD" becomes "ABC". The target is cleared
// before the source is read, so the two must not overlap.
void CopyName(char* to, const char* from, size_t size)
{
    std::memset(to, 0, size);
    for (size_t i = 0; i + 1 < size && from[i] != '\0'; i++)
        to[i] = from[i];
}

// A zero-terminated copy of the word, zero-filled from its count through byte 10.
void CopyHorseWord(char* to, const char* from, int32_t length)
{
    CopyName(to, from, kHorseWordBytes);
    // For a length of 5 this clears bytes 5 to 10, even if the source had letters there. The
    // length must not be negative, since it is the first index written.
    for (int i = length; i <= kHorseWordFill && i < kHorseWordBytes; i++)
        to[i] = '\0';
}

// Repairs the settings one by one and keeps the good ones, where Career_BlockUsable turns down a
// whole block for a single bad value.
void CheckSettings(SCareerSettings& s)
{
    s.SfxLevel = CheckedLevel(s.SfxLevel, kDefaultSettings.SfxLevel, "Effects");
    s.MusicLevel = CheckedLevel(s.MusicLevel, kDefaultSettings.MusicLevel, "Music");
    for (int p = 0; p < 2; p++)
        for (int j = 0; j < 4; j++)
            if (s.ButtonMap[p][j] < 0 || s.ButtonMap[p][j] > 3) {
                DEBUG_printf("Button map entry %d out of range\n", s.ButtonMap[p][j]);
                s.ButtonMap[p][j] = kDefaultSettings.ButtonMap[p][j];
            }
    // Length and word are replaced together, so that the count still fits the letters.
    if (!HorseLengthOk(s.HorseLength)) {
        DEBUG_printf("HORSE word of %d letters out of range\n", s.HorseLength);
        s.HorseLength = kDefaultSettings.HorseLength;
        std::memcpy(s.HorseWord, kDefaultSettings.HorseWord, sizeof s.HorseWord);
    }
}

// The order is that of the second index of ButtonMap: entry 0 is Triangle, entry 3 is Cross.
SButton SControl::*const kFaceButtons[4] = {&SControl::Triangle, &SControl::Square, &SControl::Circle,
                                            &SControl::Cross};

// The range fits both a byte and the owned-trick mask, where trick 255 is bit 31 of word 7. The
// empty mark 255 passes too, which Career_SetSpecialTrick relies on to clear a key.
bool TrickOk(int trick)
{
    ASSERT_HERE(trick >= 0 && trick <= 255, "Bad trick index");
    return trick >= 0 && trick <= 255;
}

bool LevelOpen(int level)
{
    const SLevelInfo* info = Level_Info(level);
    const SCharacterProgress* p = Career_CurrentProgress();
    if (info == nullptr || p == nullptr)
        return false;
    // A level that asks for medals ignores the money. The others compare CareerTotal and not Cash,
    // so buying stat points or tricks cannot close a level again.
    if (info->MedalsRequired != 0)
        return Career_CountMedalLevels() >= info->MedalsRequired;
    return p->CareerTotal >= info->CareerTotalRequired;
}

} // namespace

// ---- settings -----------------------------------------------------------------------

void Career_InitSettings()
{
    // Fills the shadow only; the block keeps its settings until Career_Pack. The volumes are set
    // here directly so that they match without a pack.
    gCareer.Settings = kDefaultSettings;
    SfxVolume = kDefaultSettings.SfxLevel * kSfxStep;
    MusicVolume = kDefaultSettings.MusicLevel * kMusicStep;
}

namespace {

// The settings the block and the shadow share, field by field, the HORSE word
// aside (its length is checked one way only).
template <typename To, typename From>
void CopySettings(To& to, const From& from)
{
    // Works in both directions because block and shadow use the same field names. Values pass
    // unchecked: Career_Pack checks before the copy and Career_Unpack after it.
    to.SfxLevel = from.SfxLevel;
    to.MusicLevel = from.MusicLevel;
    for (int p = 0; p < 2; p++) {
        to.ControlOption[p] = from.ControlOption[p];
        to.Vibration[p] = from.Vibration[p];
        for (int j = 0; j < 4; j++)
            to.ButtonMap[p][j] = from.ButtonMap[p][j];
    }
    CopyName(to.HighScoreName, from.HighScoreName, sizeof to.HighScoreName);
    to.TipsOn = from.TipsOn;
    to.PanelSetting = from.PanelSetting;
    to.HorseLength = from.HorseLength;
}

} // namespace

void Career_Pack()
{
    SCareerSettings& s = gCareer.Settings;
    // Checked first, so that nothing out of range gets into the block and the length is fit for
    // CopyHorseWord.
    CheckSettings(s);
    SCareerSave& b = CareerSave;
    CopySettings(b, s);
    CopyHorseWord(b.HorseWord, s.HorseWord, s.HorseLength);
    SfxVolume = b.SfxLevel * kSfxStep;
    MusicVolume = b.MusicLevel * kMusicStep;
    // Has to follow the copy, as the button map is read from the block and not from the shadow.
    Career_ApplyButtonMap();
}

// Leaves the volumes and the pads as they are; Career_Pack is what applies those.
void Career_Unpack()
{
    const SCareerSave& b = CareerSave;
    SCareerSettings& s = gCareer.Settings;
    CopySettings(s, b);
    // A bad length cannot go to CopyHorseWord, whose fill starts at that index, so the full length
    // stands in for it. CheckSettings then sees the bad count that CopySettings brought over and
    // puts in the default word and length.
    const int32_t length = HorseLengthOk(b.HorseLength) ? b.HorseLength : kHorseWordFill;
    // The shadow holds the word alone, zero past byte 10 too: letters a block
    // keeps there would outlive the word, and a pack drops them.
    CopyHorseWord(s.HorseWord, b.HorseWord, length);
    std::fill(s.HorseWord + kHorseWordFill + 1, s.HorseWord + kHorseWordBytes, '\0');
    CheckSettings(s);
}

void Career_ApplyButtonMap()
{
    for (int p = 0; p < 2; p++)
        for (int j = 0; j < 4; j++) {
            // The index is the button and the value is the function: ButtonMap[0][1] = 3 points
            // function 3 of pad 0 at Square. If two buttons carry the same function the later one
            // wins, and a function no button carries keeps its former pointer.
            const int32_t v = CareerSave.ButtonMap[p][j];
            if (v >= 0 && v <= 3)
                Pad[p].pFunction[v] = &(Pad[p].*kFaceButtons[j]);
        }
}

// ---- the block ----------------------------------------------------------------------

void Career_New()
{
    SCareerSave& b = CareerSave;
    SCustomProgress customs[2];
    // The custom skaters outlive a new career: they are put aside here, before the block is
    // cleared, and put back at the end.
    std::memcpy(customs, b.Customs, sizeof customs);
    std::memset(&b, 0, sizeof b);
    b.Magic = kCareerMagic;

    int names = 0;
    while (kDefaultNames[names] != nullptr)
        names++;
    for (auto& table : b.HighScores)
        for (int e = 0; e < kHighScoreEntries; e++) {
            // Every table falls by 5000 an entry: 40000, 35000, 30000 and so on. Only the names
            // and skaters are drawn at random.
            SHighScore& h = table[e];
            const int n = Utils_Random(names);
            ASSERT_HERE(n < names, "problem");
            std::memcpy(h.Name, kDefaultNames[n < names ? n : 0], 3);
            h.Name[3] = '\0';
            h.Score = 40000 - 5000 * e;
            h.Skater = int8_t(Utils_Random(13));
        }
    MMU_ClearCareerFlags();
    b.Equipment[0] = b.Equipment[1] = 1;

    DEBUG_printf("Copying Initial Stats\n");
    // The loop runs over the custom slots too; what it writes there is replaced when the saved
    // customs are copied back.
    for (int i = 0; i < kCareerSkaters; i++) {
        int id = 0, slot = 0;
        Career_SplitSkaterIndex(i, &id, &slot);
        SCharacterProgress* p = Career_GetProgress(id, slot);
        if (p == nullptr)
            continue;
        std::memcpy(p->Stats, SkaterTable[id].InitialStats, sizeof p->Stats);
        p->BoardsOwned = 1;
    }
    // The trick database ends the program on a missing trick file; a start-up
    // without one keeps a career without default tricks instead.
    const bool tricks = GTricks != nullptr || FileIO_Open("tricks.bin") > 0;
    if (GTricks == nullptr)
        FileIO_Close();
    if (tricks) {
        auto* db = new CTrickDB;
        for (int i = 0; i < kCareerSkaters; i++) {
            int id = 0, slot = 0;
            Career_SplitSkaterIndex(i, &id, &slot);
            db->SetProfileTricks(id, slot);
            db->SetDefaultTricks(id, slot);
        }
        delete db;
    } else {
        DEBUG_printf("No trick file: a career without default tricks\n");
    }
    // Clearing the block also zeroed its settings, and a HORSE length of 0 would make
    // Career_BlockUsable refuse it. The pack fills them in again from the shadow, so the player's
    // settings carry over into the new career.
    Career_Pack();
    // Comes last because the stat and trick loops above have written into the custom records.
    std::memcpy(b.Customs, customs, sizeof customs);
}

void Career_Randomize()
{
    for (int i = 0; i < kCareerSkaters; i++) {
        SCharacterProgress* p = Career_GetSkaterProgress(i);
        if (p == nullptr)
            continue;
        // Cash is a percentage of the total, so it stays at or below it: a total of 200000 and a
        // draw of 30 give 60000.
        p->CareerTotal = Utils_Random(400) * 1000;
        p->Cash = Utils_Random(100) * p->CareerTotal / 100;
        // Replaces the first level's word with a single bit, one of 5 to 8.
        p->Goals[0] = int16_t(1 << (5 + Utils_Random(4)));
    }
}

// Flat indexes run through the pros first and then the custom slots: kCustomSkaterId + 1 becomes
// id kCustomSkaterId with slot 1. On failure neither output is written.
bool Career_SplitSkaterIndex(int index, int* skaterId, int* customSlot)
{
    ASSERT_HERE(index >= 0 && index < kCareerSkaters, "skater index is out of range");
    ASSERT_HERE(skaterId != nullptr, "No return pointer to pro index");
    ASSERT_HERE(customSlot != nullptr, "No return pointer to custom index");
    if (index < 0 || index >= kCareerSkaters || skaterId == nullptr || customSlot == nullptr)
        return false;
    *skaterId = index < kCustomSkaterId ? index : kCustomSkaterId;
    *customSlot = index < kCustomSkaterId ? 0 : index - kCustomSkaterId;
    return true;
}

// The pointer leads into the block itself, so writes change the career at once and the caller must
// not free it. The slot matters only for the custom id, where anything but 1 means slot 0; an id
// outside the skaters gives null.
SCharacterProgress* Career_GetProgress(int skaterId, int customSlot)
{
    if (skaterId == kCustomSkaterId)
        return &CareerSave.Customs[customSlot == 1 ? 1 : 0].Progress;
    if (skaterId < 0 || skaterId >= kCustomSkaterId)
        return nullptr;
    return &CareerSave.Pros[skaterId];
}

SCustomSkaterRecord* Career_GetCustomRecord(int customSlot)
{
    return &CareerSave.Customs[customSlot == 1 ? 1 : 0].Custom;
}

// Looked up anew at each call, so the answer follows a change of the selected skater; callers here
// test for null.
SCharacterProgress* Career_CurrentProgress()
{
    return Career_GetProgress(Get_Selected_Skater(-1), Player_GetCustomSlot(-1));
}

// Points at the entry for the skater and level of this moment, so fetch it again after either
// changes.
uint8_t* Career_LevelFlags()
{
    SCharacterProgress* p = Career_CurrentProgress();
    return p != nullptr && CareerLevel() ? &p->ScriptFlags[GLevel] : nullptr;
}

const uint16_t* Career_LevelGoals()
{
    const SCharacterProgress* p = Career_CurrentProgress();
    // The signed goal word is seen as unsigned through the cast, so its top bit does not read as a
    // sign.
    return p != nullptr && CareerLevel() ? reinterpret_cast<const uint16_t*>(&p->Goals[GLevel]) : nullptr;
}

SCharacterProgress* Career_GetSkaterProgress(int index)
{
    int id = 0, slot = 0;
    if (!Career_SplitSkaterIndex(index, &id, &slot))
        return nullptr;
    return Career_GetProgress(id, slot);
}

// Judges the block passed in, not the live one, so that loaded data can be tested before it
// replaces the career. The magic comes first; the fields tested after it are ones other functions
// use as indexes, counts or levels.
bool Career_BlockUsable(const SCareerSave& b)
{
    const auto bad = [](const char* what, int value) {
        DEBUG_printf("Career block: %s %d out of range\n", what, value);
        return false;
    };
    if (b.Magic != kCareerMagic)
        return bad("magic", b.Magic);
    if (b.SfxLevel < 0 || b.SfxLevel > kMaxLevel)
        return bad("effects level", b.SfxLevel);
    if (b.MusicLevel < 0 || b.MusicLevel > kMaxLevel)
        return bad("music level", b.MusicLevel);
    if (!HorseLengthOk(b.HorseLength))
        return bad("HORSE length", b.HorseLength);
    for (int p = 0; p < 2; p++) {
        if (b.ChosenSkater[p] >= kNumSkaters)
            return bad("chosen skater", b.ChosenSkater[p]);
        // A deck the shop chose may come from the custom skater's longer list.
        if (b.ChosenBoard[p] >= kCustomDecks)
            return bad("chosen board", b.ChosenBoard[p]);
        for (int j = 0; j < 4; j++)
            if (b.ButtonMap[p][j] < 0 || b.ButtonMap[p][j] > 3)
                return bad("button map entry", b.ButtonMap[p][j]);
    }
    return true;
}

// Puts 0 in place of a bad id in the answer only; the block keeps its value.
int Career_ChosenSkater(int player)
{
    const int id = CareerSave.ChosenSkater[Player(player)];
    if (id < kNumSkaters)
        return id;
    DEBUG_printf("Chosen skater %d out of range\n", id);
    return 0;
}

// The limit is narrower than in Career_BlockUsable: a deck from the custom skater's longer list
// passes there but is answered as 0 here.
int Career_ChosenBoard(int player)
{
    const int board = CareerSave.ChosenBoard[Player(player)];
    if (board < kDecksPerSkater)
        return board;
    DEBUG_printf("Bad board %d\n", board);
    return 0;
}

int Career_HorseWord(char* out, int size)
{
    int32_t length = CareerSave.HorseLength;
    const char* word = CareerSave.HorseWord;
    // Word and length fall back together, since the default letters need their own count.
    if (!HorseLengthOk(length)) {
        DEBUG_printf("HORSE word of %d letters out of range\n", length);
        length = kDefaultSettings.HorseLength;
        word = kDefaultSettings.HorseWord;
    }
    if (out == nullptr || size <= 0)
        return 0;
    int n = 0;
    // Room is kept for the closing zero: a size of 6 takes at most 5 letters. A zero inside the
    // word ends it early, so the returned count can be below the stored length.
    for (; n < length && n + 1 < size && word[n] != '\0'; n++)
        out[n] = word[n];
    out[n] = '\0';
    return n;
}

int Career_HighScoreSkater(int table, int entry)
{
    if (table < 0 || table >= kHighScoreTables || entry < 0 || entry >= kHighScoreEntries)
        return 0;
    const int id = CareerSave.HighScores[table][entry].Skater;
    // The stored skater is a signed byte, so a negative value is possible and both ends are
    // tested.
    if (id >= 0 && id < kNumSkaters)
        return id;
    DEBUG_printf("High score skater %d out of range\n", id);
    return 0;
}

// Taken at the level start; comparing it with Career_GetHighestOpenLevel afterwards shows whether
// the run opened a level.
int Career_HighestOpenAtStart() { return gCareer.HighestOpenAtStart; }

// ---- goals --------------------------------------------------------------------------

bool Career_GoalDone(int goal)
{
    const SCharacterProgress* p = Career_CurrentProgress();
    if (goal < 0 || goal >= kGoals || !CareerLevel() || p == nullptr)
        return false;
    return (p->Goals[GLevel] >> goal) & 1;
}

bool Career_GoalGotThisRun(int goal)
{
    if (goal < 0 || goal >= kGoals)
        return false;
    // Reads the run's mask, which Career_LevelStart clears, while Career_GoalDone reads the saved
    // word and so includes earlier runs.
    return (gCareer.RunGoals >> goal) & 1u;
}

void Career_CheckScoreGoals()
{
    const CPelko* skater = FirstSkater();
    if (skater == nullptr || !CareerLevel())
        return;
    for (int n = 0; n < kGoals; n++) {
        const SLevelGoal* g = Goal(n);
        // Reaching the value exactly is enough: 10000 points meet a goal of 10000. Goals already
        // done are passed over, so this can be called again and again during a run, and one call
        // may award several goals.
        if (g != nullptr && g->Type == 0 && int64_t(g->Value) <= int64_t(skater->mPanel.mScore) && !Career_GoalDone(n))
            Career_AwardGoal(n);
    }
}

void Career_AwardGoal(int goal)
{
    ASSERT_HERE(GGame == GAME_CAREER, "Awarding tapes when not in career mode");
    ASSERT_HERE(goal >= 0 && goal < kGoals, "Invalid Goal number");
    ASSERT_HERE(CareerLevel(), "Invalid Level Number");
    SCharacterProgress* p = Career_CurrentProgress();
    if (goal < 0 || goal >= kGoals || !CareerLevel() || p == nullptr)
        return;
    ASSERT_HERE(!Career_GoalDone(goal), "Giving tape we've already got");
    const SLevelGoal* g = Goal(goal);
    if (g->Name != nullptr)
        ShowMessage(g->Name);
    // Both masks are set: the run's for what was won just now, the saved one for the career. The
    // saved bit has to be in place before the tally is recounted and before Career_CheckAllGoals
    // counts the finished goals.
    gCareer.RunGoals |= 1u << goal;
    p->Goals[GLevel] = int16_t(p->Goals[GLevel] | (1 << goal));
    RecountGoals(p);
    if (CPelko* skater = FirstSkater())
        skater->mCareerGoals++;
    p->CareerTotal += g->Cash;
    p->Cash += g->Cash;
    // May come back into this function once more for the type 9 goal. That inner call ends at the
    // check, as the type 9 goal is then done.
    Career_CheckAllGoals();
}

// The slot found is also the goal's bit number in the goal word. The first match wins if a type
// occurs twice, and -1 means the level has no such goal.
int Career_GoalSlotOfType(int type)
{
    for (int n = 0; n < kGoals; n++)
        if (const SLevelGoal* g = Goal(n); g != nullptr && g->Type == type)
            return n;
    return -1;
}

void Career_AwardGoalOfType(int type)
{
    const int slot = Career_GoalSlotOfType(type);
    ASSERT_HERE(slot >= 0, "Giving illegal goal type %d", type);
    // Whether the goal is already done is not tested here; Career_AwardGoal asserts that it is
    // not.
    if (slot >= 0)
        Career_AwardGoal(slot);
}

bool Career_GoalOfTypeDone(int type)
{
    const int slot = Career_GoalSlotOfType(type);
    // A level without such a goal answers false, the same as one where it is still open.
    return slot >= 0 && Career_GoalDone(slot);
}

void Career_CheckAllGoals()
{
    const SCharacterProgress* p = Career_CurrentProgress();
    if (p == nullptr || !CareerLevel() || Career_GoalOfTypeDone(9))
        return;
    // Counted from the saved masks, so money taken in earlier runs counts towards the level's
    // total.
    const int money = Bits(p->MoneyTaken[0]) + Bits(p->MoneyTaken[1]);
    if (money < gCareer.NumMoney)
        return;
    int done = 0;
    for (int n = 0; n < kGoals; n++)
        done += Career_GoalDone(n) ? 1 : 0;
    // Nine are all the slots but the type 9 goal itself, which the test at the top has found not
    // yet done.
    if (done == 9)
        Career_AwardGoalOfType(9);
}

// The level is a parameter and need not be the current one. The bit is added to those already
// there, so a level can hold several medals, and no cash is paid.
void Career_AwardMedal(int level, int bit)
{
    ASSERT_HERE(GGame == GAME_CAREER, "Awarding medal when not in career mode");
    const bool careerLevel = level >= 0 && level < kCareerLevels;
    ASSERT_HERE(careerLevel, "Invalid Level Number");
    ASSERT_HERE(bit >= 5 && bit <= 7, "Invalid medal bit %d", bit);
    SCharacterProgress* p = Career_CurrentProgress();
    if (!careerLevel || bit < 5 || bit > 7 || p == nullptr)
        return;
    p->Goals[level] = int16_t(p->Goals[level] | (1 << bit));
    RecountMedals(p);
}

// ---- gaps ---------------------------------------------------------------------------

bool Career_IsGapInLevel(const SGapInfo* gap) { return gap != nullptr && Level_GapInLevel(*gap, GLevel); }

bool Career_SkaterHasGap(const SGapInfo* gap)
{
    const SCharacterProgress* p = Career_CurrentProgress();
    if (gap == nullptr || p == nullptr || !CareerLevel())
        return false;
    const int bit = GapPosition(gap, -1);
    // Three 32-bit words hold the level's gaps: position 70 is bit 6 of word 2.
    return bit >= 0 && bit < kMaxLevelGaps && ((p->GapsLanded[bit / 32] >> (bit % 32)) & 1u);
}

bool Career_AnySkaterHasGap(const SGapInfo* gap)
{
    if (gap == nullptr || !CareerLevel())
        return false;
    // The position depends on the level and not on the skater, so one lookup serves all the
    // records.
    const int bit = GapPosition(gap, -1);
    if (bit < 0 || bit >= kMaxLevelGaps)
        return false;
    for (int i = 0; i < kCareerSkaters; i++)
        if (const SCharacterProgress* p = Career_GetSkaterProgress(i);
            p && ((p->GapsLanded[bit / 32] >> (bit % 32)) & 1u))
            return true;
    return false;
}

void Career_GapAchieved(const SGapInfo* gap)
{
    if (gap == nullptr)
        return;
    ASSERT_HERE(Career_IsGapInLevel(gap), "Gap %s not in this level", Text(gap->Name));
    const int bit = GapPosition(gap, -1);
    ASSERT_HERE(bit >= 0, "Gap %s not found ???", Text(gap->Name));
    if (bit < 0)
        return;
    SCharacterProgress* p = Career_CurrentProgress();
    // The saved gap list grows in career, practice and single games alike; the goal counting below
    // is for the career only.
    if ((GGame == GAME_CAREER || GGame == GAME_PRACTICE || GGame == GAME_SINGLE) && p != nullptr && CareerLevel() &&
        bit < kMaxLevelGaps)
        p->GapsLanded[bit / 32] |= 1u << (bit % 32);
    if (GGame != GAME_CAREER)
        return;
    if (gap->Kind == GAPKIND_GOAL) {
        const int goalBit = MaskBit(gap, GAPKIND_GOAL, kMaxRunGaps);
        // The run's masks number the gaps within their own kind, hence the second position. A gap
        // landed twice in a run, or after the goal is done, is not counted again.
        if (goalBit < 0 || ((gCareer.RunGoalGaps >> goalBit) & 1u) || Career_GoalOfTypeDone(4))
            return;
        gCareer.RunGoalGaps |= 1u << goalBit;
        const int landed = Bits(gCareer.RunGoalGaps);
        if (landed == gCareer.NumGoalGaps) {
            Career_AwardGoalOfType(4);
        } else {
            std::snprintf(gCareer.GapText, sizeof gCareer.GapText, "%d of %d %s", landed, gCareer.NumGoalGaps,
                          CountedThing(4));
            ShowMessage(gCareer.GapText);
        }
    } else if (gap->Kind == GAPKIND_TRICK) {
        const int trickBit = MaskBit(gap, GAPKIND_TRICK, kMaxRunGaps);
        if (trickBit < 0 || ((gCareer.RunTrickGaps >> trickBit) & 1u) || Career_GoalOfTypeDone(7))
            return;
        DEBUG_printf("Remembering we did the %s gap for trick\n", Text(gap->Name));
        // A trick gap is not counted yet: only its table index is left with the skater. The count
        // rises in Career_TrickGapAchieved.
        if (CPelko* skater = FirstSkater())
            skater->mPendingTrickGap = GapIndex(gap);
    }
}

void Career_TrickGapAchieved(const SGapInfo* gap)
{
    if (gap == nullptr)
        return;
    const bool inLevel = Career_IsGapInLevel(gap);
    ASSERT_HERE(inLevel, "Gap %s not in this level", Text(gap->Name));
    ASSERT_HERE(gap->Kind == GAPKIND_TRICK, "Gap %s not a trick gap", Text(gap->Name));
    const int bit = GapPosition(gap, GAPKIND_TRICK);
    ASSERT_HERE(bit >= 0, "Gap %s not found ???", Text(gap->Name));
    if (bit < 0)
        return;
    // The range test has to come first, as a shift by 32 or more is undefined for the 32-bit mask.
    const bool already = bit < kMaxRunGaps && ((gCareer.RunTrickGaps >> bit) & 1u);
    const bool done = Career_GoalOfTypeDone(7);
    if (bit < kMaxRunGaps && !already && !done) {
        gCareer.RunTrickGaps |= 1u << bit;
        const int landed = Bits(gCareer.RunTrickGaps);
        // Counts different gaps, not landings: with three in the level, the first two show "1 of
        // 3" and "2 of 3" and the third awards the goal.
        if (landed == gCareer.NumTrickGaps) {
            Career_AwardGoalOfType(7);
        } else {
            std::snprintf(gCareer.TrickGapText, sizeof gCareer.TrickGapText, "%d of %d Trick Gaps", landed,
                          gCareer.NumTrickGaps);
            ShowMessage(gCareer.TrickGapText);
        }
        return;
    }
    // Reached only when the gap was not counted; from here on it is reported and no state changes.
    ASSERT_HERE(!already, "Gap %d %s awarded twice", gap->Id, Text(gap->Name));
    ASSERT_HERE(!done, "Gap %d %s awarded when already got it", gap->Id, Text(gap->Name));
    DEBUG_printf("Unhandled Problem with trick gap goal %d %s\n", gap->Id, Text(gap->Name));
}

// ---- pick-ups -----------------------------------------------------------------------

bool Career_IsMoneyCollected(int node)
{
    const int index = MoneyIndex(node);
    const SCharacterProgress* p = Career_CurrentProgress();
    if (index < 0 || index >= kMaxMoney || p == nullptr || !CareerLevel())
        return false;
    // Index 40 is bit 8 of word 1. An index of 64 or more has no bit and was answered above as not
    // collected.
    return (p->MoneyTaken[index / 32] >> (index % 32)) & 1u;
}

void Career_CollectMoney(int node, int amount)
{
    const int index = MoneyIndex(node);
    SCharacterProgress* p = Career_CurrentProgress();
    if (index < 0 || p == nullptr)
        return;
    // Beyond 64 pick-ups the amount is still paid but nothing records the piece as taken. The bit
    // is set before Career_CheckAllGoals, which counts these masks.
    if (index < kMaxMoney && CareerLevel())
        p->MoneyTaken[index / 32] |= 1u << (index % 32);
    p->CareerTotal += amount;
    p->Cash += amount;
    Career_CheckAllGoals();
}

void Career_CountGoalPickup()
{
    // Counted even when the level has no type 5 goal; only the award and the message depend on
    // one.
    gCareer.GoalPickupsTaken++;
    const int slot = Career_GoalSlotOfType(5);
    if (slot < 0)
        return;
    if (gCareer.GoalPickupsTaken == gCareer.NumGoalPickups) {
        Career_AwardGoal(slot);
        return;
    }
    std::snprintf(gCareer.PickupText, sizeof gCareer.PickupText, "%d of %d %s", gCareer.GoalPickupsTaken,
                  gCareer.NumGoalPickups, Text(Goal(slot)->CountedThing));
    ShowMessage(gCareer.PickupText);
}

// Needs GLevel, the gap table and the level's trigger nodes in place, since all the totals are
// counted from them. The run's masks start empty, while the masks in the skater's record stay.
void Career_LevelStart()
{
    SCareerState& c = gCareer;
    c.HighestOpenAtStart = Career_GetHighestOpenLevel();
    c.NumGaps = c.NumGoalGaps = c.NumTrickGaps = c.NumMoney = c.NumGoalPickups = 0;
    c.GoalPickupsTaken = 0;
    c.RunGoals = c.RunGoalGaps = c.RunTrickGaps = 0;
    for (const SGapInfo* g = pGapTable; g != nullptr && g->Id != -1; g++) {
        if (!Level_GapInLevel(*g, GLevel))
            continue;
        c.NumGaps++;
        c.NumGoalGaps += g->Kind == GAPKIND_GOAL ? 1 : 0;
        c.NumTrickGaps += g->Kind == GAPKIND_TRICK ? 1 : 0;
    }
    if (c.NumGaps > kMaxLevelGaps)
        DEBUG_printf(" over 96 gaps (%d)", c.NumGaps);
    const int nodes = Trig_NodeCount();
    for (int i = 0; i < nodes; i++) {
        STrigNodeSpan span;
        // Entries 2 and 3 hold the subtype and the money index, so a shorter node is passed over.
        if (!Trig_GetNodeSpan(i, &span) || span.type != NODE_POWERUPPOINT || span.end - span.start < 4)
            continue;
        const int subtype = span.start[2];
        if (subtype >= 24 && subtype <= 26) {
            // The subtype stays in the low byte and the index goes in the high one: pick-up 5 of
            // subtype 24 becomes 5 x 256 + 24 = 1304. An index above 255 would not fit the byte.
            // The numbers follow node order, and the saved MoneyTaken bits depend on that order.
            if (c.NumMoney <= 255)
                Trig_SetSecondWord(i, uint16_t(c.NumMoney << 8 | subtype));
            else
                DEBUG_printf("Money pick-up %d of node %d has no index\n", c.NumMoney, i);
            if (c.NumMoney == kMaxMoney)
                DEBUG_printf("Over %d money pick-ups: those after are not recorded\n", kMaxMoney);
            // Raised after use, so the first pick-up has index 0 and the final value is the count
            // that Career_CheckAllGoals compares with.
            c.NumMoney++;
        } else if (subtype == 33) {
            c.NumGoalPickups++;
        }
    }
    DEBUG_printf("LevelPickups = %d\n", c.NumGoalPickups);
}

// ---- stat points --------------------------------------------------------------------

int Career_GetStatPointCost()
{
    const SCharacterProgress* p = Career_CurrentProgress();
    if (p == nullptr)
        return 0;
    int sum = 0;
    for (int8_t s : p->Stats)
        sum += s;
    // Each point above the base sum makes the next one 50 dearer: a sum of 50 costs 50, a sum of
    // 53 costs (53 - 50 + 1) x 50 = 200.
    return (sum - kBaseStatSum + 1) * 50;
}

bool Career_BuyStatPoint(int stat, int price)
{
    ASSERT_HERE(stat >= 0 && stat < 10, "Stat index out of range");
    SCharacterProgress* p = Career_CurrentProgress();
    // A stat stops at 10. The price comes from the caller and is only compared with Cash here; a
    // refusal changes nothing.
    if (stat < 0 || stat >= 10 || p == nullptr || p->Cash < price || p->Stats[stat] >= 10)
        return false;
    p->Stats[stat]++;
    p->Cash -= price;
    return true;
}

bool Career_SellStatPoint(int stat)
{
    ASSERT_HERE(stat >= 0 && stat < 10, "Stat index out of range");
    SCharacterProgress* p = Career_CurrentProgress();
    if (stat < 0 || stat >= 10 || p == nullptr || p->Stats[stat] <= 0)
        return false;
    p->Stats[stat]--;
    // The cost is taken after the stat has dropped, so the refund is what buying the point back
    // would cost: going from a sum of 53 to 52 returns 150.
    p->Cash += Career_GetStatPointCost();
    return true;
}

// ---- levels -------------------------------------------------------------------------

int Career_CountMedalLevels()
{
    const SCharacterProgress* p = Career_CurrentProgress();
    int count = 0;
    for (int l = 0; l < kCareerLevels && p != nullptr; l++) {
        const SLevelInfo* info = Level_Info(l);
        // Counts levels and not medals: a contest level with both gold and bronze adds one.
        if (info != nullptr && info->Competition != 0 && p->Goals[l] != 0)
            count++;
    }
    return count;
}

bool Career_IsLevelOpen(int level)
{
    if (level < 0 || level >= kNumLevels)
        return false;
    // Levels open in a row: one that meets its own requirement stays closed while an earlier one
    // is closed.
    for (int l = 0; l <= level; l++)
        if (!LevelOpen(l))
            return false;
    return true;
}

int Career_GetLevelRequirement(int level)
{
    const SLevelInfo* info = Level_Info(level);
    if (info == nullptr || Career_IsLevelOpen(level))
        return 0;
    // The sign tells the kind of requirement: -2 means medals on two levels, 50000 means a career
    // total of that much. The 0 above covers an open level as well as one without level info.
    return info->MedalsRequired != 0 ? -info->MedalsRequired : info->CareerTotalRequired;
}

int Career_GetHighestOpenLevel()
{
    int highest = 0;
    // Since levels open in order, the last open one found is the highest. The answer is 0 even if
    // no level is open.
    for (int l = 0; l < kCareerLevels; l++)
        if (Career_IsLevelOpen(l))
            highest = l;
    return highest;
}

// ---- tricks -------------------------------------------------------------------------

bool Career_HasTrick(const SCharacterProgress* record, int trick)
{
    ASSERT_HERE(record != nullptr, "No character progress");
    if (record == nullptr || !TrickOk(trick))
        return false;
    // Trick 37 is bit 5 of word 1.
    return (record->TricksOwned[trick / 32] >> (trick % 32)) & 1u;
}

bool Career_GiveTrick(SCharacterProgress* record, int trick, int price)
{
    ASSERT_HERE(record != nullptr, "No character progress");
    if (record == nullptr || !TrickOk(trick))
        return false;
    record->TricksOwned[trick / 32] |= 1u << (trick % 32);
    // The price is taken without comparing it with Cash or asking whether the trick is already
    // owned, so such tests belong before the call.
    record->Cash -= price;
    return true;
}

void Career_SetAssignedTrick(SCharacterProgress* record, int slot, int trick)
{
    ASSERT_HERE(record != nullptr, "No character progress");
    ASSERT_HERE(slot >= 0 && slot < kAssignSlots, "Assignable trick out of range");
    if (record != nullptr && slot >= 0 && slot < kAssignSlots && TrickOk(trick))
        record->AssignedTricks[slot] = uint8_t(trick);
}

bool Career_SetSpecialTrick(SCharacterProgress* record, int key, int trick)
{
    ASSERT_HERE(record != nullptr, "No character progress");
    if (record == nullptr || !TrickOk(trick))
        return false;
    // Keys compare as signed bytes: the empty key matches -1.
    const auto heldBy = [&](int s) { return int8_t(record->SpecialKeys[s]) == int8_t(key); };
    // Clearing comes before the key's range check. The job is done even if no slot held the key,
    // hence true in either case.
    if (trick == kEmpty) {
        for (int s = 0; s < kSpecialSlots; s++)
            if (heldBy(s)) {
                record->SpecialTricks[s] = record->SpecialKeys[s] = kEmpty;
                break;
            }
        return true;
    }
    // The trick tables read the key as an index into the combinations.
    if (key < 0 || key >= kSpecialKeys) {
        DEBUG_printf("Special key %d out of range\n", key);
        return false;
    }
    // The key's old slot is freed first. That keeps a key from holding two tricks, and lets it
    // take a new trick even when all five slots are in use.
    for (int s = 0; s < kSpecialSlots; s++)
        if (heldBy(s))
            record->SpecialTricks[s] = record->SpecialKeys[s] = kEmpty;
    for (int s = 0; s < kSpecialSlots; s++)
        if (record->SpecialTricks[s] == kEmpty) {
            record->SpecialTricks[s] = uint8_t(trick);
            record->SpecialKeys[s] = uint8_t(key);
            return true;
        }
    // All five slots belong to other keys. None was cleared in that case, so the record is as it
    // was.
    return false;
}

// ---- the checklist ------------------------------------------------------------------

void Career_ChecklistScreen()
{
    constexpr const char* kFontName = "r7goal.fnt";
    Font* loaded = FontManager::LoadFont(kFontName);
    // Scale, colour and alignment are set on this copy and not on the font the manager handed out.
    Font font;
    if (loaded != nullptr)
        font = *loaded;
    font.mScale = 4096;
    font.setRGB(128, 128, 128);
    Sprite2* prompt = LoadScreen_TakePictures("r7bgd6.bmp");
    auto* tick = new Sprite2(const_cast<char*>("r7_scrib.bmp"), 1, 64, 64);
    const SLevelInfo* info = Level_Info(GLevel);

    LoadScreen_DrawTwice([&](int pass) {
        // Without the font or the level info the rows are left out, but the prompt is still drawn.
        if (loaded != nullptr && info != nullptr) {
            char line[96];
            std::snprintf(line, sizeof line, "%s Checklist", Text(info->Name));
            // The font keeps its alignment between prints, so it is set again before the title,
            // the goal text and the cash.
            font.mHAlign = 1;
            font.print(256, 40, line, 0);
            for (int n = 0; n < kGoals; n++) {
                const SLevelGoal& g = info->Goals[n];
                if (Career_GoalDone(n))
                    tick->draw(105, 50 + 16 * n, 0);
                font.mHAlign = 0;
                // Rows are 16 apart, so the tenth is at 60 + 16 x 9 = 204, just above the prompt
                // at 213. A goal without a checklist text shows its name.
                font.print(130, 60 + 16 * n, Text(g.ChecklistText != nullptr ? g.ChecklistText : g.Name), 0);
                std::snprintf(line, sizeof line, "$%d", g.Cash);
                font.mHAlign = 2;
                font.print(407, 60 + 16 * n, line, 0);
            }
        }
        // The prompt belongs to pass 1 alone; half its width is taken off 256 to centre it there.
        if (pass == 1 && prompt != nullptr)
            prompt->draw(256 - prompt->getWidth() / 2, 213, 0);
    });
    // Freed only after LoadScreen_DrawTwice, as the drawing function uses the sprite through a
    // reference.
    delete tick;
    if (loaded != nullptr)
        FontManager::UnloadFont(kFontName);
}

// Assigns to the existing object, so CareerSave and the other references into it stay bound.
void Career_ResetForTest() { gCareer = {}; }
CORVEL_RESET("career", 560, Career_ResetForTest)
