// What the base layer asks of the layers above it, as one table the game
// installs whole at start-up (Init_InstallServices). Each entry starts as its
// default, declared below with what "not built yet" means; the game replaces
// those it answers. No caller tests an entry.
#pragma once

struct SongPosition;

namespace base_default {
void UpdateLoadingBar();                    // no loading bar to advance
void StopMovie();                           // no in-level movie plays
bool InLevelMoviePlaying();                 // no movie, so the music may seek
void SaveSongPosition(const SongPosition&); // no pause menu keeps the position
bool SpoolHeadInUse();                      // no spool queue, so the drive is free
void LightAdded();                          // no objects to tell of an explosion
void DisplayService();                      // no display buffers to service
} // namespace base_default

struct SBaseServices {
    // The file channel: the loading screen's bar advances with every load
    // step, and an in-level movie (streamed through the same channel) is
    // stopped before a load.
    void (*updateLoadingBar)() = base_default::UpdateLoadingBar;
    void (*stopMovie)() = base_default::StopMovie;
    // The CD music: whether an in-level movie plays (the music then does not
    // seek), the pause menu's copy of the position each song start writes, and
    // whether the spool queue's head request holds the drive.
    bool (*inLevelMoviePlaying)() = base_default::InLevelMoviePlaying;
    void (*saveSongPosition)(const SongPosition& position) = base_default::SaveSongPosition;
    bool (*spoolHeadInUse)() = base_default::SpoolHeadInUse;
    // A stored light is an explosion to the level's objects.
    void (*lightAdded)() = base_default::LightAdded;
    // The display-buffer service the vertical-blank routine runs.
    void (*displayService)() = base_default::DisplayService;
};

void Base_InstallServices(const SBaseServices& services);
const SBaseServices& BaseServices();

// Tests: the defaults again.
void BaseServices_ResetForTest();
