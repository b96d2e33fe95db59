/*
 * Checks the sound library from its bank table to the mixed samples, on WAV files that the tests
 * write themselves. A load puts a file's samples into the lowest free entry of SoundSlots; a bank
 * load also records the slot in SoundBankTable and, by effect id, in SoundEffectMap, while playing
 * works on the slot number. These tables are global, so the tests that load or play start by
 * creating a SoundEnv, except for one that checks the library while it has no device. Results are
 * read from the tables, the locked buffers, the mixer and the log, where newLog returns what was
 * added since its last call.
 */
#include "pc/soundlib.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/sysexit.h"
#include "pc/pchost.h"
#include "support/sound_env.h"
#include "support/wav_writer.h"

namespace {

using namespace wavw;

// The banks as the game ships them: "id name" with "loop" after looping
// entries and "(none)" for entries without a file.
const std::map<int, std::string> kBankLists = {
    {1, "176 cess11, 177 cess01, 174 180_1, 175 180_2, 178 trickflipstart, 2 boneless09, 34 pump1, 7 wheels01 loop, "
        "179 (none), 15 rollwall06 loop, 180 boneless09, 232 trucksqueak4, 231 bodysmackc, 191 land2, 192 headsmackb, "
        "229 wipeout3hit1, 230 wipeout3hit2, 193 wipeout1board, 194 wipeout2board, 195 wipeoutboard4, 196 (none), 197 "
        "(none), 23 boneless09, 17 timeoutA, 19 video1d1, 20 collect03, 21 video1d1, 18 HUD_scoreE, 22 timeoutA, 161 "
        "HUD_jumpgap, 162 HUD_specialtrickAA, 188 HUD_perfecttrickB, 189 HUD_trickslopA, 190 money10, 159 video1b, 288 "
        "collect03, 28 Mgrunt02, 29 Mgrunt03, 30 Mgrunt07, 181 Mimpact03, 182 Mimpact13, 183 Mgrunt12, 184 (none), 185 "
        "Mnutter07, 186 Mnutter12, 187 Mnutter13"},
    {3, "176 cess11, 177 cess01, 174 180_1, 175 180_2, 178 trickflipstart, 2 boneless09, 34 pump1, 7 wheelspin loop, "
        "179 cess11, 15 rollwall06 loop, 180 boneless09, 232 trucksqueakb, 231 bonysmackC, 191 headsmack3, 192 "
        "headsmackb, 229 wipeout3hit1, 230 wipeout3hit2, 193 wipeout1board, 194 wipeout2board, 195 wipeout4board, 196 "
        "wipeout1foley, 197 wipeout2foley, 23 boneless09, 17 HUD_timeoutA, 19 HUD_jumpgap, 20 HUD_jumpgap, 21 "
        "HUD_jumpgap, 18 HUD_scoreE, 22 HUD_timeoutA, 161 HUD_jumpgap, 162 HUD_specialtrickAA, 188 HUD_perfecttrickB, "
        "189 HUD_trickslopC, 190 cess11, 159 cess11, 28 Mgrunt02, 29 Mgrunt03, 30 Mgrunt07, 181 Mgrunt12, 182 "
        "Mimpact02, 183 Mimpact03, 184 Mimpact13, 185 Mnutter07, 186 Mnutter12, 187 Mnutter13"},
    {4, "1 rollwoodA loop, 0 rollconcrete02 loop, 55 rollmetalsmooth2a loop, 71 rollcorrugatedmetal loop, 198 "
        "olliewoodA, 6 CollieD, 199 mollieA, 297 mollie2, 200 landwoodB, 5 landconcrete1, 203 landdumpster, 298 "
        "landmetal3, 12 grindmetal03 loop, 207 grindconcrete12 loop, 209 slidemetalX loop, 211 slideconcrete10 loop, "
        "213 metalon09, 214 metalon09, 16 metaloffB, 40 hitmetalwall2, 60 hittrash, 69 trashbounce, 106 (none), 107 "
        "(none), 299 hitwoodslats, 256 hitdockdoors, 42 glasspane, 300 hitcargonet2, 100 cratebreak1, 301 captain04, "
        "302 captain05, 305 helitakeoff, 306 helihitroof2, 307 (none), 308 rampfall1, 309 rampfall2, 310 propstart, "
        "311 proploop4 loop, 312 propdie2, 313 windtunnelblade, 314 windtunnel1 loop"},
    {6, "1 rollwoodA loop, 0 rollconcrete14 loop, 56 rollconcrete02 loop, 57 rolltile1 loop, 61 rollgrass03a loop, 33 "
        "(none) loop, 55 rollmetal01 loop, 198 olliewooda, 6 collied, 199 molliea, 200 landwoodb, 5 landconcrete1, 202 "
        "landdirt3, 203 trashbounce, 35 trashbounce, 12 grindmetal03 loop, 206 grindconcrete03 loop, 207 "
        "grindconcrete12 loop, 208 grindmetal03 loop, 209 slidemetalX loop, 211 slideconcrete04 loop, 11 "
        "slideconcrete10 loop, 212 slidemetalX loop, 213 metalon09, 214 metalon09, 215 metalon09, 16 metaloffb, 40 "
        "hitdumpsterX, 64 hitdumpsterX, 53 hitfenceX, 60 trashbounce, 69 trashbounce, 221 eurosiren, 222 crowdA04, 223 "
        "crowdD06, 236 crowd2, 237 crowd3, 268 lampostdieX1, 224 lamppostdieX2, 225 bulbexplodeX, 226 boardsmashX, 227 "
        "seagull1, 228 seagull2, 86 spark2x, 243 fountaina loop, 152 drip6, 153 drips5, 274 frenchpa01x, 275 "
        "frenchpa08, 276 frenchpa09b, 277 frenchpa11, 51 judgescore, 52 leaderboard2a, 160 buzzer1"},
    {9, "1 rollwoodA loop, 56 rollconcrete14 loop, 0 rollconcrete02 loop, 73 rolltile1 loop, 119 rollwoodA loop, 198 "
        "olliewoodA, 6 CollieD, 199 ollievan, 200 landwoodB, 5 landconcrete1, 35 copingland05, 12 grindmetal03 loop, "
        "206 grindconcrete03 loop, 207 grindconcrete12 loop, 208 grindmetal03 loop, 209 slidemetalX loop, 211 "
        "slideconcrete04 loop, 11 slideconcrete10 loop, 212 slidemetalX loop, 213 metalon09, 214 metalon09, 215 "
        "metalon09, 16 metaloffB, 40 hitfenceX, 53 hitfenceX, 257 hitsodamachine, 82 hitpylon01, 80 hitpylon01, 81 "
        "hitpylon01, 104 hitpylon01, 102 hitpylon01, 103 hitpylon01, 106 hitpylon01, 107 hitpylon05, 278 "
        "hitpaddedpole2, 279 hitbrickwall, 256 hitdockdoors, 222 crowdA04, 47 crowdL02, 50 crowdD06, 49 crowdL02, 48 "
        "crowdF02, 280 paannouncer, 281 unlatch3, 282 hum1 loop, 283 hum1 loop, 284 hitbushX, 245 hum1, 269 birdsong3, "
        "270 birdsong4, 271 birdsong5, 51 judgescore, 52 leaderboard2a, 160 buzzer1"},
};

struct Expected {
    int id;
    std::string name;
    bool loop;
};

// The blank before an id is skipped by >>, and a missing third word just leaves `loop` empty.
// "(none)" becomes an empty name, which is how the table holds an entry without a file, and such
// an entry can still loop, as in "33 (none) loop".
std::vector<Expected> parseList(const std::string& list)
{
    std::vector<Expected> entries;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::stringstream words(item);
        Expected e{};
        std::string loop;
        words >> e.id >> e.name >> loop;
        if (e.name == "(none)")
            e.name.clear();
        e.loop = loop == "loop";
        entries.push_back(e);
    }
    return entries;
}

// A file that can be told apart from every other: its own length and level.
std::string fixture(int index) { return Wav(Format{}, Pcm16Repeat(int16_t(100 + index), size_t(4 + index))); }

// Returns a text in brackets when there is nothing to read, so a comparison fails with the reason
// in its message. The slot has to be a valid index, as it is used unchecked.
std::string bufferBytes(int slot)
{
    plat::SoundBuffer* b = SoundSlots[slot].buffer;
    if (b == nullptr)
        return "(no buffer)";
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // A lock of the whole length from offset 0 does not wrap, so the first part holds all the
    // bytes and the second is only handed back to Unlock.
    if (b->Lock(0, b->Bytes(), &p1, &n1, &p2, &n2) != plat::OK)
        return "(lock failed)";
    std::string bytes(static_cast<char*>(p1), n1);
    b->Unlock(p1, n1, p2, n2);
    return bytes;
}

// Whether `text` fits `pattern`, where '*' stands for any run of characters
// other than blanks and line ends (a source path) and '#' for one or more digits.
bool matches(const char* pattern, const char* text)
{
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*' || *pattern == '#') {
        const bool digits = *pattern == '#';
        // Tries the rest of the pattern after each possible length, shortest first. The try comes
        // before the stop test, because the character that ends the run may be the one the rest
        // begins with: for "#:" and "12:" nothing is tried at 1, as a digit is still needed, the
        // try at 2 fails, and the one at the colon matches.
        for (const char* t = text;; ++t) {
            if ((!digits || t != text) && matches(pattern + 1, t))
                return true;
            if (*t == '\0' || (digits ? !std::isdigit(static_cast<unsigned char>(*t)) : (*t == ' ' || *t == '\n')))
                return false;
        }
    }
    return *pattern == *text && matches(pattern + 1, text + 1);
}

bool matches(const std::string& pattern, const std::string& text) { return matches(pattern.c_str(), text.c_str()); }

int usedSlots()
{
    int n = 0;
    // A loaded sound at rest has state 0, so a free slot is marked by a value of its own and not
    // by zero.
    for (const SoundSlot& s : SoundSlots)
        n += s.state != SOUNDSLOT_FREE;
    return n;
}

TEST(SoundBanks, TableHoldsTheShippedBanks)
{
    for (int bank : {0, 2, 5, 7, 8})
        EXPECT_EQ(SoundBankTable[bank][0].id, -1) << "bank " << bank;
    // Bank 10 has no end mark of -1: its entries have id 0 and no name, so a walk over it has to
    // stop at the size of the table.
    for (const SoundBankEntry& e : SoundBankTable[10]) {
        EXPECT_EQ(e.id, 0);
        EXPECT_STREQ(e.name, "");
        EXPECT_EQ(e.slot, -1);
    }
    for (const auto& [bank, list] : kBankLists) {
        const std::vector<Expected> entries = parseList(list);
        ASSERT_LT(entries.size(), size_t(kSoundBankEntries));
        for (size_t i = 0; i < entries.size(); ++i) {
            const SoundBankEntry& e = SoundBankTable[bank][i];
            EXPECT_EQ(e.id, entries[i].id) << "bank " << bank << " entry " << i;
            EXPECT_EQ(e.name, entries[i].name) << "bank " << bank << " entry " << i;
            EXPECT_EQ(e.loop != 0, entries[i].loop) << "bank " << bank << " entry " << i;
            EXPECT_EQ(e.slot, -1);
        }
        EXPECT_EQ(SoundBankTable[bank][entries.size()].id, -1) << "bank " << bank << " ends";
    }
}

TEST(SoundBanks, LoadingABankLoadsEveryNamedEntryIntoItsOwnSlot)
{
    // Bank -> entries with files (counted by hand from the lists above).
    const std::map<int, int> loads = {{0, 0},  {1, 42}, {2, 0}, {3, 45}, {4, 38}, {5, 0},
                                      {6, 53}, {7, 0},  {8, 0}, {9, 54}, {10, 0}};
    for (const auto& [bank, count] : loads) {
        SoundEnv env;
        std::vector<Expected> entries;
        if (kBankLists.count(bank))
            entries = parseList(kBankLists.at(bank));
        std::map<std::string, int> fileIndex;
        for (const Expected& e : entries) {
            // A name that several ids share is written once, as boneless09 is for the ids 2, 180
            // and 23 of bank 1. Each of those entries still loads into a slot of its own.
            if (!e.name.empty() && !fileIndex.count(e.name)) {
                const int index = int(fileIndex.size());
                fileIndex[e.name] = index;
                env.writeWav(e.name, fixture(index));
            }
        }
        SOUNDLIB_LoadBank(bank);
        EXPECT_EQ(usedSlots(), count) << "bank " << bank;

        std::string expectedLog;
        std::map<int, int> expectedMap; // the later entry of an id wins
        std::set<int> slots;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Expected& e = entries[i];
            const int slot = SoundBankTable[bank][i].slot;
            if (e.name.empty()) {
                EXPECT_EQ(slot, -1) << "bank " << bank << " entry " << i;
                expectedMap[e.id] = -1;
                continue;
            }
            expectedLog += "Load Sound " + env.soundPath(e.name) + "\n";
            ASSERT_GE(slot, 0) << "bank " << bank << " entry " << i;
            EXPECT_TRUE(slots.insert(slot).second) << "slot " << slot << " given twice";
            // Loaded in order into the lowest free slots.
            EXPECT_EQ(slot, int(slots.size()) - 1);
            EXPECT_EQ(SoundSlots[slot].state, e.loop ? SOUNDSLOT_LOOPS : 0) << e.name;
            const std::string file = fixture(fileIndex[e.name]);
            // The samples are the end of the file, two bytes each: file 0 has four samples, so its
            // last 8 bytes must be in the buffer. As lengths and levels differ, a slot holding
            // another entry's file is found.
            EXPECT_EQ(bufferBytes(slot), file.substr(file.size() - (4 + size_t(fileIndex[e.name])) * 2)) << e.name;
            expectedMap[e.id] = slot;
        }
        for (int id = 0; id < kSoundEffects; ++id) {
            const int expected = expectedMap.count(id) ? expectedMap[id] : -1;
            ASSERT_EQ(SoundEffectMap[id], expected) << "bank " << bank << " effect " << id;
        }
        EXPECT_EQ(env.newLog(), expectedLog) << "bank " << bank;

        // Freeing has to undo all three records of the load, the slot states, the effect map and
        // the table's slots, and it writes no log line.
        SOUNDLIB_FreeBank(bank);
        EXPECT_EQ(usedSlots(), 0);
        for (int id = 0; id < kSoundEffects; ++id)
            ASSERT_EQ(SoundEffectMap[id], -1);
        for (const SoundBankEntry& e : SoundBankTable[bank])
            ASSERT_EQ(e.slot, -1);
        EXPECT_EQ(env.newLog(), "");
    }
}

TEST(SoundBanks, NamesAreFoundWithoutRegardToCase)
{
    SoundEnv env;
    // The file is in capitals and the request in small letters, so on a case-sensitive file system
    // the loader has to look the name up. Four samples of two bytes give the 8 bytes expected
    // below.
    env.dir.write("AUDIO/CESS11.WAV", fixture(0));
    const int slot = SOUNDLIB_LoadWav((std::string(CurrentPath) + "/audio/cess11.wav").c_str());
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(SoundSlots[0].buffer->Bytes(), 8u);
}

TEST(SoundBanks, BanksOutsideTheTableAreIgnored)
{
    SoundEnv env;
    for (int bank : {-1, 11, 1000}) {
        SOUNDLIB_LoadBank(bank);
        SOUNDLIB_FreeBank(bank);
    }
    EXPECT_EQ(usedSlots(), 0);
    EXPECT_EQ(env.newLog(), "");
}

TEST(SoundBanks, WithoutAnAudioFolderEveryLoadFailsAndTheGameGoesOn)
{
    SoundEnv env;
    SOUNDLIB_LoadBank(1);
    EXPECT_EQ(usedSlots(), 0);
    for (int id = 0; id < kSoundEffects; ++id)
        ASSERT_EQ(SoundEffectMap[id], -1);
    const std::string log = env.newLog();
    const std::string path = env.soundPath("cess11");
    // A file that can't be opened logs three lines; one that opens but is refused, as in the
    // broken file test, lacks the ERROR line in the middle. '*' and '#' stand for the source path
    // and line number, which change with the build and with edits.
    const std::string first = "Load Sound " + path + "\nERROR: " + path + " at *soundlib.cpp line #\n" +
                              "\t\tERROR!!!! Loading WAV file " + path + "!!!\r\n";
    const size_t third = log.find('\n', log.find('\n', log.find('\n') + 1) + 1);
    ASSERT_NE(third, std::string::npos);
    EXPECT_TRUE(matches(first, log.substr(0, third + 1))) << log.substr(0, 300);
    size_t loads = 0;
    for (size_t p = log.find("Load Sound "); p != std::string::npos; p = log.find("Load Sound ", p + 1))
        ++loads;
    EXPECT_EQ(loads, 42u);
}

TEST(SoundWav, BrokenFilesAreRefusedAndLeaveTheirSlotFree)
{
    Format pcm;
    Format adpcm;
    adpcm.tag = 2;
    Format shortRecord;
    shortRecord.recordSize = 16;
    const std::string good = Wav(pcm, Pcm16Repeat(500, 8));
    // The two oversized lengths test different things: 0x00100000 is plainly past the end, but
    // 0xFFFFFFF0 plus an offset of 0x20 wraps to 0x10 in 32 bits and would pass a check made on
    // such a sum.
    const struct {
        const char* what;
        std::string file;
        bool loads;
    } cases[] = {
        {"good", good, true},
        {"16-byte format record", Wav(shortRecord, Pcm16Repeat(500, 8)), true},
        {"not PCM", Wav(adpcm, Pcm16Repeat(500, 8)), false},
        {"truncated", good.substr(0, good.size() - 5), false},
        {"data length beyond the file", Riff("WAVE", FmtChunk(pcm) + "data" + U32(0x00100000) + Pcm16Repeat(1, 4)),
         false},
        {"data length beyond any buffer", Riff("WAVE", FmtChunk(pcm) + "data" + U32(0xFFFFFFF0) + Pcm16Repeat(1, 4)),
         false},
        {"not a WAV file", "hello, world", false},
        {"empty file", "", false},
    };
    for (const auto& c : cases) {
        SoundEnv env;
        env.writeWav("x", c.file);
        const std::string path = env.soundPath("x");
        const int slot = SOUNDLIB_LoadWav(path.c_str());
        if (c.loads) {
            EXPECT_EQ(slot, 0) << c.what;
            EXPECT_EQ(env.newLog(), "Load Sound " + path + "\n") << c.what;
            continue;
        }
        EXPECT_EQ(slot, -1) << c.what;
        EXPECT_EQ(env.newLog(), "Load Sound " + path + "\n\t\tERROR!!!! Loading WAV file " + path + "!!!\r\n")
            << c.what;
        EXPECT_EQ(usedSlots(), 0) << c.what;
        // The freed slot is the one the next load takes.
        env.writeWav("y", good);
        EXPECT_EQ(SOUNDLIB_LoadWav(env.soundPath("y").c_str()), 0) << c.what;
    }
}

TEST(SoundWav, AFullSlotTableRefusesTheNextLoad)
{
    SoundEnv env;
    env.writeWav("x", fixture(0));
    const std::string path = env.soundPath("x");
    // Loads are not shared: the same path gets a new slot each time, so this fills the table in
    // order.
    for (int i = 0; i < kSoundSlots; ++i)
        ASSERT_EQ(SOUNDLIB_LoadWav(path.c_str()), i);
    env.newLog();
    // With no slot left the refusal is logged as the ERROR line alone, without the line about
    // loading the WAV file.
    EXPECT_EQ(SOUNDLIB_LoadWav(path.c_str()), -1);
    const std::string line = "Load Sound " + path + "\nERROR: " + path + " at *soundlib.cpp line #\n";
    const std::string log = env.newLog();
    EXPECT_TRUE(matches(line, log)) << log;
    // Slot 77 is now the only free one, so the next load has to search the table and not just go
    // on from the last slot.
    SOUNDLIB_FreeSlot(77);
    EXPECT_EQ(SOUNDLIB_LoadWav(path.c_str()), 77);
}

TEST(SoundWav, WithoutTheLibraryNothingLoadsOrPlays)
{
    TempDir dir;
    dir.write("audio/x.wav", fixture(0));
    // No SoundEnv is made here on purpose: without a device loading returns -1 and the other calls
    // do nothing. The check also makes sure that no earlier test has left the library running.
    ASSERT_EQ(SoundLibDevice, nullptr);
    EXPECT_EQ(SOUNDLIB_LoadWav("audio/x.wav"), -1);
    SOUNDLIB_LoadBank(1);
    SOUNDLIB_Play(0);
    SOUNDLIB_PlayVolume(0, 8192, 0);
    SOUNDLIB_Stop(0);
    SOUNDLIB_PauseAll();
    SOUNDLIB_ResumeAll();
    SOUNDLIB_StopAll();
    EXPECT_EQ(usedSlots(), 0);
}

// Loads a 44100 Hz ramp (1, 2, 3, ...) into a slot.
int loadRamp(SoundEnv& env, const std::string& name, int frames, bool loop)
{
    // Starting at 1 keeps the first frame apart from silence, which is 0, and each value names its
    // frame. At 44100 Hz the values come out of the mixer unchanged, so tests can read the play
    // position from them. `frames` must stay within 32767.
    std::vector<int16_t> ramp;
    for (int i = 1; i <= frames; ++i)
        ramp.push_back(int16_t(i));
    Format f;
    f.rate = 44100;
    env.writeWav(name, Wav(f, Pcm16(ramp)));
    const int slot = SOUNDLIB_LoadWav(env.soundPath(name).c_str());
    // In a bank the loop mark comes from the table entry. A load by path has none, so it is set by
    // hand before the sound is played.
    if (slot >= 0 && loop)
        SoundSlots[slot].state |= SOUNDSLOT_LOOPS;
    return slot;
}

TEST(SoundPlay, VolumeBecomesAttenuation)
{
    SoundEnv env;
    const int slot = loadRamp(env, "x", 10, false);
    ASSERT_GE(slot, 0);
    // trunc(volume / 16384 * 4000) - 4000, held to -10000..0; worked out by hand.
    const struct {
        short volume;
        int32_t hundredths;
    } cases[] = {
        {16384, 0},
        {12288, -1000},
        {8192, -2000},
        {4096, -3000},
        {0, -4000},
        {100, -3976},
        {1, -4000},
        {-1, -4000},
        {-16384, -8000},
        {16385, 0}, // above full level: played at full level, not
                    // refused
        {32767, 0},
        {-24576, -10000},
        {-32768, -10000},
    };
    // For 100 the product is 24.4, cut to 24, which gives -3976. For -1 it is -0.24, and cutting
    // towards zero gives -4000 where rounding down would give -4001. 32767 would come to 3999 and
    // is held at 0; -32768 would come to -12000 and is held at -10000.
    for (const auto& c : cases) {
        SOUNDLIB_PlayVolume(slot, c.volume, 0.0f);
        int32_t got = 1;
        ASSERT_EQ(SoundSlots[slot].buffer->GetVolume(&got), plat::OK);
        EXPECT_EQ(got, c.hundredths) << "volume " << c.volume;
        EXPECT_EQ(SoundSlots[slot].state, SOUNDSLOT_PLAYING);
    }
}

TEST(SoundPlay, StopRewindsAndPauseKeepsThePlace)
{
    SoundEnv env;
    const int a = loadRamp(env, "a", 1000, false);
    const int b = loadRamp(env, "b", 1000, false);
    SOUNDLIB_PlayVolume(a, 16384, 0.0f);
    EXPECT_EQ(SoundEnv::mixLeft(3), (std::vector<int>{1, 2, 3}));
    SOUNDLIB_Stop(a);
    EXPECT_EQ(SoundSlots[a].state, 0);
    EXPECT_EQ(SoundEnv::mixLeft(2), (std::vector<int>{0, 0}));
    SOUNDLIB_Play(a);
    EXPECT_EQ(SoundEnv::mixLeft(2), (std::vector<int>{1, 2}));

    // b is loaded but was never played: pause and resume leave it alone.
    SOUNDLIB_PauseAll();
    // Pausing leaves the playing mark in place, and resuming goes by that mark. So b, with state
    // 0, stays silent: had it started too, the first frame after the resume would be 3 + 1 instead
    // of 3.
    EXPECT_EQ(SoundSlots[a].state, SOUNDSLOT_PLAYING);
    EXPECT_EQ(SoundEnv::mixLeft(2), (std::vector<int>{0, 0}));
    SOUNDLIB_ResumeAll();
    EXPECT_EQ(SoundEnv::mixLeft(2), (std::vector<int>{3, 4}));
    EXPECT_EQ(SoundSlots[b].state, 0);

    SOUNDLIB_StopAll();
    EXPECT_EQ(SoundSlots[a].state, 0);
    SOUNDLIB_ResumeAll();
    EXPECT_EQ(SoundEnv::mixLeft(2), (std::vector<int>{0, 0}));
}

TEST(SoundPlay, AnEndedSoundPlaysAgainOnResumeAndALoopKeepsGoing)
{
    SoundEnv env;
    const int once = loadRamp(env, "once", 4, false);
    const int loop = loadRamp(env, "loop", 3, true);
    SOUNDLIB_PlayVolume(once, 16384, 0.0f);
    SOUNDLIB_PlayVolume(loop, 16384, 0.0f);
    // once: 1 2 3 4 then silence; loop: 1 2 3 1 2 3 ...
    EXPECT_EQ(SoundEnv::mixLeft(8), (std::vector<int>{2, 4, 6, 5, 2, 3, 1, 2}));
    // The ended sound still counts as playing, so resuming starts it again.
    EXPECT_EQ(SoundSlots[once].state, SOUNDSLOT_PLAYING);
    SOUNDLIB_PauseAll();
    EXPECT_EQ(SoundEnv::mixLeft(2), (std::vector<int>{0, 0}));
    SOUNDLIB_ResumeAll();
    // After 8 frames the loop stands at 8 mod 3 = 2, so it goes on with 3, while the ended sound
    // begins again at 1. Both play at full level, and the mixer adds them.
    EXPECT_EQ(SoundEnv::mixLeft(4), (std::vector<int>{1 + 3, 2 + 1, 3 + 2, 4 + 3}));
}

TEST(SoundPlay, SlotsWithoutABufferAreLeftAlone)
{
    SoundEnv env;
    for (int slot : {-1, 0, 5, kSoundSlots, 100000}) {
        SOUNDLIB_Play(slot);
        SOUNDLIB_PlayVolume(slot, 8192, 0.0f);
        SOUNDLIB_Stop(slot);
        SOUNDLIB_Pause(slot);
        SOUNDLIB_FreeSlot(slot);
    }
    EXPECT_EQ(usedSlots(), 0);
    EXPECT_EQ(env.newLog(), "");
}

TEST(SoundFill, ALostBufferIsRestoredOnceAndOtherFailuresEndTheProgram)
{
    SoundEnv env;
    plat::BufferDesc desc;
    desc.flags = plat::kBufferStatic | plat::kBufferCtrlVolume;
    desc.format.formatTag = 1;
    desc.format.channels = 1;
    desc.format.samplesPerSec = 22050;
    desc.format.bitsPerSample = 16;
    desc.format.blockAlign = 2;
    desc.bytes = 8;
    plat::SoundBuffer* buffer = nullptr;
    ASSERT_EQ(SoundLibDevice->CreateSoundBuffer(desc, &buffer), plat::OK);
    SoundSlots[0] = {buffer, 0};

    // A lost buffer has to be restored before it can be locked, as in DirectSound, so FillBuffer
    // must recover and then still write the data.
    buffer->Lose();
    const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SOUNDLIB_FillBuffer(buffer, 0, data, 8);
    EXPECT_EQ(bufferBytes(0), std::string(data, 8));
    // A range that wraps fills both parts.
    const char more[4] = {9, 10, 11, 12};
    // Four bytes at offset 6 of 8: 9 and 10 go to places 6 and 7, 11 and 12 to places 0 and 1, and
    // the four in the middle stay.
    SOUNDLIB_FillBuffer(buffer, 6, more, 4);
    EXPECT_EQ(bufferBytes(0), std::string("\x0b\x0c\x03\x04\x05\x06\x09\x0a", 8));
    EXPECT_EQ(env.newLog(), "");

    // The hook throws, so the exit comes back here as an exception that can be examined. The
    // earlier hook is put back before the checks, so later tests do not inherit this one.
    auto previous = Sys_SetExitHook(ThrowExitCalled);
    int code = 0;
    try {
        // Offset 8 is the first one past the 8-byte buffer. Restoring can't cure that, so the
        // error itself becomes the exit code.
        SOUNDLIB_FillBuffer(buffer, 8, data, 2);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    Sys_SetExitHook(previous);
    EXPECT_EQ(code, int(plat::DSERR_INVALIDPARAM));
    const std::string log = env.newLog();
    EXPECT_TRUE(matches("DS Error: [*soundlib.cpp], line #: DSERR_INVALIDPARAM (88780018)\r\n", log)) << log;
}

} // namespace
