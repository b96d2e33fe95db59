/*
 * Runs the music as a small state machine that Redbook_Update advances by at most one step a call.
 * Redbook_PlayTrack records the song and its sector range and tries to seek; the update then
 * waits, repeats a start that failed, begins playing after a seek, or counts sectors until the
 * next song is due. The position is counted here and not read back from the drive. While
 * RedbookAvailable is 0, starts are refused and the update does nothing.
 */
#include "base/redbook.h"

#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/utils.h"
#include "pc/pclibcd.h"
#include "base/services.h"
#include "platform/reset.h"

SRedbookState gRedbook;

// These names are references to the fields, so assigning a fresh state to gRedbook resets them
// too.
int (&XATrackSectors)[kXAGroups][kXAChannels] = gRedbook.XATrackSectors;
int (&XAGroupStart)[kXAGroups] = gRedbook.XAGroupStart;
int& XAFileStart = gRedbook.XAFileStart;
uint8_t& RedbookAvailable = gRedbook.RedbookAvailable;
int& RedbookPaused = gRedbook.RedbookPaused;
int& RedbookWait = gRedbook.RedbookWait;
int& RedbookRetryStart = gRedbook.RedbookRetryStart;
int& RedbookSeeking = gRedbook.RedbookSeeking;
uint8_t& RedbookPlaying = gRedbook.RedbookPlaying;
int& SongGroup = gRedbook.SongGroup;
int& SongChannel = gRedbook.SongChannel;
int& SongSector = gRedbook.SongSector;
int& SongEndSector = gRedbook.SongEndSector;
int& XAVolume = gRedbook.XAVolume;
int& XAFading = gRedbook.XAFading;
uint8_t& XASeekDone = gRedbook.XASeekDone;
int& MusicVolume = gRedbook.MusicVolume;

namespace {

constexpr int kSeekForPlay = 0x16;

// What only this file reads.
struct State {
    // The music's own generator, stepped like the game's.
    SUtilsGenerator random;
};
State gState;

// The caller passes its own line, so the report names the failed check and not this helper.
void check(bool condition, int line, const char* message)
{
    DEBUG_SetAssertSite("redbook", line);
    ASSERTER(condition, "%s", message);
}

bool hasSong(int group, int channel) { return XATrackSectors[group][channel] != -1; }

// A seek would move the head away from another reader, so file loads, the spooler, the spool queue
// and an in-level movie all go before the music.
bool driveFree()
{
    if (FileIOStatus != 0 || FileIOSpoolerActive != 0)
        return false;
    if (BaseServices().spoolHeadInUse())
        return false;
    return !BaseServices().inLevelMoviePlaying();
}

} // namespace

void Redbook_Init()
{
    // The fixed seed makes the order of random songs repeat from run to run.
    Redbook_SeedRandom(482791);
    RedbookAvailable = 0;
    RedbookWait = 30;
    RedbookPaused = 0;
    SongGroup = SongChannel = RedbookRetryStart = RedbookSeeking = 0;
    SongSector = XAFileStart;
    SongEndSector = SongSector;
    RedbookPlaying = 0;
}

void Redbook_SeedRandom(int seed) { gState.random = Utils_SeededGenerator(seed); }

int Redbook_Random(int n) { return Utils_DrawGenerator(gState.random, n); }

void Redbook_PlayRandom()
{
    bool any = false;
    for (int g = 0; g < kXAGroups; ++g)
        for (int c = 0; c < kXAChannels; ++c)
            any = any || hasSong(g, c);
    // A table without songs would draw for ever.
    if (!any)
        return;
    int group, channel;
    do {
        // One draw covers the whole table: 5 gives group 0, channel 5. The 8 must follow the
        // table's size, and empty places are drawn again.
        const int r = Redbook_Random(8);
        group = r / 8;
        channel = r % 8;
    } while (!hasSong(group, channel));
    Redbook_PlayTrack(group, channel);
}

bool Redbook_PlayTrack(int group, int channel)
{
    if (RedbookAvailable == 0)
        return false;
    RedbookPaused = 0;
    XAFading = 0;
    XAVolume = 255;
    const bool groupOk = group >= 0 && group < kXAGroups;
    check(groupOk, __LINE__, "Invalid group number");
    const bool channelOk = channel >= 0 && channel < kXAChannels;
    // The order matters: hasSong indexes the table unchecked, so the range tests must come first.
    check(channelOk && groupOk && hasSong(group, channel), __LINE__, "Invalid sector length");
    // A place outside the table has no length to read: nothing starts.
    if (!groupOk || !channelOk)
        return false;
    SongGroup = group;
    SongChannel = channel;
    // All channels of a group start at the same sector, since they are interleaved.
    SongSector = XAFileStart + XAGroupStart[group] * 8;
    SongPosition saved;
    Redbook_GetSongPosition(&saved);
    BaseServices().saveSongPosition(saved);
    // Lengths count the channel's own sectors, hence the 8: channel 0 ends 3935 * 8 - 131 = 31349
    // sectors after its start.
    SongEndSector = SongSector + XATrackSectors[group][channel] * 8 - 131;
    if (driveFree()) {
        // The CD layer's position record: minute, second, sector, track.
        alignas(4) unsigned char position[4] = {};
        CdIntToPos(SongSector, reinterpret_cast<CdlLOC*>(position));
        CdControlF(kSeekForPlay, position);
        if (XASeekDone) {
            Redbook_UpdateFade();
            RedbookWait = 30;
            RedbookRetryStart = 0;
            RedbookSeeking = 1;
            return true;
        }
    }
    // The song fields are already set, so the update can repeat this start from SongGroup and
    // SongChannel once the drive is free.
    RedbookRetryStart = 1;
    return false;
}

void Redbook_Stop()
{
    RedbookPlaying = 0;
    RedbookWait = 30;
}

void Redbook_NextTrack()
{
    Redbook_Stop();
    int group = SongGroup, channel = SongChannel;
    // Once round the table at most: a table without songs starts nothing.
    for (int tries = 0; tries < kXAGroups * kXAChannels; ++tries) {
        // The search starts after the current song and reaches it again on the last try, so a lone
        // song repeats.
        if (++channel >= kXAChannels) {
            channel = 0;
            ++group;
        }
        if (group >= kXAGroups || group < 0)
            group = 0;
        if (channel < 0)
            channel = 0;
        if (hasSong(group, channel)) {
            Redbook_PlayTrack(group, channel);
            return;
        }
    }
}

void Redbook_Pause(uint8_t paused) { RedbookPaused = paused; }

void Redbook_Update()
{
    if (RedbookAvailable == 0 || RedbookPaused != 0)
        return;
    if (XAFading)
        Redbook_UpdateFade();
    // The order of the branches is the order of a start: after a completed seek, 30 calls count
    // down, the next begins playing, and the one after that adds the first 16 sectors.
    if (RedbookWait > 0) {
        --RedbookWait;
    } else if (RedbookRetryStart) {
        Redbook_PlayTrack(SongGroup, SongChannel);
    } else if (RedbookSeeking) {
        Redbook_BeginPlay();
    } else if (RedbookPlaying) {
        if (SongSector >= SongEndSector)
            Redbook_NextTrack();
        else
            SongSector += 16;
    }
}

void Redbook_BeginPlay()
{
    RedbookPlaying = 1;
    RedbookSeeking = 0;
}

void Redbook_StartFade()
{
    XAVolume = 255;
    XAFading = 1;
}

void Redbook_UpdateFade()
{
    check(MusicVolume <= 255, __LINE__, "Bad XA vol");
    // The fade is a single step to silence; XAFading stays set until a new start clears it.
    if (XAFading)
        XAVolume = 0;
}

void Redbook_GetSongPosition(SongPosition* pos)
{
    check(pos != nullptr, __LINE__, "No song position");
    if (!pos)
        return;
    pos->group = SongGroup;
    pos->channel = SongChannel;
    pos->sector = SongSector;
}

void Redbook_SetSongPosition(const SongPosition* pos)
{
    check(pos != nullptr, __LINE__, "No song position");
    if (!pos)
        return;
    // For the current song only the counted sector moves and no seek is made; another song starts
    // from its beginning.
    if (pos->group == SongGroup && pos->channel == SongChannel) {
        SongSector = pos->sector;
        return;
    }
    Redbook_Stop();
    Redbook_PlayTrack(pos->group, pos->channel);
}

void Redbook_ResetForTest()
{
    gRedbook = {};
    gState = {};
}
CORVEL_RESET("redbook", 280, Redbook_ResetForTest)
