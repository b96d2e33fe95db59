// The in-game menus: one state machine over a global state number, drawn over
// the stopped level. State 0 is play, in which it only watches for a pause;
// every other state is a menu or result screen: the pause menu and its sound
// levels, the yes/no prompts, the end-of-run statistics, high scores and menu,
// the level goals and the new-level notice, the memory-card screen, and the
// replay, contest and HORSE screens.
#pragma once

#include <string>

#include "base/redbook.h"
#include "render/font.h"

class CPelko;
class FrontMenu;

constexpr int kFrontSlideRows = 8;

// The menus' state as at program start. Other modules read it under the
// names below, which are its fields.
struct SFrontState {
    // The music position kept when the sound menu opens; every song start
    // also writes it.
    SongPosition SavedSongPosition = {};
    // The screen the front-end shell opens next (1 level select, 4 after a
    // demo, 6 level goals).
    int FrontNextScreen = 0;
    // The in-game menus' state, 0 while the game runs.
    int FrontState = 0;
    // Set by every state change; the goals and new-level screens clear it on
    // their first frame.
    int FrontStateChanged = 0;
    // Frames of a menu state: most take input only once it is above 10.
    int FrontStateFrames = 0;
    // The pause was asked for by pad 1, by pad 2.
    int FrontPausedBy[2] = {0, 0};
    // The pause menu's shake after a cheat: amplitude and phase.
    int FrontMenuWobble[2] = {0, 0};
    // The select-and-start hold: held, and the tick it began.
    int FrontQuitHold[2] = {0, 0};
    // The in-game menus' own font (a copy of a managed font's record); the
    // start of a demo fills it for the demo caption.
    Font FrontFont;

    // The lasting menus (from the level set-up to the cleanup) and the pause
    // menu (from a pause to the resume).
    FrontMenu* FrontMenuYesNo = nullptr;
    FrontMenu* FrontMenuEndRun = nullptr;
    FrontMenu* FrontMenuReplayLoaded = nullptr;
    FrontMenu* FrontMenuReplayContest = nullptr;
    FrontMenu* FrontMenuHeat = nullptr;
    FrontMenu* FrontMenuNextPlayer = nullptr;
    FrontMenu* FrontMenuSound = nullptr;
    FrontMenu* FrontMenuPaused = nullptr;
    // The sound menu's displayed levels 0..10 and its two formatted lines.
    int FrontSfxLevel = 0;
    int FrontMusicLevel = 0;
    char FrontSfxText[24] = {};
    char FrontMusicText[24] = {};
    // The demo caption's blink countdown.
    int DemoCountdown = 48;

    // The high-score entry being named (-1 none), its letter cursor 0..2, and
    // the pulse that enlarges the letter just edited.
    int FrontHighScoreEntry = -1;
    int FrontHighScoreCursor = 0;
    int FrontPulse = 0;
    // The rows' slide-in x positions on the statistics and high-score screens.
    int SlideLeft[kFrontSlideRows] = {};
    int SlideRight[kFrontSlideRows] = {};

    // The goals and new-level screens' start ticks, and the goals' title
    // (any level name's length).
    uint32_t GoalsStart = 0;
    uint32_t NewLevelStart = 0;
    std::string GoalsTitle;
};
extern SFrontState gFront;

extern SongPosition& SavedSongPosition;
extern int& FrontNextScreen;
extern int& FrontState;
extern int& FrontStateChanged;
extern int& FrontStateFrames;
extern Font& FrontFont;
extern int& FrontHighScoreEntry;
extern int& FrontHighScoreCursor;
extern FrontMenu*& FrontMenuYesNo;
extern FrontMenu*& FrontMenuEndRun;
extern FrontMenu*& FrontMenuPaused;
extern FrontMenu*& FrontMenuSound;
extern FrontMenu*& FrontMenuHeat;
extern FrontMenu*& FrontMenuReplayLoaded;
extern FrontMenu*& FrontMenuReplayContest;
extern FrontMenu*& FrontMenuNextPlayer;

// Builds the lasting menus (and the sound menu's lines from the career's
// levels); deletes them.
void Front_InitMenus();
void Front_FreeMenus();
// Stores the state and marks it changed; nothing else.
void Front_SetState(int state);
// Once a frame, in this order, from the frame drawing.
void Front_Update();
void Front_Draw();
// Collects and consumes this frame's menu presses of both pads.
void Front_CheckButtons(int* select, int* back, int* any, int* start);
// The common part of entering a result screen: paused, presses cleared, "no"
// selected in the yes/no menu.
void Front_SwitchOn();
// Back to play: unpaused, nobody held, state 0, the pause menu gone, and the
// sounds going again unless the level is being left.
void Front_Resume();
// A left or right press on either pad (both taken): -1, +1 or 0.
int Front_TakeLeftRight();
// The end of a run: the first result screen of the game type, and a high
// score in a career or single session.
void Front_SwitchOnEndRun();
void Front_ResetSlideIns();
// One player's block of the graffiti results.
void Front_DrawTagStats(CPelko* skater, int x, int y, int r, int g, int b, int wins, int losses, int streak, int best);
// The pause screen's "paused.bmp" sprite.
void Front_DrawPausedSprite();
// Shows a full-screen picture from the data folder for two frames.
void Front_ShowPicture(const char* fileName);
// The blinking demo caption, once a frame of a demo.
void Front_PrintDemoMode();
void Front_ResetHorseState();

// The contest and HORSE entries and the screens of those states.
void Front_PrintHorseLetters();
void Front_SwitchOnEndLevelMenu();
void Front_SwitchOnEndHeat();
// HORSE: the turn result prepared at the end of a run.
void Front_StartHorseResult();
// The steps and drawings of the contest screens (19, 20, 22 to 25) and the
// HORSE screens (42, 43, and 13 in HORSE).
void Front_UpdateContestScreens(int select);
void Front_DrawContestScreens();
void Front_UpdateHorseScreens(int select);
void Front_DrawHorseScreens();

// HORSE's turn state as at program start.
struct SHorseState {
    // While set the level loop clears the second pad every frame.
    int GHorseClearInput2 = 0;
    // The letters each player has earned.
    int GHorseLetters[2] = {0, 0};
    // 0 the player sets a score, 1 must match it, 2 the game is over.
    int GHorseMode = 0;
    int GHorseScore = 0;
    // The word entry's letter cursor.
    int GHorseCursorPos = 0;
    // The letter sound has been played on the turn result.
    int LetterSoundPlayed = 0;
    // Frames before the turn result continues by itself.
    int GHorseWaitTime = 0;
    // The turn the result screen worked out, applied when it continues.
    int PendingMode = 0, PendingPlayer = 0, PendingScore = 0, PendingRestart = 0;
    int PendingLetters[2] = {0, 0};
    // The result's text scale, and whether the player went on from the final result.
    int TextScale = 0;
    int Continued = 0;
};
extern SHorseState gHorse;
extern int& GHorseClearInput2;
extern int (&GHorseLetters)[2];
extern int& GHorseMode;
extern int& GHorseScore;
extern int& GHorseCursorPos;
extern int& GHorseWaitTime;

// HORSE: both players' words drawn with as many letters shown as each has earned.
void Horse_DisplayWords(int* letters);

// Tests: the menus' state as at program start.
void Front_ResetForTest();
