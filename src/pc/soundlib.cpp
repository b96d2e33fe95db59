/*
 * Loads banks of WAV files into a fixed set of sound slots and plays, pauses and stops them
 * through the sound device. SOUNDLIB_Init must come first. SOUNDLIB_LoadBank then walks a bank,
 * has each named file read and copied into a buffer by SOUNDLIB_LoadWav, and records the slot
 * number in both the bank entry and SoundEffectMap. A slot's state holds either the free mark or
 * the loop and playing flags, and pausing and resuming rely on the playing flag. A missing file
 * only leaves slot -1, which the playback calls ignore, but a failing device or buffer call ends
 * the program.
 */
#include "pc/soundlib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <string>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dscreen.h"
#include "pc/dxerror.h"
#include "runtime/pathmap.h"
#include "platform/wav.h"
#include "platform/reset.h"

namespace {

// The hand-written part of a bank entry. It has no slot because that is known only after loading;
// makeBank leaves it at -1.
struct BankLine {
    int id;
    const char* name;
    uint8_t loop;
};

// The id of -1 is what stops the walks in SOUNDLIB_LoadBank and SOUNDLIB_FreeBank, and the slot of
// -1 means nothing is loaded.
constexpr SoundBankEntry kEndOfBank = {-1, "", 0, -1};

// Builds a bank from its lines and leaves the unused tail as end marks, so an empty list gives a
// bank whose first entry already ends it. The list must not have more lines than a SoundBank has
// entries.
constexpr SoundBank makeBank(std::initializer_list<BankLine> lines)
{
    SoundBank bank{};
    for (auto& e : bank)
        e = kEndOfBank;
    size_t i = 0;
    for (const BankLine& line : lines) {
        SoundBankEntry& e = bank[i++];
        e.id = line.id;
        // Copies at most one character less than the array holds. The terminator is not written
        // here: it is already there, since the entry started as kEndOfBank with a name of zeros.
        for (size_t c = 0; line.name[c] != '\0' && c + 1 < sizeof e.name; ++c)
            e.name[c] = line.name[c];
        e.loop = line.loop;
    }
    return bank;
}

// Every entry is effect 0 without a file: loading it loads nothing.
constexpr SoundBank makeNamelessBank()
{
    SoundBank bank{};
    // The id is 0 and not -1, so a walk over this bank does not stop at the first entry but passes
    // over every one, on the empty name when loading and on slot -1 when freeing.
    for (auto& e : bank)
        e = {0, "", 0, -1};
    return bank;
}

} // namespace

// The position in this array is the bank number, so the empty banks must stay to keep the later
// ones in place. An entry without a name keeps its id but loads nothing, such as 179 in bank 1. A
// name may repeat: bank 1 lists "boneless09" for effects 2, 180 and 23, and each gets a slot and
// buffer of its own.
const std::array<SoundBank, kSoundBanks> kBuiltInSoundBanks = {
    makeBank({}), // bank 0
    // Bank 1
    makeBank({
        {176, "cess11", 0},
        {177, "cess01", 0},
        {174, "180_1", 0},
        {175, "180_2", 0},
        {178, "trickflipstart", 0},
        {2, "boneless09", 0},
        {34, "pump1", 0},
        {7, "wheels01", 1},
        {179, "", 0},
        {15, "rollwall06", 1},
        {180, "boneless09", 0},
        {232, "trucksqueak4", 0},
        {231, "bodysmackc", 0},
        {191, "land2", 0},
        {192, "headsmackb", 0},
        {229, "wipeout3hit1", 0},
        {230, "wipeout3hit2", 0},
        {193, "wipeout1board", 0},
        {194, "wipeout2board", 0},
        {195, "wipeoutboard4", 0},
        {196, "", 0},
        {197, "", 0},
        {23, "boneless09", 0},
        {17, "timeoutA", 0},
        {19, "video1d1", 0},
        {20, "collect03", 0},
        {21, "video1d1", 0},
        {18, "HUD_scoreE", 0},
        {22, "timeoutA", 0},
        {161, "HUD_jumpgap", 0},
        {162, "HUD_specialtrickAA", 0},
        {188, "HUD_perfecttrickB", 0},
        {189, "HUD_trickslopA", 0},
        {190, "money10", 0},
        {159, "video1b", 0},
        {288, "collect03", 0},
        {28, "Mgrunt02", 0},
        {29, "Mgrunt03", 0},
        {30, "Mgrunt07", 0},
        {181, "Mimpact03", 0},
        {182, "Mimpact13", 0},
        {183, "Mgrunt12", 0},
        {184, "", 0},
        {185, "Mnutter07", 0},
        {186, "Mnutter12", 0},
        {187, "Mnutter13", 0},
    }),
    makeBank({}), // bank 2
    // Bank 3
    makeBank({
        {176, "cess11", 0},
        {177, "cess01", 0},
        {174, "180_1", 0},
        {175, "180_2", 0},
        {178, "trickflipstart", 0},
        {2, "boneless09", 0},
        {34, "pump1", 0},
        {7, "wheelspin", 1},
        {179, "cess11", 0},
        {15, "rollwall06", 1},
        {180, "boneless09", 0},
        {232, "trucksqueakb", 0},
        {231, "bonysmackC", 0},
        {191, "headsmack3", 0},
        {192, "headsmackb", 0},
        {229, "wipeout3hit1", 0},
        {230, "wipeout3hit2", 0},
        {193, "wipeout1board", 0},
        {194, "wipeout2board", 0},
        {195, "wipeout4board", 0},
        {196, "wipeout1foley", 0},
        {197, "wipeout2foley", 0},
        {23, "boneless09", 0},
        {17, "HUD_timeoutA", 0},
        {19, "HUD_jumpgap", 0},
        {20, "HUD_jumpgap", 0},
        {21, "HUD_jumpgap", 0},
        {18, "HUD_scoreE", 0},
        {22, "HUD_timeoutA", 0},
        {161, "HUD_jumpgap", 0},
        {162, "HUD_specialtrickAA", 0},
        {188, "HUD_perfecttrickB", 0},
        {189, "HUD_trickslopC", 0},
        {190, "cess11", 0},
        {159, "cess11", 0},
        {28, "Mgrunt02", 0},
        {29, "Mgrunt03", 0},
        {30, "Mgrunt07", 0},
        {181, "Mgrunt12", 0},
        {182, "Mimpact02", 0},
        {183, "Mimpact03", 0},
        {184, "Mimpact13", 0},
        {185, "Mnutter07", 0},
        {186, "Mnutter12", 0},
        {187, "Mnutter13", 0},
    }),
    // Bank 4
    makeBank({
        {1, "rollwoodA", 1},
        {0, "rollconcrete02", 1},
        {55, "rollmetalsmooth2a", 1},
        {71, "rollcorrugatedmetal", 1},
        {198, "olliewoodA", 0},
        {6, "CollieD", 0},
        {199, "mollieA", 0},
        {297, "mollie2", 0},
        {200, "landwoodB", 0},
        {5, "landconcrete1", 0},
        {203, "landdumpster", 0},
        {298, "landmetal3", 0},
        {12, "grindmetal03", 1},
        {207, "grindconcrete12", 1},
        {209, "slidemetalX", 1},
        {211, "slideconcrete10", 1},
        {213, "metalon09", 0},
        {214, "metalon09", 0},
        {16, "metaloffB", 0},
        {40, "hitmetalwall2", 0},
        {60, "hittrash", 0},
        {69, "trashbounce", 0},
        {106, "", 0},
        {107, "", 0},
        {299, "hitwoodslats", 0},
        {256, "hitdockdoors", 0},
        {42, "glasspane", 0},
        {300, "hitcargonet2", 0},
        {100, "cratebreak1", 0},
        {301, "captain04", 0},
        {302, "captain05", 0},
        {305, "helitakeoff", 0},
        {306, "helihitroof2", 0},
        {307, "", 0},
        {308, "rampfall1", 0},
        {309, "rampfall2", 0},
        {310, "propstart", 0},
        {311, "proploop4", 1},
        {312, "propdie2", 0},
        {313, "windtunnelblade", 0},
        {314, "windtunnel1", 1},
    }),
    makeBank({}), // bank 5
    // Bank 6
    makeBank({
        {1, "rollwoodA", 1},        {0, "rollconcrete14", 1},    {56, "rollconcrete02", 1},
        {57, "rolltile1", 1},       {61, "rollgrass03a", 1},     {33, "", 1},
        {55, "rollmetal01", 1},     {198, "olliewooda", 0},      {6, "collied", 0},
        {199, "molliea", 0},        {200, "landwoodb", 0},       {5, "landconcrete1", 0},
        {202, "landdirt3", 0},      {203, "trashbounce", 0},     {35, "trashbounce", 0},
        {12, "grindmetal03", 1},    {206, "grindconcrete03", 1}, {207, "grindconcrete12", 1},
        {208, "grindmetal03", 1},   {209, "slidemetalX", 1},     {211, "slideconcrete04", 1},
        {11, "slideconcrete10", 1}, {212, "slidemetalX", 1},     {213, "metalon09", 0},
        {214, "metalon09", 0},      {215, "metalon09", 0},       {16, "metaloffb", 0},
        {40, "hitdumpsterX", 0},    {64, "hitdumpsterX", 0},     {53, "hitfenceX", 0},
        {60, "trashbounce", 0},     {69, "trashbounce", 0},      {221, "eurosiren", 0},
        {222, "crowdA04", 0},       {223, "crowdD06", 0},        {236, "crowd2", 0},
        {237, "crowd3", 0},         {268, "lampostdieX1", 0},    {224, "lamppostdieX2", 0},
        {225, "bulbexplodeX", 0},   {226, "boardsmashX", 0},     {227, "seagull1", 0},
        {228, "seagull2", 0},       {86, "spark2x", 0},          {243, "fountaina", 1},
        {152, "drip6", 0},          {153, "drips5", 0},          {274, "frenchpa01x", 0},
        {275, "frenchpa08", 0},     {276, "frenchpa09b", 0},     {277, "frenchpa11", 0},
        {51, "judgescore", 0},      {52, "leaderboard2a", 0},    {160, "buzzer1", 0},
    }),
    makeBank({}), // bank 7
    makeBank({}), // bank 8
    // Bank 9
    makeBank({
        {1, "rollwoodA", 1},
        {56, "rollconcrete14", 1},
        {0, "rollconcrete02", 1},
        {73, "rolltile1", 1},
        {119, "rollwoodA", 1},
        {198, "olliewoodA", 0},
        {6, "CollieD", 0},
        {199, "ollievan", 0},
        {200, "landwoodB", 0},
        {5, "landconcrete1", 0},
        {35, "copingland05", 0},
        {12, "grindmetal03", 1},
        {206, "grindconcrete03", 1},
        {207, "grindconcrete12", 1},
        {208, "grindmetal03", 1},
        {209, "slidemetalX", 1},
        {211, "slideconcrete04", 1},
        {11, "slideconcrete10", 1},
        {212, "slidemetalX", 1},
        {213, "metalon09", 0},
        {214, "metalon09", 0},
        {215, "metalon09", 0},
        {16, "metaloffB", 0},
        {40, "hitfenceX", 0},
        {53, "hitfenceX", 0},
        {257, "hitsodamachine", 0},
        {82, "hitpylon01", 0},
        {80, "hitpylon01", 0},
        {81, "hitpylon01", 0},
        {104, "hitpylon01", 0},
        {102, "hitpylon01", 0},
        {103, "hitpylon01", 0},
        {106, "hitpylon01", 0},
        {107, "hitpylon05", 0},
        {278, "hitpaddedpole2", 0},
        {279, "hitbrickwall", 0},
        {256, "hitdockdoors", 0},
        {222, "crowdA04", 0},
        {47, "crowdL02", 0},
        {50, "crowdD06", 0},
        {49, "crowdL02", 0},
        {48, "crowdF02", 0},
        {280, "paannouncer", 0},
        {281, "unlatch3", 0},
        {282, "hum1", 1},
        {283, "hum1", 1},
        {284, "hitbushX", 0},
        {245, "hum1", 0},
        {269, "birdsong3", 0},
        {270, "birdsong4", 0},
        {271, "birdsong5", 0},
        {51, "judgescore", 0},
        {52, "leaderboard2a", 0},
        {160, "buzzer1", 0},
    }),
    makeNamelessBank(),
};

SSoundLibState gSoundLib;

// These names are references to the fields of gSoundLib, so a change through either is seen by
// both, and they stay valid when the whole state is assigned anew.
plat::SoundDevice*& SoundLibDevice = gSoundLib.SoundLibDevice;
SoundSlot (&SoundSlots)[kSoundSlots] = gSoundLib.SoundSlots;
std::array<SoundBank, kSoundBanks>& SoundBankTable = gSoundLib.SoundBankTable;
std::array<int, kSoundEffects>& SoundEffectMap = gSoundLib.SoundEffectMap;

namespace {

// A failing sound call ends the program after the display and sound are shut down.
[[noreturn]] void soundFailed(plat::Result code, int line)
{
    displayDSError(long(code), __FILE__, line);
    D3D_ShutDown(true);
    Sys_Fatal(int(code), DSFailureReason(long(code)).c_str(), nullptr);
}

// A macro, so that __LINE__ is the line of the failing call and not one inside a helper. The call
// is evaluated once, and the do-while form makes the check a single statement, usable after an if
// without braces.
#define DS_CHECK(call)                         \
    do {                                       \
        const plat::Result dsResult_ = (call); \
        if (plat::Failed(dsResult_))           \
            soundFailed(dsResult_, __LINE__);  \
    } while (0)

// The guard of the playback calls. It lets them take the -1 of a failed load and do nothing; the
// range is tested before the slot is indexed.
bool usableSlot(int slot)
{
    return SoundLibDevice != nullptr && slot >= 0 && slot < kSoundSlots && SoundSlots[slot].buffer != nullptr;
}

// Attenuation for a volume of 0..16384; volumes outside that range are held
// to the buffer's range instead of being refused.
int32_t volumeToHundredths(short volume)
{
    // Maps the volume linearly onto 4000 hundredths of a decibel: 16384 gives 0, 8192 gives -2000
    // and 0 gives -4000. A negative volume goes below -4000, and one above 16384 goes above 0,
    // until the limits below hold it.
    int32_t v = int32_t(volume / 16384.0 * 4000.0) - 4000;
    if (v > plat::kVolumeMax)
        v = plat::kVolumeMax;
    if (v < plat::kVolumeMin)
        v = plat::kVolumeMin;
    return v;
}

} // namespace

void SOUNDLIB_Init(void* /*window*/)
{
    DEBUG_printf("SOUNDLIB_Init()\n");
    DS_CHECK(plat::CreateSoundDevice(&SoundLibDevice));
    // Marks the slots free without releasing anything, so no slot may still own a buffer here;
    // after earlier use, SOUNDLIB_Shutdown has to run first.
    for (SoundSlot& s : SoundSlots)
        s = {nullptr, SOUNDSLOT_FREE};
}

// Stops the sounds while the device is still set, because SOUNDLIB_Stop does nothing without one,
// then releases the buffers before the device that made them. A second call finds only null
// pointers and releases nothing.
void SOUNDLIB_Shutdown()
{
    SOUNDLIB_StopAll();
    for (SoundSlot& s : SoundSlots) {
        if (s.buffer)
            s.buffer->Release();
        s = {nullptr, SOUNDSLOT_FREE};
    }
    // The slots the banks named are gone.
    for (SoundBank& bank : SoundBankTable)
        for (SoundBankEntry& e : bank)
            e.slot = -1;
    // An old slot number left here could later play whatever sound a new load puts into that slot.
    for (int& s : SoundEffectMap)
        s = -1;
    if (SoundLibDevice) {
        SoundLibDevice->Release();
        SoundLibDevice = nullptr;
    }
}

// Loads the named entries in order, and a bank number out of range is ignored. One file that fails
// does not stop the rest: its entry and its effect get slot -1.
void SOUNDLIB_LoadBank(int bank)
{
    if (bank < 0 || bank >= kSoundBanks)
        return;
    for (SoundBankEntry& e : SoundBankTable[size_t(bank)]) {
        if (e.id == -1)
            break;
        if (e.name[0] == '\0')
            continue;
        // The fixed "/audio/" and ".wav" take 11 of the 64 extra characters, which leaves the rest
        // for the name. A path that still does not fit is cut short by snprintf, not written past
        // the end.
        char path[kCurrentPathSize + 64];
        std::snprintf(path, sizeof path, "%s/audio/%s.wav", CurrentPath, e.name);
        const int slot = SOUNDLIB_LoadWav(path);
        e.slot = slot;
        // The map keeps the slot of the latest load for an id. Effect 198 is in banks 4 and 6, for
        // example, so loading 6 after 4 points it at bank 6's sound.
        if (e.id >= 0 && e.id < kSoundEffects)
            SoundEffectMap[e.id] = slot;
        // Has to follow the load, which sets the state to 0 and would wipe the flag. The test for
        // -1 keeps a failed load from indexing before the array.
        if (e.loop && slot != -1)
            SoundSlots[slot].state |= SOUNDSLOT_LOOPS;
    }
}

// Undoes SOUNDLIB_LoadBank entry by entry. Entries with slot -1 are passed over, so freeing a bank
// that is not loaded, or freeing it twice, changes nothing.
void SOUNDLIB_FreeBank(int bank)
{
    if (bank < 0 || bank >= kSoundBanks)
        return;
    for (SoundBankEntry& e : SoundBankTable[size_t(bank)]) {
        if (e.id == -1)
            break;
        if (e.slot == -1)
            continue;
        SOUNDLIB_FreeSlot(e.slot);
        e.slot = -1;
        if (e.id >= 0 && e.id < kSoundEffects)
            SoundEffectMap[e.id] = -1;
    }
}

// Takes the lowest free slot and returns its number, or -1 when no slot is free, there is no
// device or the file cannot be read as a WAV.
int SOUNDLIB_LoadWav(const char* path)
{
    DEBUG_printf("Load Sound %s\n", path);
    int slot = 0;
    while (slot < kSoundSlots && SoundSlots[slot].state != SOUNDSLOT_FREE)
        ++slot;
    if (slot == kSoundSlots || SoundLibDevice == nullptr) {
        DEBUG_printf("ERROR: %s at %s line %d\n", path, __FILE__, __LINE__);
        return -1;
    }
    // Claims the slot, since 0 differs from the free mark, and clears old flags. Until the buffer
    // is stored below, usableSlot still refuses it.
    SoundSlots[slot].state = 0;

    plat::WaveFormat format;
    std::vector<uint8_t> samples;
    if (!SNDFILE_ReadWav(path, &format, &samples)) {
        DEBUG_printf("\t\tERROR!!!! Loading WAV file %s!!!\r\n", path);
        // Gives the claimed slot back; otherwise each unreadable file would use one up for good.
        SoundSlots[slot].state = SOUNDSLOT_FREE;
        return -1;
    }
    plat::BufferDesc desc;
    // Volume control is requested because SOUNDLIB_PlayVolume and SOUNDLIB_SetVolume change the
    // level of the finished buffer.
    desc.flags = plat::kBufferStatic | plat::kBufferCtrlVolume | plat::kBufferCtrlFrequency;
    desc.bytes = uint32_t(samples.size());
    desc.format = format;
    plat::SoundBuffer* buffer = nullptr;
    DS_CHECK(SoundLibDevice->CreateSoundBuffer(desc, &buffer));
    // From here the slot owns the buffer, and SOUNDLIB_FreeSlot or SOUNDLIB_Shutdown releases it.
    // The samples are copied in next, so the local vector may go at return.
    SoundSlots[slot].buffer = buffer;
    SOUNDLIB_FillBuffer(buffer, 0, samples.data(), desc.bytes);
    return slot;
}

// Copies `size` bytes into the buffer from `offset`. The buffer is circular, so a lock that runs
// past its end comes back in two parts: with 1000 bytes, offset 900 and size 300, the first part
// is 100 bytes at the end and the second 200 at the start.
void SOUNDLIB_FillBuffer(plat::SoundBuffer* buffer, uint32_t offset, const void* data, uint32_t size)
{
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    plat::Result r = buffer->Lock(offset, size, &part1, &bytes1, &part2, &bytes2);
    // A lost buffer has to be restored before it can be locked. This is tried once; if the second
    // lock fails too, the check below ends the program.
    if (r == plat::DSERR_BUFFERLOST) {
        DS_CHECK(buffer->Restore());
        r = buffer->Lock(offset, size, &part1, &bytes1, &part2, &bytes2);
    }
    DS_CHECK(r);
    std::memcpy(part1, data, bytes1);
    // The second part continues the data where the first stopped, at byte 100 in the example
    // above. It is null when the range did not wrap.
    if (part2 != nullptr && bytes2 != 0)
        std::memcpy(part2, static_cast<const uint8_t*>(data) + bytes1, bytes2);
    DS_CHECK(buffer->Unlock(part1, bytes1, part2, bytes2));
}

// Stops the sound, releases its buffer and marks the slot free for the next load. The release does
// not depend on the stop, which does nothing when there is no device.
void SOUNDLIB_FreeSlot(int slot)
{
    if (slot < 0 || slot >= kSoundSlots)
        return;
    SOUNDLIB_Stop(slot);
    if (SoundSlots[slot].buffer)
        SoundSlots[slot].buffer->Release();
    SoundSlots[slot] = {nullptr, SOUNDSLOT_FREE};
}

// Starts from the buffer's current position and does not rewind, which is what lets a paused sound
// go on where it was. The playing flag then stays set until SOUNDLIB_Stop or the freeing of the
// slot.
void SOUNDLIB_Play(int slot)
{
    if (!usableSlot(slot))
        return;
    SoundSlot& s = SoundSlots[slot];
    DS_CHECK(s.buffer->Play((s.state & SOUNDSLOT_LOOPS) != 0));
    s.state |= SOUNDSLOT_PLAYING;
}

void SOUNDLIB_PlayVolume(int slot, short volume, float /*pitch*/)
{
    if (!usableSlot(slot))
        return;
    // Set before the start, so the sound does not begin at its previous level. The pitch argument
    // has no effect.
    DS_CHECK(SoundSlots[slot].buffer->SetVolume(volumeToHundredths(volume)));
    SOUNDLIB_Play(slot);
}

void SOUNDLIB_SetVolume(int slot, int left, int right)
{
    if (!usableSlot(slot))
        return;
    // The buffer gets one level for both sides, the louder of the two: left 4000 and right 12000
    // play at 12000.
    const int level = left > right ? left : right;
    // Zero or less goes to the lowest volume, not to the -4000 that volumeToHundredths gives for
    // 0. The level is capped at 16384 before the cast, because a larger int such as 40000 would
    // not fit in a short.
    const int32_t hundredths = level <= 0 ? plat::kVolumeMin : volumeToHundredths(short(level > 16384 ? 16384 : level));
    DS_CHECK(SoundSlots[slot].buffer->SetVolume(hundredths));
}

// Stopping a buffer leaves its position where it was, so it is rewound for the next play to start
// at the beginning. Clearing the flag keeps SOUNDLIB_ResumeAll from starting the sound again.
void SOUNDLIB_Stop(int slot)
{
    if (!usableSlot(slot))
        return;
    SoundSlot& s = SoundSlots[slot];
    DS_CHECK(s.buffer->Stop());
    DS_CHECK(s.buffer->SetCurrentPosition(0));
    s.state &= ~SOUNDSLOT_PLAYING;
}

// Unlike SOUNDLIB_Stop, keeps both the position and the playing flag, the two things
// SOUNDLIB_ResumeAll needs.
void SOUNDLIB_Pause(int slot)
{
    if (!usableSlot(slot))
        return;
    DS_CHECK(SoundSlots[slot].buffer->Stop());
}

void SOUNDLIB_StopAll()
{
    for (int slot = 0; slot < kSoundSlots; ++slot)
        SOUNDLIB_Stop(slot);
}

void SOUNDLIB_PauseAll()
{
    // The free mark is compared as a whole value before the flag is tested, so its bits are never
    // read as flags.
    for (int slot = 0; slot < kSoundSlots; ++slot)
        if (SoundSlots[slot].state != SOUNDSLOT_FREE && (SoundSlots[slot].state & SOUNDSLOT_PLAYING))
            SOUNDLIB_Pause(slot);
}

// Restarts the slots whose playing flag is set, which a pause leaves alone and a stop clears.
// Looping sounds loop again, as SOUNDLIB_Play reads that flag anew.
void SOUNDLIB_ResumeAll()
{
    for (int slot = 0; slot < kSoundSlots; ++slot)
        if (SoundSlots[slot].state != SOUNDSLOT_FREE && (SoundSlots[slot].state & SOUNDSLOT_PLAYING))
            SOUNDLIB_Play(slot);
}

namespace {

// The whole file, read through the path mapper. False when it cannot be
// opened; a file that cannot be read whole (or held) leaves `bytes` empty.
bool readWholeFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = PC_OpenFile(path, "rb");
    if (f == nullptr)
        return false;
    // Stays -1 if the seek fails, so that case and an empty file both skip the read and leave
    // `bytes` empty.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        try {
            bytes->resize(size_t(size));
            if (std::fread(bytes->data(), 1, bytes->size(), f) != bytes->size())
                bytes->clear();
        } catch (const std::bad_alloc&) {
            // Catching the failed allocation here lets the function go on to close the file.
            bytes->clear();
        }
    }
    std::fclose(f);
    return true;
}

} // namespace

// Clears `samples` first and writes `format` only at the end, so a false result leaves no samples
// and the caller's format unchanged.
bool SNDFILE_ReadWav(const char* path, plat::WaveFormat* format, std::vector<uint8_t>* samples)
{
    samples->clear();
    std::vector<uint8_t> file;
    if (!readWholeFile(path, &file)) {
        DEBUG_printf("ERROR: %s at %s line %d\n", path, __FILE__, __LINE__);
        return false;
    }
    plat::WavLayout layout;
    if (plat::ParseWav(file.data(), file.size(), &layout) != plat::WavStatus::Ok)
        return false;
    // Copies only the sample data and leaves the headers out: an offset of 44 with 1000 bytes
    // takes bytes 44 to 1043. The range has to lie inside the file, so the layout is used only
    // after ParseWav returns Ok.
    samples->assign(file.begin() + std::ptrdiff_t(layout.dataOffset),
                    file.begin() + std::ptrdiff_t(layout.dataOffset + layout.dataBytes));
    *format = layout.format;
    return true;
}

void SOUNDLIB_ResetForTest()
{
    if (SoundLibDevice != nullptr)
        SOUNDLIB_Shutdown();
    // Releases buffers held in slots while no device was set. After a shutdown the pointers are
    // null, so nothing is released twice.
    for (const SoundSlot& s : SoundSlots)
        if (s.buffer)
            s.buffer->Release();
    gSoundLib = {};
}
CORVEL_RESET("soundlib", 190, SOUNDLIB_ResetForTest)
