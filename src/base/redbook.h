// CD music: the soundtrack's eight songs as interleaved CD audio channels. It
// chooses songs with its own generator, follows the playing song sector by
// sector and fades at the end of a run. This platform has no CD audio, so no
// song ever starts, but every call keeps its state for its callers.
#pragma once

#include <cstdint>

constexpr int kXAGroups = 1;
constexpr int kXAChannels = 8;

// The music's state as at program start. Other modules read it under the
// names below, which are its fields.
struct SRedbookState {
    // Song length in sectors of its channel, per group and channel; -1 = none.
    int XATrackSectors[kXAGroups][kXAChannels] = {{3935, 2355, 3365, 3944, 4301, 4020, 2615, 2801}};
    // Each group's first sector from the start of the music file, in units of 8 sectors.
    int XAGroupStart[kXAGroups] = {0};
    // First disc sector of the music file.
    int XAFileStart = 0;
    uint8_t RedbookAvailable = 0; // CD audio can be used; nothing sets it here
    int RedbookPaused = 0;        // the update is suspended while non-zero
    int RedbookWait = 0;          // frames to wait before the update acts
    int RedbookRetryStart = 0;    // the last start could not seek; the update repeats it
    int RedbookSeeking = 0;       // a seek was issued and playing has not begun
    uint8_t RedbookPlaying = 0;
    int SongGroup = 0, SongChannel = 0;
    int SongSector = 0;    // the disc sector reached in the current song
    int SongEndSector = 0; // where the current song counts as ended
    int XAVolume = 255;    // the fade level 0..255
    int XAFading = 0;
    uint8_t XASeekDone = 0; // the CD layer's seek-complete flag; nothing sets it here
    // The music volume of the options (0..255, 21 x the level 0..12).
    int MusicVolume = 0;
};
extern SRedbookState gRedbook;

extern int (&XATrackSectors)[kXAGroups][kXAChannels];
extern int (&XAGroupStart)[kXAGroups];
extern int& XAFileStart;
extern uint8_t& RedbookAvailable;
extern int& RedbookPaused;
extern int& RedbookWait;
extern int& RedbookRetryStart;
extern int& RedbookSeeking;
extern uint8_t& RedbookPlaying;
extern int& SongGroup;
extern int& SongChannel;
extern int& SongSector;
extern int& SongEndSector;
extern int& XAVolume;
extern int& XAFading;
extern uint8_t& XASeekDone;
extern int& MusicVolume;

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

// Tests: the music as at program start.
void Redbook_ResetForTest();
