// CD music: the soundtrack's eight songs as interleaved CD audio channels. It
// chooses songs with its own generator, follows the playing song sector by
// sector and fades at the end of a run. This platform has no CD audio, so no
// song ever starts, but every call keeps its state for its callers.
#pragma once

#include <cstdint>

constexpr int kXAGroups = 1;
constexpr int kXAChannels = 8;

// Song length in sectors of its channel, per group and channel; -1 = none.
extern int XATrackSectors[kXAGroups][kXAChannels];
// Each group's first sector from the start of the music file, in units of 8 sectors.
extern int XAGroupStart[kXAGroups];
// First disc sector of the music file.
extern int XAFileStart;
extern uint8_t RedbookAvailable; // CD audio can be used; nothing sets it here
extern int RedbookPaused;        // the update is suspended while non-zero
extern int RedbookWait;          // frames to wait before the update acts
extern int RedbookRetryStart;    // the last start could not seek; the update repeats it
extern int RedbookSeeking;       // a seek was issued and playing has not begun
extern uint8_t RedbookPlaying;
extern int SongGroup, SongChannel;
extern int SongSector;    // the disc sector reached in the current song
extern int SongEndSector; // where the current song counts as ended
extern int XAVolume;      // the fade level 0..255
extern int XAFading;
extern uint8_t XASeekDone; // the CD layer's seek-complete flag; nothing sets it here
// The music volume of the options (0..255, 21 x the level 0..12).
extern int MusicVolume;

struct SongPosition {
    int group;
    int channel;
    int sector;
};


void Redbook_Init();
void Redbook_SeedRandom(int seed);
// 0 to n - 1 for n >= 1.
int Redbook_Random(int n);
void Redbook_PlayRandom();
// True when the seek was issued and completed.
bool Redbook_PlayTrack(int group, int channel);
void Redbook_Stop();
void Redbook_NextTrack();
void Redbook_Pause(uint8_t paused);
void Redbook_Update();
// The seek has completed: playing begins.
void Redbook_BeginPlay();
void Redbook_StartFade();
void Redbook_UpdateFade();
void Redbook_GetSongPosition(SongPosition* pos);
void Redbook_SetSongPosition(const SongPosition* pos);

// Tests: no game hooks, and the state Redbook_Init leaves.
void Redbook_ResetForTest();
