// The skater's animation and sound names against the data that fixes their
// numbers: the code and its tests use only the names, so a wrong number in a
// name shows here and nowhere else.
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "pc/soundlib.h"
#include "base/fileio.h"
#include "world/skater/trick.h"
#include "support/gameheap.h"
#include "support/tempdir.h"
#include "support/trickfile.h"

namespace {

// Works on its own copy of the string, so the caller's text is unchanged; the sound test passes
// both file names through here and so compares them without regard to case.
std::string Lower(std::string s)
{
    // std::tolower is defined only for EOF and the values of an unsigned char, so a char that may
    // be negative has to pass through unsigned char first.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The entry of the effect in the bank, or null.
const SoundBankEntry* Find(int bank, int id)
{
    // The loop covers the bank's whole row but gives up at the entry with id -1, so an id standing
    // behind that end mark is not found. Of two entries with the same id the first is returned.
    for (const SoundBankEntry& e : SoundBankTable[bank]) {
        if (e.id == -1)
            break;
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// Unlike Find, this reads each bank's row to its full length and does not stop at -1, so an id
// behind an end mark is seen too. An entry with an empty name has no file and does not count.
bool AnyBankHasAFileFor(int id)
{
    for (int bank = 0; bank < kSoundBanks; bank++)
        for (const SoundBankEntry& e : SoundBankTable[bank])
            if (e.id == id && e.name[0] != '\0')
                return true;
    return false;
}

} // namespace

// Each name's file in a bank that holds it (the name says what that file is),
// and whether it loops; bank -1 where no bank holds a file for the effect.
TEST(SkaterSounds, NamesMatchTheFilesTheBanksLoad)
{
    // The name column takes the constant's value from the header and the number column repeats it
    // as a literal, so a renumbered constant fails on its own row. The file may be null only where
    // the bank is -1, because those rows leave the loop before the file is read. An empty file
    // name, as for 179 in bank 1, means that the bank has the entry but no file for it.
    struct Row {
        int name, number, bank;
        const char* file;
        bool loops;
    } rows[] = {
        {kSfxLandConcrete, 5, 4, "landconcrete1", false},
        {kSfxLandWood, 200, 4, "landwoodB", false},
        {kSfxLandDirt, 202, 6, "landdirt3", false},
        {kSfxLandMetal, 203, 4, "landdumpster", false},
        {kSfxOllieConcrete, 6, 4, "CollieD", false},
        {kSfxOllieMetal, 199, 4, "mollieA", false},
        {kSfxOllieWood, 198, 4, "olliewoodA", false},
        {kSfxBoneless, 180, 1, "boneless09", false},
        {kSfxPush, 34, 1, "pump1", false},
        {kSfxCarve, 232, 1, "trucksqueak4", false},
        {kSfxStanceTurn1, 174, 1, "180_1", false},
        {kSfxStanceTurn2, 175, 1, "180_2", false},
        {kSfxBrakeSlide1, 176, 1, "cess11", false},
        {kSfxBrakeSlide2, 177, 1, "cess01", false},
        {kSfxBrakeSlowRelease, 2, 1, "boneless09", false},
        {kSfxWind, 7, 1, "wheels01", true},
        {kSfxWallrideRoll, 15, 1, "rollwall06", true},
        {kSfxRollConcrete, 0, 4, "rollconcrete02", true},
        {kSfxRollConcrete2, 56, 6, "rollconcrete02", true},
        {kSfxRollWood, 1, 4, "rollwoodA", true},
        {kSfxRollWood2, 119, 9, "rollwoodA", true},
        {kSfxRollTile, 57, 6, "rolltile1", true},
        {kSfxRollTile2, 73, 9, "rolltile1", true},
        {kSfxRollGrass, 61, 6, "rollgrass03a", true},
        {kSfxRollMetal, 55, 4, "rollmetalsmooth2a", true},
        {kSfxRollCorrugatedMetal, 71, 4, "rollcorrugatedmetal", true},
        {kSfxRollTerrain3, 33, -1, nullptr, false},
        {kSfxRollTerrain6, 72, -1, nullptr, false},
        {kSfxRollTerrain14, 105, -1, nullptr, false},
        {kSfxRollConcreteLevel7, 169, -1, nullptr, false},
        {kSfxRollTileLevel8, 171, -1, nullptr, false},
        {kSfxRollMetalLevel8, 143, -1, nullptr, false},
        {kSfxGrindConcrete, 206, 6, "grindconcrete03", true},
        {kSfxSlideConcrete, 11, 6, "slideconcrete10", true},
        {kSfxGrindConcrete2, 207, 6, "grindconcrete12", true},
        {kSfxSlideConcrete2, 211, 6, "slideconcrete04", true},
        {kSfxGrindMetal, 12, 6, "grindmetal03", true},
        {kSfxSlideMetal, 209, 6, "slidemetalX", true},
        {kSfxGrindMetal2, 208, 6, "grindmetal03", true},
        {kSfxSlideMetal2, 212, 6, "slidemetalX", true},
        {kSfxMetalOn, 214, 6, "metalon09", false},
        {kSfxMetalOnSparks, 213, 6, "metalon09", false},
        {kSfxMetalOnSparks2, 215, 6, "metalon09", false},
        {kSfxMetalOff, 16, 6, "metaloffb", false},
        {kSfxWallrideStart, 179, 1, "", false},
        {kSfxHitFence, 53, 6, "hitfenceX", false},
        {kSfxHitMetalWall, 40, 4, "hitmetalwall2", false},
        {kSfxHitMetalWallLevel8, 137, -1, nullptr, false},
        {kSfxGrunt, 28, 1, "Mgrunt02", false},
        {kSfxGrunt + 1, 29, 1, "Mgrunt03", false},
        {kSfxGrunt + 2, 30, 1, "Mgrunt07", false},
        {kSfxGruntOtherVoice, 31, -1, nullptr, false},
        {kSfxEnterWater, 43, -1, nullptr, false},
        {kSfxGap, 161, 1, "HUD_jumpgap", false},
        {kSfxCleanLanding, 188, 1, "HUD_perfecttrickB", false},
        {kSfxSketchyLanding, 189, 1, "HUD_trickslopA", false},
        {kSfxClockBeep, 22, 1, "timeoutA", false},
        {kSfxContestBuzzer, 160, 6, "buzzer1", false},
        {kSfxGoalCollected, 20, 1, "collect03", false},
        {kSfxGraffitiTag, 24, -1, nullptr, false},
        {kSfxGraffitiSteal, 25, -1, nullptr, false},
    };
    for (const Row& r : rows) {
        // The grunts are checked as one run: kSfxGrunt is 28, and adding 1 and 2 must give 29 and
        // 30.
        EXPECT_EQ(r.name, r.number);
        // A row without a bank asserts absence: if a bank gained a file for the effect, the row
        // would fail and need a bank and a file name.
        if (r.bank < 0) {
            EXPECT_FALSE(AnyBankHasAFileFor(r.name)) << r.number;
            continue;
        }
        const SoundBankEntry* e = Find(r.bank, r.name);
        // ASSERT and not EXPECT, since the next lines read through the pointer. A missing entry
        // therefore ends the test and the rows after it are not checked.
        ASSERT_NE(e, nullptr) << r.number << " in bank " << r.bank;
        EXPECT_EQ(Lower(e->name), Lower(r.file)) << r.number;
        // The entry keeps the loop mark as a number, so it is reduced to true or false before the
        // comparison.
        EXPECT_EQ(e->loop != 0, r.loops) << r.number;
    }
    EXPECT_EQ(kSfxNone, -1) << "the effect id SFX_PlayX ignores";
}

// The animations the skater's own code starts must be among those every
// player's model keeps; the others come with the trick scripts.
TEST(SkaterAnims, NumbersAndTheOnesTheModelKeeps)
{
    // A row with startedHere false has just its number checked; whether the model keeps that
    // animation is left open, and its presence in the list is not a failure.
    struct Row {
        int name, number;
        bool startedHere;
    } rows[] = {
        {kAnimRoll, 0, true},
        {kAnimPush, 1, true},
        {kAnimPushKick2, 2, false},
        {kAnimPushKick, 3, true},
        {kAnimOllie, 4, true},
        {kAnimLand, 5, true},
        {kAnimLeanLeft, 6, true},
        {kAnimLeanRight, 7, true},
        {kAnimCrouch, 8, true},
        {kAnimCrouchLeanLeft, 9, true},
        {kAnimCrouchLeanRight, 10, true},
        {kAnimEndsLikeHitWall, 11, false},
        {kAnimHitWall, 12, true},
        {kAnimNollie, 13, true},
        {kAnimAir, 14, true},
        {kAnimLandCrouched, 25, true},
        {kAnimRollOffCrouched, 26, true},
        {kAnimRollOff, 27, true},
        {kAnimNoTurnAround, 34, false},
        {kAnimWallrideRight, 35, true},
        {kAnimWallrideLeft, 36, true},
        {kAnimBailImpact, 46, false},
        {kAnimScriptRise48, 48, false},
        {kAnimBrakeSlow, 49, true},
        {kAnimScriptRise123, 123, false},
        {kAnimScriptRise124, 124, false},
        {kAnimScriptRise125, 125, false},
        {kAnimScriptRise126, 126, false},
        {kAnimStanceTurn, 130, true},
        {kAnimBrakeSlide, 131, true},
        {kAnimBoneless, 145, true},
        {kAnimScriptRise147, 147, false},
        {kAnimScriptRise148, 148, false},
        {kAnimScriptRise149, 149, false},
        {kAnimScriptRise151, 151, false},
        {kAnimScriptRise152, 152, false},
        {kAnimNollieSwitch, 162, true},
        {kAnimNollieSwitchCrouched, 163, true},
    };
    // The list is rebuilt with the trick file: skater 0 has no tricks.
    TempDir dir;
    // The heap scope is built from the directory, so the directory has to come first and, being
    // destroyed in reverse order, also outlives it.
    GameHeapScope heap(dir);
    // The file must be on disk before Trick_PrepareSkaterTricks, which loads it when no trick file
    // is in memory.
    dir.write("data/tricks.bin", fixture::TrickFile().bytes());
    FileIO_Init();
    Trick_PrepareSkaterTricks();
    const int16_t* begin = SkaterAnimList;
    // The list is cut at its first -1, which closes the fixed part. If there were no -1, end would
    // be the end of the array and the searches below would still stay inside it.
    const int16_t* end = std::find(begin, begin + kSkaterAnimListSize, -1);
    for (const Row& r : rows) {
        EXPECT_EQ(r.name, r.number);
        if (r.startedHere) {
            // Searching just up to end matters: an animation found behind the first -1 would have
            // come from a trick script and would not show that the fixed part holds it.
            EXPECT_NE(std::find(begin, end, r.name), end) << r.number;
        }
    }
}
