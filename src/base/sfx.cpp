/*
 * Turns effect numbers and bank names into sound library calls. Opening a bank looks its name up
 * in a fixed table, records the number in gSFX and loads it; closing frees that bank and puts the
 * number back to -1. Playing maps an effect id to a library slot and scales the level by the
 * game's volume setting, and that slot is the handle that stopping and level changes take later.
 * With a sink set, playing, tuning, stopping one voice, pausing and resuming go to it instead of
 * the library.
 */
#include "base/sfx.h"

#include <cstring>

#include "base/redbook.h"
#include "pc/soundlib.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "platform/reset.h"

SSFXState gSFX;

// Aliases of the fields in gSFX, so the reset, which assigns gSFX in place, shows through them as
// well.
int& SFX_GameBank = gSFX.GameBank;
int& SFX_LevelBank = gSFX.LevelBank;

namespace {

struct NamedBank {
    const char* name;
    int bank;
};

const NamedBank kGameBanks[] = {
    {"shell.vab", 0},
    {"rokel7.vab", 1},
    {"rokel7g.vab", 1},
    {"rokel7p.vab", 3},
};

const NamedBank kLevelBanks[] = {
    {"lvl4", 4}, {"lvl5", 5}, {"mar", 6}, {"lvl7", 7}, {"lvl8", 8}, {"lvl9", 9},
};

// What only this file reads.
struct State {
    // Kept for the level clean-up, which clears it; nothing reads it here.
    uint8_t stateFlag = 0;
    // Borrowed: nothing here deletes it, so it must outlive its use or be replaced with null
    // first.
    SFXSink* sink = nullptr;
};
State gState;

// Writes *bank only on a match, so with no bank open an unknown name leaves the -1 that the
// callers test for.
template <size_t N>
void lookUp(const NamedBank (&table)[N], const char* name, int* bank)
{
    for (const NamedBank& b : table)
        if (std::strcmp(b.name, name) == 0)
            *bank = b.bank;
}

// The top levels: 12 x 1365 and 12 x 21.
constexpr int kSfxVolumeTop = 16380;
constexpr int kMusicVolumeTop = 252;
constexpr int kLibraryVolumeTop = 16384;

} // namespace

// Computes volume * level / top. An effect asked for at 8192 with SfxVolume at 8190, half of
// 16380, comes out as 4096.
int SFX_ScaledVolume(int id, int volume)
{
    const bool music = id == kSfxMusicEffect;
    const int64_t level = music ? MusicVolume : SfxVolume;
    const int64_t top = music ? kMusicVolumeTop : kSfxVolumeTop;
    // The product is made in 64 bits before dividing, so large arguments cannot overflow it. A
    // negative level counts as 0, which silences the effect.
    const int64_t v = int64_t(volume) * (level < 0 ? 0 : level) / top;
    return int(v > kLibraryVolumeTop ? kLibraryVolumeTop : v);
}

void SFX_OpenVAB(const char* name)
{
    lookUp(kGameBanks, name, &SFX_GameBank);
    if (SFX_GameBank == -1) {
        DEBUG_printf("\tATTEMPT TO OPEN VAB: %s\r\n", name);
        return;
    }
    DEBUG_printf("\tVAB OPENED: %s, %i\r\n", name, SFX_GameBank);
    SOUNDLIB_LoadBank(SFX_GameBank);
}

void SFX_OpenLevelVAB(const char* level)
{
    lookUp(kLevelBanks, level, &SFX_LevelBank);
    if (SFX_LevelBank == -1) {
        DEBUG_printf("\tATTEMPT TO OPEN VAB: %s.vab\r\n", level);
        return;
    }
    DEBUG_printf("\tVAB OPENED: %s.vab, %i\r\n", level, SFX_LevelBank);
    SOUNDLIB_LoadBank(SFX_LevelBank);
}

void SFX_CloseVAB()
{
    if (SFX_GameBank == -1)
        return;
    DEBUG_printf("\tVAB CLOSED: %i\r\n", SFX_GameBank);
    // The number is the only record of which bank is loaded, so it is cleared after the bank is
    // freed.
    SOUNDLIB_FreeBank(SFX_GameBank);
    SFX_GameBank = -1;
}

void SFX_CloseLevelVAB()
{
    if (SFX_LevelBank == -1)
        return;
    DEBUG_printf("\tVAB CLOSED: %i\r\n", SFX_LevelBank);
    SOUNDLIB_FreeBank(SFX_LevelBank);
    SFX_LevelBank = -1;
}

int SFX_PlayX(int id, short volume, int pitch)
{
    if (gState.sink)
        return gState.sink->PlayX(id, volume, pitch);
    if (id == -1)
        return -1;
    // Ids come from scripts and trigger files: anything outside the map is not loaded.
    const int slot = id >= 0 && id < kSoundEffects ? SoundEffectMap[id] : -1;
    if (slot == -1) {
        DEBUG_printf("\t\tERROR: Attempt to play unloaded sound: %i\r\n", id);
        return -1;
    }
    // The cap of 16384 keeps a raised level within a short. The pitch is divided as an integer, so
    // 4196 arrives as 41.0.
    SOUNDLIB_PlayVolume(slot, short(SFX_ScaledVolume(id, volume)), float(pitch / 100));
    return slot;
}

void SFX_Stop(int handle)
{
    if (gState.sink) {
        gState.sink->Stop(handle);
        return;
    }
    if (handle == -1)
        return;
    SOUNDLIB_Stop(handle);
}

// The sink has no such call, so this reaches the library even while one is set.
void SFX_StopAll() { SOUNDLIB_StopAll(); }
void SFX_PauseAll()
{
    if (gState.sink) {
        gState.sink->PauseAll();
        return;
    }
    SOUNDLIB_PauseAll();
}

void SFX_ResumeAll()
{
    if (gState.sink) {
        gState.sink->ResumeAll();
        return;
    }
    SOUNDLIB_ResumeAll();
}

// Voices stop before the bank goes, so none is left playing from freed sounds. The level's bank
// stays open until SFX_CloseLevelVAB.
void SFX_Shutdown()
{
    SOUNDLIB_StopAll();
    SFX_CloseVAB();
}

int SFX_PlayPositional(int, const CVector*, int) { return -1; }
int SFX_PlayStereo(int id, int leftVolume, int rightVolume, int pitch)
{
    // The -1 given without a sink is a handle that SFX_Stop and SFX_SetVolume ignore.
    return gState.sink ? gState.sink->PlayStereo(id, leftVolume, rightVolume, pitch) : -1;
}
void SFX_UpdatePositional(int, const CVector*, int) {}
void SFX_SetVolume(int handle, int leftVolume, int rightVolume)
{
    if (gState.sink) {
        gState.sink->SetVolume(handle, leftVolume, rightVolume);
        return;
    }
    if (handle == -1)
        return;
    // A handle is the effect's slot: the music's is the slot its effect maps to.
    const int musicSlot = SoundEffectMap[kSfxMusicEffect];
    // Scaling only asks whether the id is the music effect, so -1 serves for every other voice and
    // selects the effects volume.
    const int id = musicSlot != -1 && handle == musicSlot ? kSfxMusicEffect : -1;
    SOUNDLIB_SetVolume(handle, SFX_ScaledVolume(id, leftVolume), SFX_ScaledVolume(id, rightVolume));
}
void SFX_SetPitch(int handle, int pitch)
{
    if (gState.sink)
        gState.sink->SetPitch(handle, pitch);
}
int SFX_GetPitch(int) { return -1; }
void SFX_Init() {}
void SFX_SetLevelSoundMode(unsigned char) {}
void SFX_TriggerSoundBlock(const void*) {}
void SFX_TriggerSoundCmd(uint16_t) {}
void SFX_ScriptSoundCmd1(uint16_t) {}
void SFX_ScriptSoundCmd2(uint16_t) {}
void SFX_HardReset() {}
void SFX_ResetState() { gState.stateFlag = 0; }

void SFX_SetSinkForTest(SFXSink* sink) { gState.sink = sink; }

// The banks' sound buffers are the sound library's, which lets them go in its own reset.
void SFX_ResetForTest()
{
    gSFX = {};
    gState = {};
}
CORVEL_RESET("sfx", 250, SFX_ResetForTest)
