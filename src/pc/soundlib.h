// The sound library: effects loaded in banks of WAV files, one static sound
// buffer per loaded effect, played by slot number.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/audio.h"

constexpr int kSoundSlots = 128;
constexpr int kSoundBanks = 11;
constexpr int kSoundBankEntries = 64;
constexpr int kSoundEffects = 342;

// Slot states: -1 free; otherwise bits.
constexpr int SOUNDSLOT_FREE = -1;
constexpr int SOUNDSLOT_PLAYING = 0x1; // started by a play and not stopped since
constexpr int SOUNDSLOT_LOOPS = 0x2;

struct SoundSlot {
    plat::SoundBuffer* buffer = nullptr;
    int state = SOUNDSLOT_FREE;
};

struct SoundBankEntry {
    int id;        // -1 ends the bank
    char name[32]; // WAV base name; empty: not loaded
    uint8_t loop;
    int slot; // -1 when not loaded
};

using SoundBank = std::array<SoundBankEntry, kSoundBankEntries>;
// The built-in banks as the program starts, every entry not loaded.
extern const std::array<SoundBank, kSoundBanks> kBuiltInSoundBanks;
// The effect map while no effect is loaded.
inline constexpr std::array<int, kSoundEffects> kNoEffectsLoaded = [] {
    std::array<int, kSoundEffects> map{};
    map.fill(-1);
    return map;
}();

// The sound library as at program start. Other modules read it under the
// names below, which are its fields.
struct SSoundLibState {
    // The sound device; null before SOUNDLIB_Init and after SOUNDLIB_Shutdown.
    plat::SoundDevice* SoundLibDevice = nullptr;
    SoundSlot SoundSlots[kSoundSlots]; // each free (SoundSlot's defaults)
    // The built-in banks; only the slot fields change.
    std::array<SoundBank, kSoundBanks> SoundBankTable = kBuiltInSoundBanks;
    // Effect id -> slot, -1 when the effect is not loaded.
    std::array<int, kSoundEffects> SoundEffectMap = kNoEffectsLoaded;
};
extern SSoundLibState gSoundLib;

extern plat::SoundDevice*& SoundLibDevice;
extern SoundSlot (&SoundSlots)[kSoundSlots];
extern std::array<SoundBank, kSoundBanks>& SoundBankTable;
extern std::array<int, kSoundEffects>& SoundEffectMap;

// The window is accepted for the callers' sake; the device is not tied to one.
void SOUNDLIB_Init(void* window);
void SOUNDLIB_Shutdown();
void SOUNDLIB_LoadBank(int bank);
void SOUNDLIB_FreeBank(int bank);
// Loads one WAV file into the lowest free slot; the slot, or -1.
int SOUNDLIB_LoadWav(const char* path);
void SOUNDLIB_FillBuffer(plat::SoundBuffer* buffer, uint32_t offset, const void* data, uint32_t size);
void SOUNDLIB_FreeSlot(int slot);
void SOUNDLIB_Play(int slot);
// Volume 0..16384 (full level); the pitch has no effect.
void SOUNDLIB_PlayVolume(int slot, short volume, float pitch);
// A playing voice's level, left and right 0..16384 as SOUNDLIB_PlayVolume takes
// them; the voice has one level, the louder side's. 0 on both sides silences it.
void SOUNDLIB_SetVolume(int slot, int left, int right);
void SOUNDLIB_Stop(int slot);
void SOUNDLIB_Pause(int slot);
void SOUNDLIB_StopAll();
void SOUNDLIB_PauseAll();
void SOUNDLIB_ResumeAll();

// Reads a WAV file's format and samples; false (samples empty) when it has none.
bool SNDFILE_ReadWav(const char* path, plat::WaveFormat* format, std::vector<uint8_t>* samples);

// Tests: shuts the library down if it is up, and puts the slots, the bank table and
// the effect map back as at program start.
void SOUNDLIB_ResetForTest();
