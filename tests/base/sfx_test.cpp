/*
 * Checks sound banks and voices by their visible results: the open bank numbers, the count of
 * occupied slots, the log text and the mixed samples. Each test builds its own SoundEnv and writes
 * the bank files first, since opening a bank loads its files into slots and points SoundEffectMap
 * at them. Playing an effect number then goes through that map and returns the slot as the handle
 * for stopping or changing the voice. With each file holding a constant 10000, a single mixed
 * sample tells how many voices sound and at what level.
 */
#include "base/sfx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/soundlib.h"
#include "support/sound_env.h"
#include "support/wav_writer.h"

namespace {

using namespace wavw;

// Every file of the banks present, each a constant 10000 at 44100 Hz.
void writeBankFiles(SoundEnv& env)
{
    // Entries with id -1 or an empty name have no file to write, so tests can count on those
    // effects staying unloaded.
    Format f;
    f.rate = 44100;
    for (const SoundBank& bank : SoundBankTable)
        for (const SoundBankEntry& e : bank)
            if (e.id != -1 && e.name[0] != '\0')
                env.writeWav(e.name, Wav(f, Pcm16Repeat(10000, 2000)));
}

// Counts any state other than free, so a loaded slot counts whether or not it is playing.
int usedSlots()
{
    int n = 0;
    for (const SoundSlot& s : SoundSlots)
        n += s.state != SOUNDSLOT_FREE;
    return n;
}

// Log text without the per-file load lines.
std::string withoutLoads(const std::string& log)
{
    // Copies the log line by line, each with its newline, and drops those that start with the 11
    // characters of the load prefix. A last line without a newline runs to the end of the text and
    // is kept or dropped in the same way.
    std::string out;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        end = end == std::string::npos ? log.size() : end + 1;
        if (log.compare(pos, 11, "Load Sound ") != 0)
            out += log.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

// Bank 0 is a real bank that fills no slots, which is why "none open" has to be -1 and not 0. The
// slot count alone can't tell the two apart.
TEST(SfxBanks, GameBankNames)
{
    const struct {
        const char* name;
        int bank; // -1: none opened
        int slots;
        const char* log;
    } cases[] = {
        {"shell.vab", 0, 0, "\tVAB OPENED: shell.vab, 0\r\n"},
        {"rokel7.vab", 1, 42, "\tVAB OPENED: rokel7.vab, 1\r\n"},
        {"rokel7g.vab", 1, 42, "\tVAB OPENED: rokel7g.vab, 1\r\n"},
        {"rokel7p.vab", 3, 45, "\tVAB OPENED: rokel7p.vab, 3\r\n"},
        // Names compare exactly.
        {"ROKEL7.VAB", -1, 0, "\tATTEMPT TO OPEN VAB: ROKEL7.VAB\r\n"},
        {"rokel7", -1, 0, "\tATTEMPT TO OPEN VAB: rokel7\r\n"},
        {"lvl4", -1, 0, "\tATTEMPT TO OPEN VAB: lvl4\r\n"},
    };
    for (const auto& c : cases) {
        // A new environment for each case, so that a bank opened by one name can't carry over to
        // the next; an unknown name behaves differently when a bank is already open.
        SoundEnv env;
        writeBankFiles(env);
        SFX_OpenVAB(c.name);
        EXPECT_EQ(SFX_GameBank, c.bank) << c.name;
        EXPECT_EQ(SFX_LevelBank, -1) << c.name;
        EXPECT_EQ(usedSlots(), c.slots) << c.name;
        EXPECT_EQ(withoutLoads(env.newLog()), c.log) << c.name;
    }
}

// The level call appends ".vab" itself, so a name that already has it is looked up as
// rokel7.vab.vab and opens nothing. Banks 5, 7 and 8 open without filling a slot.
TEST(SfxBanks, LevelBankNames)
{
    const struct {
        const char* level;
        int bank;
        int slots;
        const char* log;
    } cases[] = {
        {"lvl4", 4, 38, "\tVAB OPENED: lvl4.vab, 4\r\n"},
        {"lvl5", 5, 0, "\tVAB OPENED: lvl5.vab, 5\r\n"},
        {"mar", 6, 53, "\tVAB OPENED: mar.vab, 6\r\n"},
        {"lvl7", 7, 0, "\tVAB OPENED: lvl7.vab, 7\r\n"},
        {"lvl8", 8, 0, "\tVAB OPENED: lvl8.vab, 8\r\n"},
        {"lvl9", 9, 54, "\tVAB OPENED: lvl9.vab, 9\r\n"},
        {"lvl1", -1, 0, "\tATTEMPT TO OPEN VAB: lvl1.vab\r\n"},
        {"rokel7.vab", -1, 0, "\tATTEMPT TO OPEN VAB: rokel7.vab.vab\r\n"},
    };
    for (const auto& c : cases) {
        SoundEnv env;
        writeBankFiles(env);
        SFX_OpenLevelVAB(c.level);
        EXPECT_EQ(SFX_LevelBank, c.bank) << c.level;
        EXPECT_EQ(SFX_GameBank, -1) << c.level;
        EXPECT_EQ(usedSlots(), c.slots) << c.level;
        EXPECT_EQ(withoutLoads(env.newLog()), c.log) << c.level;
    }
}

TEST(SfxBanks, AnUnknownNameKeepsTheOpenBankAndLoadsItAgain)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7.vab");
    // Effect 176 serves as a probe: its slot shows which copy of the bank the map points at.
    const int first = SoundEffectMap[176];
    SFX_OpenVAB("nothing.vab");
    EXPECT_EQ(SFX_GameBank, 1);
    // Both copies stay loaded, 2 * 42 slots, and the map has moved on to the second copy, 42 slots
    // further.
    EXPECT_EQ(usedSlots(), 84);
    EXPECT_EQ(SoundEffectMap[176], first + 42);
    EXPECT_EQ(withoutLoads(env.newLog()), "\tVAB OPENED: rokel7.vab, 1\r\n\tVAB OPENED: nothing.vab, 1\r\n");
}

TEST(SfxBanks, ClosingFreesTheBankOnce)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7p.vab");
    SFX_OpenLevelVAB("mar");
    ASSERT_EQ(usedSlots(), 45 + 53);
    // Reading the log here discards the opening lines, so the next comparison sees just what
    // closing writes.
    env.newLog();

    SFX_CloseLevelVAB();
    EXPECT_EQ(SFX_LevelBank, -1);
    EXPECT_EQ(usedSlots(), 45);
    SFX_CloseLevelVAB();
    // Two calls but one line: the second close finds the level bank at -1 and does nothing.
    EXPECT_EQ(env.newLog(), "\tVAB CLOSED: 6\r\n");

    // Shut-down stops everything and closes the game bank only.
    SFX_OpenLevelVAB("lvl9");
    const int slot = SFX_PlayX(1, 8192, 0);
    ASSERT_GE(slot, 0);
    env.newLog();
    SFX_Shutdown();
    EXPECT_EQ(SFX_GameBank, -1);
    EXPECT_EQ(SFX_LevelBank, 9);
    EXPECT_EQ(usedSlots(), 54);
    EXPECT_EQ(SoundSlots[slot].state & SOUNDSLOT_PLAYING, 0);
    // The game bank is already closed by the shut-down, so this call must not add a second line.
    SFX_CloseVAB();
    EXPECT_EQ(env.newLog(), "\tVAB CLOSED: 3\r\n");
}

// Effect -1 is the agreed "no effect" and stays out of the log, while other numbers that can't
// play return -1 and log an error. The numbers just past both ends of the map, -2 and 341, must be
// refused before the map is indexed.
TEST(SfxPlay, PlayingEffectsByNumber)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7.vab");
    SFX_OpenLevelVAB("lvl5"); // an empty bank: its effects stay unloaded
    env.newLog();
    const struct {
        int id;
        bool plays;
    } cases[] = {
        {176, true},  {7, true},    {187, true}, {-1, false},                     // no effect: silent
        {179, false},                                                             // an entry without a file
        {0, false},                                                               // not in the bank
        {341, false}, {342, false}, {-2, false}, {32767, false}, {-32768, false}, // outside the map
    };
    for (const auto& c : cases) {
        const int handle = SFX_PlayX(c.id, 8192, 0);
        const std::string log = env.newLog();
        if (c.plays) {
            EXPECT_EQ(handle, SoundEffectMap[c.id]) << c.id;
            EXPECT_EQ(SoundSlots[handle].state & SOUNDSLOT_PLAYING, SOUNDSLOT_PLAYING) << c.id;
            EXPECT_EQ(log, "") << c.id;
        } else if (c.id == -1) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(handle, -1) << c.id;
            EXPECT_EQ(log, "\t\tERROR: Attempt to play unloaded sound: " + std::to_string(c.id) + "\r\n");
        }
    }
}

// The volume scale isn't linear: 16384 plays the samples unchanged at 10000, while half of that,
// 8192, gives 1000.
TEST(SfxPlay, TheUsualVolumeIsATenthAndPitchChangesNothing)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7.vab");
    for (int pitch : {0, 100, 4096, -500}) {
        const int handle = SFX_PlayX(20, 8192, pitch);
        ASSERT_GE(handle, 0);
        const std::vector<int> out = SoundEnv::mixLeft(100);
        for (int v : out)
            ASSERT_EQ(v, 1000) << "pitch " << pitch;
        // Each voice is stopped before the next starts; otherwise their levels would add up and
        // hide what the pitch does.
        SFX_Stop(handle);
        EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{0});
    }
    const int full = SFX_PlayX(20, 16384, 0);
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{10000});
    SFX_Stop(full);
}

TEST(SfxPlay, StopPauseAndResume)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7.vab");
    const int a = SFX_PlayX(176, 16384, 0);
    const int b = SFX_PlayX(177, 16384, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Two voices at full volume add up, 10000 + 10000, so the later sums show which of them still
    // sound.
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{20000});
    SFX_PauseAll();
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{0});
    SFX_ResumeAll();
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{20000});
    SFX_Stop(b);
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{10000});
    // No voice, or a number that is no slot: nothing happens.
    for (int handle : {-1, 500, -7})
        SFX_Stop(handle);
    // Still one voice at 10000: the invalid handles neither stopped it nor, as the last check
    // shows, logged an error.
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{10000});
    SFX_StopAll();
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{0});
    EXPECT_EQ(SoundSlots[a].state & SOUNDSLOT_PLAYING, 0);
    EXPECT_EQ(env.newLog().find("ERROR"), std::string::npos);
}

// A playing voice's level follows SFX_SetVolume: 0 silences it, 8192 gives
// what SFX_PlayX gives at 8192, the louder side counts; -1 and other numbers
// that are no voice change nothing.
TEST(SfxPlay, SetVolumeChangesThePlayingVoicesLevel)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7.vab");
    const int handle = SFX_PlayX(176, 16384, 0);
    ASSERT_GE(handle, 0);
    env.newLog();
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{10000});
    SFX_SetVolume(handle, 0, 0);
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{0});
    SFX_SetVolume(handle, 8192, 8192);
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{1000});
    // The sides differ here, and the left output follows the right side's 16384 because the louder
    // one sets the level for both.
    SFX_SetVolume(handle, 0, 16384);
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{10000});
    for (const int other : {-1, 500})
        SFX_SetVolume(other, 0, 0);
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{10000});
    EXPECT_EQ(env.newLog(), "");
}

// These calls must leave a playing voice alone, so one is started first and checked after them
// all.
TEST(SfxPlay, CallsWithoutACounterpartDoNothing)
{
    SoundEnv env;
    writeBankFiles(env);
    SFX_OpenVAB("rokel7.vab");
    const int handle = SFX_PlayX(176, 8192, 0);
    env.newLog();
    SFX_Init();
    SFX_SetLevelSoundMode(0);
    SFX_SetPitch(handle, 0x3FF);
    SFX_UpdatePositional(handle, nullptr, 0);
    const uint16_t block[4] = {1, 2, 3, 4};
    SFX_TriggerSoundBlock(block);
    SFX_TriggerSoundCmd(7);
    SFX_ScriptSoundCmd1(7);
    SFX_ScriptSoundCmd2(7);
    SFX_ResetState();
    SFX_HardReset();
    // Neither call starts a voice; a second one would raise the mixed sample below above 1000.
    EXPECT_EQ(SFX_PlayPositional(176, nullptr, 0), -1);
    EXPECT_EQ(SFX_PlayStereo(176, 8192, 8192, 0), -1);
    EXPECT_EQ(SFX_GetPitch(handle), -1);
    // The voice plays on untouched, at its volume.
    EXPECT_EQ(SoundEnv::mixLeft(1), std::vector<int>{1000});
    EXPECT_EQ(usedSlots(), 42);
    EXPECT_EQ(env.newLog(), "");
}

} // namespace
