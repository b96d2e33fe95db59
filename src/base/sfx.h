// Sound effects for the game code: banks opened by name, effects played by
// number, a playing voice's level changed. Positional, stereo and pitch
// control have no counterpart on this platform and do nothing.
#pragma once

#include <cstdint>

class CVector;

// What other modules read, as at program start: no bank open.
struct SSFXState {
    // Library bank of the front end or of the running game, and of the loaded level; -1 for none.
    int GameBank = -1;
    int LevelBank = -1;
};
extern SSFXState gSFX;

extern int& SFX_GameBank;
extern int& SFX_LevelBank;

void SFX_OpenVAB(const char* name);
void SFX_OpenLevelVAB(const char* level);
void SFX_CloseVAB();
void SFX_CloseLevelVAB();

// The one effect that is music (the front end's loop); its level follows the
// music volume, every other effect's the effects volume.
constexpr int kSfxMusicEffect = 157;
// What the library is asked for: `volume` scaled by the effects volume
// (SfxVolume, 16380 at the top level plays it as asked) or, for the music, by
// MusicVolume (252 at the top level).
int SFX_ScaledVolume(int id, int volume);

// Plays effect `id` at `volume` (8192 is the usual level), scaled by the
// game's volume; the voice handle, or -1.
int SFX_PlayX(int id, short volume, int pitch);
void SFX_Stop(int handle);
void SFX_StopAll();
void SFX_PauseAll();
void SFX_ResumeAll();
void SFX_Shutdown();

int SFX_PlayPositional(int id, const CVector* position, int flags);
int SFX_PlayStereo(int id, int leftVolume, int rightVolume, int pitch);
void SFX_UpdatePositional(int handle, const CVector* position, int flags);
// Left and right 0..16384 as SFX_PlayX takes its volume, scaled the same
// way; 0 silences the voice; handle -1 does nothing.
void SFX_SetVolume(int handle, int leftVolume, int rightVolume);
void SFX_SetPitch(int handle, int pitch);
int SFX_GetPitch(int handle);
void SFX_Init();
void SFX_SetLevelSoundMode(unsigned char mode);
void SFX_TriggerSoundBlock(const void* operands);
void SFX_TriggerSoundCmd(uint16_t operand);
void SFX_ScriptSoundCmd1(uint16_t operand);
void SFX_ScriptSoundCmd2(uint16_t operand);
void SFX_HardReset();
void SFX_ResetState();

// Tests: takes the effects the game plays, stops and tunes in place of the
// sound library, so a test reads what was played, at what level and pitch.
// Each call goes to the sink as made, before any check of its own.
class SFXSink {
public:
    virtual ~SFXSink() = default;
    virtual int PlayX(int /*id*/, short /*volume*/, int /*pitch*/) { return -1; }
    virtual int PlayStereo(int /*id*/, int /*leftVolume*/, int /*rightVolume*/, int /*pitch*/) { return -1; }
    virtual void SetVolume(int /*handle*/, int /*leftVolume*/, int /*rightVolume*/) {}
    virtual void SetPitch(int /*handle*/, int /*pitch*/) {}
    virtual void Stop(int /*handle*/) {}
    virtual void PauseAll() {}
    virtual void ResumeAll() {}
};
// Null puts the sound library back; the reset does too.
void SFX_SetSinkForTest(SFXSink* sink);

// Tests: no bank open, no sink.
void SFX_ResetForTest();
