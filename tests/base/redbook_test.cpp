// The CD music: its generator, and the state every call keeps although this
// platform never starts a song.
#include "base/redbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileio.h"
#include "support/logfile.h"
#include "support/tempdir.h"
#include "base/services.h"

namespace {

// What the game answers the music through its services.
int gMovie = 0;
bool gSpoolBusy = false;
SongPosition* gSaved = nullptr;

void InstallMusicServices()
{
    SBaseServices services;
    services.inLevelMoviePlaying = [] { return gMovie != 0; };
    services.spoolHeadInUse = [] { return gSpoolBusy; };
    services.saveSongPosition = [](const SongPosition& p) {
        if (gSaved)
            *gSaved = p;
    };
    Base_InstallServices(services);
}

class Redbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        gMovie = 0;
        gSpoolBusy = false;
        gSaved = nullptr;
        InstallMusicServices();
        Redbook_Init();
        FileIOStatus = 0;
        FileIOSpoolerActive = 0;
        XASeekDone = 0;
        XAVolume = 255;
        XAFading = 0;
        MusicVolume = 0;
    }
    void TearDown() override
    {
        Base_InstallServices({});
        RedbookAvailable = 0;
        XASeekDone = 0;
    }

    struct State {
        int available, paused, wait, retry, seeking, playing, group, channel, sector, end, volume, fading;
        bool operator==(const State&) const = default;
    };
    static State state()
    {
        return {RedbookAvailable, RedbookPaused, RedbookWait, RedbookRetryStart, RedbookSeeking, RedbookPlaying,
                SongGroup,        SongChannel,   SongSector,  SongEndSector,     XAVolume,       XAFading};
    }

    TempDir dir_;
};

// From tests/base/redbook_random_expected.py, which follows the generator's
// steps as written, independently of this code.
TEST_F(Redbook, RandomSequenceAfterTheStartSeed)
{
    Redbook_SeedRandom(482791);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i)
        got.push_back(Redbook_Random(8));
    EXPECT_EQ(got, (std::vector<int>{6, 0, 2, 7, 1, 0, 3, 1}));
    // Redbook_Init seeds the same way.
    Redbook_Init();
    EXPECT_EQ(Redbook_Random(8), 6);
}

TEST_F(Redbook, RandomOfOneIsAlwaysZero)
{
    for (int seed : {0, 1, 482791, -5, 0x7FFFFFFF}) {
        Redbook_SeedRandom(seed);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(Redbook_Random(1), 0) << "seed " << seed << " draw " << i;
    }
}

TEST_F(Redbook, WithoutCdAudioNothingStartsOrMoves)
{
    EXPECT_EQ(RedbookAvailable, 0);
    EXPECT_EQ(RedbookWait, 30);
    const State before = state();
    EXPECT_FALSE(Redbook_PlayTrack(0, 3));
    EXPECT_EQ(state(), before);

    // One draw finds a song at once and nothing else changes.
    Redbook_PlayRandom();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(Redbook_Random(8), 0); // the sequence's second value

    // The update does nothing whatever the other flags hold.
    RedbookWait = 0;
    RedbookRetryStart = 0;
    RedbookSeeking = 1;
    RedbookPlaying = 1;
    XAFading = 1;
    SongSector = 5;
    SongEndSector = 4;
    const State flagged = state();
    for (int i = 0; i < 3; ++i)
        Redbook_Update();
    EXPECT_EQ(state(), flagged);
}

TEST_F(Redbook, NextTrackAfterChannelSevenIsChannelZero)
{
    RedbookAvailable = 1; // to see where the start lands
    SongGroup = 0;
    SongChannel = 7;
    Redbook_NextTrack();
    EXPECT_EQ(SongGroup, 0);
    EXPECT_EQ(SongChannel, 0);
    // The seek never completes here: the update will retry after its wait.
    EXPECT_EQ(RedbookRetryStart, 1);
    EXPECT_EQ(RedbookWait, 30);
    Redbook_NextTrack();
    EXPECT_EQ(SongChannel, 1);
}

TEST_F(Redbook, StartedSongWaitsThenPlaysSixteenSectorsAFrame)
{
    RedbookAvailable = 1;
    XASeekDone = 1;
    SongPosition saved{-1, -1, -1};
    gSaved = &saved;
    ASSERT_TRUE(Redbook_PlayTrack(0, 2));
    EXPECT_EQ(saved.group, 0);
    EXPECT_EQ(saved.channel, 2);
    EXPECT_EQ(saved.sector, 0);
    EXPECT_EQ(SongEndSector, 3365 * 8 - 131);
    EXPECT_EQ(RedbookSeeking, 1);
    for (int i = 0; i < 30; ++i)
        Redbook_Update();
    EXPECT_EQ(RedbookWait, 0);
    EXPECT_EQ(RedbookPlaying, 0);
    Redbook_Update();
    EXPECT_EQ(RedbookPlaying, 1);
    EXPECT_EQ(RedbookSeeking, 0);
    Redbook_Update();
    Redbook_Update();
    EXPECT_EQ(SongSector, 32);
    // At its end the next song starts.
    SongSector = SongEndSector;
    Redbook_Update();
    EXPECT_EQ(SongChannel, 3);
    EXPECT_EQ(RedbookPlaying, 0);
    EXPECT_EQ(RedbookWait, 30);
    // Paused, nothing moves.
    Redbook_Pause(1);
    const State paused = state();
    Redbook_Update();
    EXPECT_EQ(state(), paused);
}

TEST_F(Redbook, BusyDriveOrMovieDefersTheStart)
{
    RedbookAvailable = 1;
    XASeekDone = 1;
    gMovie = 1;
    EXPECT_FALSE(Redbook_PlayTrack(0, 4));
    EXPECT_EQ(RedbookRetryStart, 1);
    EXPECT_EQ(SongChannel, 4);
    gMovie = 0;
    FileIOStatus = 4;
    EXPECT_FALSE(Redbook_PlayTrack(0, 4));
    FileIOStatus = 0;
    gSpoolBusy = true;
    EXPECT_FALSE(Redbook_PlayTrack(0, 4));
    // Free again: the update's retry after the wait starts it.
    gSpoolBusy = false;
    RedbookWait = 0;
    Redbook_Update();
    EXPECT_EQ(RedbookRetryStart, 0);
    EXPECT_EQ(RedbookSeeking, 1);
}

TEST_F(Redbook, SetSongPosition)
{
    SongGroup = 0;
    SongChannel = 5;
    SongSector = 100;
    RedbookWait = 3;
    const SongPosition same{0, 5, 720};
    Redbook_SetSongPosition(&same);
    EXPECT_EQ(SongSector, 720);
    EXPECT_EQ(RedbookWait, 3);
    RedbookPlaying = 1;
    const SongPosition other{0, 6, 16};
    Redbook_SetSongPosition(&other);
    EXPECT_EQ(RedbookPlaying, 0);
    EXPECT_EQ(RedbookWait, 30);
    EXPECT_EQ(SongChannel, 5); // the restart never got past the missing CD audio
    SongPosition got{};
    Redbook_GetSongPosition(&got);
    EXPECT_EQ(got.channel, 5);
    EXPECT_EQ(got.sector, 720);
    Redbook_GetSongPosition(nullptr);
    Redbook_SetSongPosition(nullptr);
    const std::string log = TestLog();
    EXPECT_NE(log.find("redbook("), std::string::npos) << log;
    EXPECT_NE(log.find("No song position"), std::string::npos) << log;
}

TEST_F(Redbook, FadeAndVolumeCheck)
{
    Redbook_StartFade();
    EXPECT_EQ(XAVolume, 255);
    EXPECT_EQ(XAFading, 1);
    Redbook_UpdateFade();
    EXPECT_EQ(XAVolume, 0);
    EXPECT_EQ(TestLog(), "");
    MusicVolume = 256;
    Redbook_UpdateFade();
    EXPECT_NE(TestLog().find("Bad XA vol"), std::string::npos);
}

// A place outside the song table is reported and starts nothing, rather than
// reading a length from past the table.
TEST_F(Redbook, PlaceOutsideTheTableIsRefused)
{
    RedbookAvailable = 1;
    XASeekDone = 1;
    for (auto [group, channel] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 8}, std::pair{0, -1}}) {
        EXPECT_FALSE(Redbook_PlayTrack(group, channel));
        EXPECT_EQ(SongGroup, 0);
        EXPECT_EQ(SongChannel, 0);
        EXPECT_EQ(RedbookSeeking, 0);
    }
    const std::string log = TestLog();
    EXPECT_NE(log.find("Invalid group number"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid sector length"), std::string::npos) << log;
}

} // namespace
