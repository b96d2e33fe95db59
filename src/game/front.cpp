/*
 * Runs the menus shown over a level as a machine of numbered states: the pause menu, sound levels,
 * the run's results, high-score naming, save prompts and the way out of the level. Front_SetState
 * names the next state, Front_Update turns pad presses into flags and hands them to that state's
 * handler, and Front_Draw paints it; a few timed or animated screens draw inside their handler
 * instead. Front_InitMenus must have built the menus before a run ends, while the pause menu lives
 * from PauseGame to Resume. Handlers share gFront, the single yes/no menu and one frame counter
 * that holds back early presses. Leaving or restarting a level is asked for through EndCode.
 */
#include "game/front.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/redbook.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/cheat.h"
#include "game/competition.h"
#include "game/front/frontend2.h"
#include "game/front/levelsel.h"
#include "game/front/mmu.h"
#include "game/front/rfront.h"
#include "game/frontmenu.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/replaymenu.h"
#include "game/tag.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "pc/pclibgpu.h"
#include "pc/winmain.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/fade.h"
#include "render/image.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"

// The names below are references into this one object, so assigning a fresh value to gFront resets
// them too and they stay valid.
SFrontState gFront;
SongPosition& SavedSongPosition = gFront.SavedSongPosition;
int& FrontNextScreen = gFront.FrontNextScreen;
int& FrontState = gFront.FrontState;
int& FrontStateChanged = gFront.FrontStateChanged;
int& FrontStateFrames = gFront.FrontStateFrames;
Font& FrontFont = gFront.FrontFont;
int& FrontHighScoreEntry = gFront.FrontHighScoreEntry;
int& FrontHighScoreCursor = gFront.FrontHighScoreCursor;
FrontMenu*& FrontMenuYesNo = gFront.FrontMenuYesNo;
FrontMenu*& FrontMenuEndRun = gFront.FrontMenuEndRun;
FrontMenu*& FrontMenuPaused = gFront.FrontMenuPaused;
FrontMenu*& FrontMenuSound = gFront.FrontMenuSound;
FrontMenu*& FrontMenuHeat = gFront.FrontMenuHeat;
FrontMenu*& FrontMenuReplayLoaded = gFront.FrontMenuReplayLoaded;
FrontMenu*& FrontMenuReplayContest = gFront.FrontMenuReplayContest;
FrontMenu*& FrontMenuNextPlayer = gFront.FrontMenuNextPlayer;

namespace {

constexpr int kJustifyCentre = 0, kJustifyLeft = 1, kJustifyRight = 2;

// Sounds of the menus.
constexpr int kSoundBack = 2, kSoundSelect = 5, kSoundLetter = 17, kSoundInitials = 18, kSoundLevelDone = 19;
// Pausing and switching the front end on play at half the volume of the other menu sounds.
constexpr short kMenuVolume = 8192, kPauseVolume = 4096;

// Ticks select and start must be held to leave the level.
constexpr uint32_t kQuitHoldTicks = 120;
// Frames a menu state waits before it takes input.
constexpr int kInputGuardFrames = 10;
// Longer than the usual guard; StateLevelGoals is the state that waits this long.
constexpr int kGoalsGuardFrames = 30;

// The sound menu's lines by position.
enum { SOUND_SFX, SOUND_MUSIC, SOUND_SKIP, SOUND_BACK };
// The menu shows 0 to 10 while the saved working levels run from 0 to 12; DisplayedLevel and
// StateSoundLevels convert between the two.
constexpr int kMaxDisplayedLevel = 10;
// Volume per working level: the top level 12 gives 12 * 1365 = 16380 for effects and 12 * 21 = 252
// for music.
constexpr int kSfxStep = 1365, kMusicStep = 21;

// The level goals screen's timing, in ticks.
constexpr int kGoalRowTicks = 20;
// How long a goal's cash takes to count up once its row has settled.
constexpr int kGoalRollTicks = 120;
// Follows from the two above: the tenth row settles at 20 + 20 * 9 = 200 ticks and its cash rolls
// for 120 more, which ends at 320. Change one and this has to follow.
constexpr int kGoalsDoneTicks = 320;
// The title adds 12 characters to the level name, so names of up to 12 pass the check. The string
// itself grows as needed.
constexpr size_t kGoalTitleReported = 25;
constexpr int kNewLevelLineTicks = 20;
// Four lines at 20 ticks apiece.
constexpr int kNewLevelAllTicks = 80;

// Front_InitMenus compares these two labels by pointer, so RetryLabel has to return these very
// constants and not copies of their text.
constexpr const char* kRetry = "Retry";
constexpr const char* kRestartCompetition = "Restart Competition";

void Play(int id, short volume = kMenuVolume) { SFX_PlayX(id, volume, 0); }

// A terminal type of 0 is taken as an empty port.
bool NoController(int pad) { return Pad[pad].TerminalType == 0; }

// Pad 1, and pad 2 in a two-player game, report a controller.
bool PadsPresent() { return !NoController(0) && (GNumberOfPlayers != 2 || !NoController(1)); }

// The caller owns the menu and frees it with DeleteMenu. The list is centred with its entries
// enabled, so a caller that disables some afterwards centres it again.
FrontMenu* NewMenu(std::initializer_list<const char*> entries)
{
    auto* m = new FrontMenu(256, 0, kJustifyCentre, 335, 256, 22);
    for (const char* e : entries)
        m->Add(e);
    m->Centre();
    return m;
}

// Takes the pointer by reference so that the global itself becomes null; the handlers test for
// null before they use a menu. A null menu is accepted.
void DeleteMenu(FrontMenu*& m)
{
    delete m;
    m = nullptr;
}

// One yes/no menu serves the quit question, the save prompts and the new-level screen, so its
// cursor still stands on the last answer. Whoever opens a question picks the starting answer here;
// without a menu nothing happens.
void SelectYesNo(const char* text)
{
    if (FrontMenuYesNo != nullptr)
        FrontMenuYesNo->Select(FrontMenuYesNo->Find(text));
}

const char* RetryLabel() { return Competition_IsActive() ? kRestartCompetition : kRetry; }

// Tests both labels, so the answer holds whichever of them the menu was built with.
bool IsRetry(FrontMenu* m) { return m->IsCurrent(kRetry) || m->IsCurrent(kRestartCompetition); }

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// The career's working volume levels 0..12 as the sound menu shows them.
int DisplayedLevel(int working) { return (Clamp(working, 0, 12) + 1) * 10 / 12; }

// Rewrites the two buffers that Front_InitMenus passes to the sound menu as its first two lines.
// It has to run before that menu is built and after each change of a level.
void FormatSoundLines()
{
    std::snprintf(gFront.FrontSfxText, sizeof gFront.FrontSfxText, "SFX level: %d", gFront.FrontSfxLevel);
    std::snprintf(gFront.FrontMusicText, sizeof gFront.FrontMusicText, "Music level: %d", gFront.FrontMusicLevel);
}

// The clamp keeps a saved level outside 0 to 12 from giving a volume beyond the range.
int MusicWorkingLevel() { return Clamp(CareerSave.MusicLevel, 0, 12); }

// Returns to play from whichever state is up. It frees the pause menu, so a handler must not touch
// its menu pointer after calling this, and it reads EndCode, so a caller that leaves the level
// sets EndCode first.
void Resume()
{
    GPaused = 0;
    GPadHoldRequest[0] = GPadHoldRequest[1] = 0;
    Front_SetState(0);
    DeleteMenu(FrontMenuPaused);
    // When the level is being left, its paused sounds stay paused instead of being heard again for
    // a moment.
    if (EndCode != ENDCODE_PLAYERQUIT && EndCode != ENDCODE_ENDLEVELDOSAVE && EndCode != ENDCODE_ENDLEVELNOSAVE)
        SFX_ResumeAll();
}

// The restart from the end-of-run menu. EndCode is set after Resume here, which makes no
// difference to the sounds, as a restart is not among the codes that keep them paused.
void Retry()
{
    Resume();
    EndCode = ENDCODE_TWEAKJUMP;
    Competition_Init();
    Front_ResetHorseState();
}

void Leave()
{
    // Set before Resume, which then leaves the sounds paused.
    EndCode = ENDCODE_PLAYERQUIT;
    Front_ResetHorseState();
    Resume();
}

// Whether a frame-guarded state still waits: counts its frames until then.
bool Guarded(int frames)
{
    // With 10 frames the counter runs from 0 to 11, so eleven calls are refused and the twelfth
    // passes. Front_SetState does not clear the counter: a state reached from one that has already
    // waited takes input at once, unless someone zeroes FrontStateFrames, as Front_SwitchOn does.
    if (FrontStateFrames > frames)
        return false;
    FrontStateFrames++;
    return true;
}

void DrawText(int x, int y, const char* text) { Mess_DrawString(x, y, text); }

// The format must consume exactly one long. Text beyond 31 characters is cut off.
void DrawNumber(int x, int y, const char* format, long value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    DrawText(x, y, text);
}

// ---- pause -------------------------------------------------------------------------

void BuildPausedMenu()
{
    // A menu left from an earlier pause goes rather than being lost.
    ASSERTER(FrontMenuPaused == nullptr, "Already got a paused menu?");
    DeleteMenu(FrontMenuPaused);
    const char* retry = RetryLabel();
    // The labels double as the menu's keys: StatePauseMenu looks up the chosen entry by the same
    // text, so a reworded label must be changed there too.
    FrontMenuPaused = NewMenu({"Continue", retry, "Sound Levels", GGame == GAME_HORSE ? "End Game" : "End Run"});
    // The other machine's game cannot be restarted from here, so a network session loses that
    // entry, along with the sound levels.
    if (gNetGame.inSession) {
        FrontMenuPaused->Disable(retry);
        FrontMenuPaused->Disable("Sound Levels");
    }
    // NewMenu centred the full list; with entries possibly disabled it is centred again before
    // being moved down.
    FrontMenuPaused->Centre();
    FrontMenuPaused->mTop += 13;
}

// Freezes play and opens the pause menu. It is reached by a Start press or by a missing
// controller, and the second case goes to the reconnect message first.
void PauseGame()
{
    GPaused = 1;
    for (CPelko* s : GSkater)
        if (s != nullptr)
            s->mJumpBlockTime = s->mGrindBlockTime = GClock;
    Mess_DeleteAll();
    // Presses left over from play are dropped so that they cannot act on the menu.
    Pad_ClearTriggers(&Pad[0]);
    Pad_ClearTriggers(&Pad[1]);
    gFront.FrontMenuWobble[0] = 0;
    SFX_PauseAll();
    Play(kSoundBack, kPauseVolume);
    Pad_ActuatorOff(0, 0);
    Pad_ActuatorOff(0, 1);
    BuildPausedMenu();
    // The menu has already been built at this point because state 4 moves on to state 1 by itself
    // once the controllers are back.
    if (!PadsPresent()) {
        Front_SetState(4);
        return;
    }
    Front_SetState(1);
    // Checked after the controller test, since a pause caused by a missing controller has no pad
    // that asked for it.
    const int* by = gFront.FrontPausedBy;
    ASSERTER(by[0] != 0 || by[1] != 0, "Paused with both pads pressed!");
    if (GGame != GAME_HORSE) {
        // Crosswise on purpose: the request goes to the pad that did not pause. If pad 1 paused,
        // FrontPausedBy is {1, 0} and the requests become {0, 1}. Resume clears both.
        GPadHoldRequest[0] = by[1];
        GPadHoldRequest[1] = by[0];
    }
}

void StatePlaying(int select, int start)
{
    // While the first replay slot is in this mode, Cross or Start ends the playback and opens the
    // video screen instead of pausing.
    if (ReplayStates[0].VMode == 2 && select) {
        GReplayPaused = 0;
        GFrozen = 0;
        for (CPelko* s : GSkater)
            if (s != nullptr)
                Replay_Stop(s);
        Front_SwitchOnVideoScreen();
        return;
    }
    // A controller pulled out during play counts as a request to pause. Demo mode and a run that
    // is already ending ignore both kinds of request.
    const bool asked = start || NoController(0) || (GNumberOfPlayers == 2 && NoController(1));
    if (asked && !DemoMode && !GEndOfRun)
        PauseGame();
}

// Handles state 1 and also draws it, as Front_Draw has no case for it. The order matters: the menu
// is drawn first, then outside changes are checked (unpaused, controller gone), then the cheat
// input, and last the normal menu input.
void StatePauseMenu(int select, int back)
{
    Front_DrawPausedSprite();
    if (DebugReadout)
        Front_DrawSelectPrompt();
    else
        Front_DrawMenuPrompts();
    FrontMenu* menu = FrontMenuPaused;
    ASSERTER(menu != nullptr, "No paused menu?");
    int* wobble = gFront.FrontMenuWobble;
    // Element 0 is the width of the swing and element 1 its angle. An accepted cheat sets the
    // width to 32; at 2 less per frame the menu comes to rest after sixteen frames.
    if (wobble[0] != 0) {
        wobble[1] += 690;
        wobble[0] -= 2;
        if (wobble[0] < 0)
            wobble[0] = wobble[1] = 0;
    }
    if (menu != nullptr) {
        // rcos is scaled by 4096, hence the shift. With no swing left the menu sits exactly at
        // 256.
        menu->mX = 256 + ((rcos(wobble[1]) * wobble[0]) >> 12);
        menu->Draw();
    }
    // Something other than this menu has ended the pause, so the front end closes as well.
    if (GPaused == 0) {
        Resume();
        return;
    }
    if (!PadsPresent()) {
        Front_SetState(4);
        return;
    }
    // With L1 held in this state Front_Update skips Front_CheckButtons, so the presses are still
    // there for the cheat check. They are cleared afterwards so that they do not act on the menu
    // when L1 is let go.
    if (Pad[0].L1.IsDown) {
        if (Cheat_CheckInput()) {
            wobble[0] = 32;
            wobble[1] = 0;
        }
        Pad_ClearTriggers(&Pad[0]);
        Pad_ClearTriggers(&Pad[1]);
        return;
    }
    // Cleared on frames without L1, so a code has to be entered during one unbroken hold.
    CheatHash = 0;
    if (menu == nullptr)
        return;
    menu->Update();
    // The branches that call Resume free this menu, so nothing after them may read it.
    if (select) {
        if (menu->IsCurrent("End Run")) {
            Main_EndRun();
            GEndOfRun = 1;
            GEndRunCountdown = 1;
            Resume();
            Play(kSoundSelect);
        } else if (menu->IsCurrent("Continue")) {
            Resume();
            Play(kSoundSelect);
        } else if (IsRetry(menu)) {
            Front_ResetHorseState();
            Resume();
            // Set after Resume, as in Retry; the sounds are therefore allowed to start again.
            EndCode = ENDCODE_TWEAKJUMP;
            Competition_Init();
        } else if (menu->IsCurrent("Quit")) {
            SelectYesNo("no");
            Front_SetState(3);
            Play(kSoundSelect);
        } else if (menu->IsCurrent("Sound Levels")) {
            Front_SetState(47);
            // Remembered so that leaving the sound menu can put the song back where it was,
            // whatever the player listened to or skipped there.
            Redbook_GetSongPosition(&SavedSongPosition);
            Play(kSoundSelect);
        } else if (menu->IsCurrent("End Game")) {
            // Makes the end-of-run menu wait its guard frames again, so the press that chose this
            // entry cannot also choose one there.
            FrontStateFrames = 0;
            GHorseClearInput2 = 0;
            Front_SetState(14);
            Play(kSoundSelect);
        }
        return;
    }
    if (back) {
        Resume();
        Play(kSoundSelect);
    }
}

// State 3. The pause menu is still allocated behind it, so "no" or back simply returns to state 1.
void StateReallyQuit(int select, int back)
{
    if (FrontMenuYesNo == nullptr)
        return;
    FrontMenuYesNo->Update();
    if (select && FrontMenuYesNo->IsCurrent("yes")) {
        EndCode = ENDCODE_PLAYERQUIT;
        Front_ResetHorseState();
        Resume();
        Play(kSoundSelect);
    } else if (select || back) {
        Play(kSoundBack);
        Front_SetState(1);
    }
}

void StateSoundLevels(int select, int back)
{
    FrontMenu* menu = FrontMenuSound;
    if (menu == nullptr)
        return;
    menu->Update();
    const int line = menu->mSelection;
    // Music plays just while the cursor is on one of its two lines, where the player needs to hear
    // it; on the others it is silenced and paused.
    if (line == SOUND_MUSIC || line == SOUND_SKIP) {
        MusicVolume = MusicWorkingLevel() * kMusicStep;
        Redbook_Pause(0);
    } else {
        MusicVolume = 0;
        Redbook_Pause(1);
    }
    Redbook_UpdateFade();

    // The press is taken before the line is checked, so left or right on "Skip track" or "Back" is
    // used up without effect.
    if (const int step = Front_TakeLeftRight(); step != 0 && (line == SOUND_SFX || line == SOUND_MUSIC)) {
        int& shown = line == SOUND_SFX ? gFront.FrontSfxLevel : gFront.FrontMusicLevel;
        shown = Clamp(shown + step, 0, kMaxDisplayedLevel);
        // Turns the shown 0 to 10 into the working 0 to 12, and DisplayedLevel turns it back
        // without drift: 7 becomes 42 / 5 = 8, and (8 + 1) * 10 / 12 is 7 again. Without the + 1
        // there it would come back as 6.
        const int working = shown * 6 / 5;
        if (line == SOUND_SFX) {
            // The save block and the career settings hold separate copies of the level, so both
            // are written.
            CareerSave.SfxLevel = gCareer.Settings.SfxLevel = working;
            SfxVolume = working * kSfxStep;
        } else {
            CareerSave.MusicLevel = gCareer.Settings.MusicLevel = working;
            MusicVolume = working * kMusicStep;
        }
        FormatSoundLines();
        // Lets the player hear the new effects level at once.
        if (line == SOUND_SFX)
            Play(kSoundSelect);
    }
    if (select && line == SOUND_SKIP)
        Redbook_NextTrack();
    if (select && line == SOUND_BACK)
        back = 1;
    if (back) {
        // On the way out the music volume is set again from the saved level, because the cursor
        // may have been on a line that had silenced it.
        Play(kSoundBack);
        Front_SetState(1);
        MusicVolume = MusicWorkingLevel() * kMusicStep;
        Redbook_UpdateFade();
        Redbook_SetSongPosition(&SavedSongPosition);
    }
}

// ---- end of a run ------------------------------------------------------------------

CPelko* FirstSkater() { return GSkater[0]; }

// A missing skater counts as 0 points.
int RunScore(const CPelko* s) { return s != nullptr ? int(s->mPanel.mScore) : 0; }

// The high-score table of the running level: number 1 on a park-editor park;
// none for a level the block keeps no table for.
SHighScore* HighScoreTable()
{
    const int table = PlayingEditedPark ? 1 : GLevel;
    // A level outside the tables gives null, and the callers then show or store no scores.
    if (table < 0 || table >= kHighScoreTables)
        return nullptr;
    return CareerSave.HighScores[table];
}

// Puts the first skater's score into the level's table, which has to be sorted from high to low.
// It leaves the row in FrontHighScoreEntry for the naming screen, or -1 if the score did not make
// it.
void EnterHighScore()
{
    FrontHighScoreEntry = -1;
    FrontHighScoreCursor = 0;
    SHighScore* table = HighScoreTable();
    const CPelko* first = FirstSkater();
    if (table == nullptr || first == nullptr)
        return;
    const int score = RunScore(first);
    int i = 0;
    // Stops at the first score that is not higher, so a tie ranks above the older entry: 300
    // against 500, 300, 200 lands in row 1.
    while (i < kHighScoreEntries && table[i].Score > score)
        i++;
    if (i == kHighScoreEntries)
        return;
    // Works upwards from the bottom so that no row is overwritten before it has been moved; the
    // lowest entry drops out.
    for (int j = kHighScoreEntries - 2; j >= i; j--)
        table[j + 1] = table[j];
    SHighScore& e = table[i];
    e = {};
    // The initials start as the ones entered last. Clearing the entry first leaves no bytes of the
    // old one behind.
    std::memcpy(e.Name, CareerSave.HighScoreName, 3);
    e.Skater = int8_t(first->mSkater);
    e.Score = score;
    FrontHighScoreEntry = i;
}

// Returns an empty string for an unknown or unnamed level, never null, so the result can be
// formatted directly.
const char* LevelName(int level)
{
    const SLevelInfo* info = Level_Info(level);
    return info != nullptr && info->Name != nullptr ? info->Name : "";
}

// Each of the first `rows` slide positions moves by `step` per frame up to `to`.
void Slide(int* positions, int rows, int step, int to)
{
    // The sign of the step picks the side of the limit: row 0 starts at -220 and, at 30 a frame,
    // stops at 90 on the eleventh frame.
    for (int i = 0; i < rows; i++)
        positions[i] = step > 0 ? std::min(positions[i] + step, to) : std::max(positions[i] + step, to);
}

// Moves the slide-in rows as well as drawing them, so it has to run once per frame. One player
// sees totals and the best combo; two see the result that fits the game type.
void DrawStatistics()
{
    Mess_SetScale(256);
    Mess_SetJustify(kJustifyCentre);
    Mess_SetRGB(182, 132, 36);
    const bool two = GNumberOfPlayers == 2;
    DrawText(256, 40, !two ? "Statistics" : GGame == GAME_HORSE ? "TIME IS UP!" : "GAME OVER");
    Mess_SetRGB(122, 122, 122);
    CPelko* a = GSkater[0];
    CPelko* b = GSkater[1];
    if (!two) {
        int* left = gFront.SlideLeft;
        int* right = gFront.SlideRight;
        Slide(left, 5, 30, 90);
        Mess_SetJustify(kJustifyLeft);
        DrawText(left[0], 60, "Total Score");
        DrawText(left[1], 78, "High Score");
        DrawText(left[3], 96, "Tricks Landed");
        Slide(right, 5, -30, 410);
        Mess_SetJustify(kJustifyRight);
        const SHighScore* table = HighScoreTable();
        DrawNumber(right[0], 60, "%ld", RunScore(a));
        // The top of the table already includes this run, because Front_SwitchOnEndRun enters the
        // score before this screen is drawn.
        DrawNumber(right[1], 78, "%ld", table != nullptr ? table[0].Score : 0);
        DrawNumber(right[3], 96, "%ld", a != nullptr ? long(a->mPanel.mTricksLanded) : 0);
        Mess_SetJustify(kJustifyCentre);
        // Row 0 starts farthest out and so arrives last; the combo lines wait until the rows stand
        // still.
        if (left[0] >= 90 && a != nullptr) {
            const CPanelData& p = a->mPanel;
            Mess_SetScale(220);
            if (p.mBestCombo == 0) {
                DrawText(256, 115, "Best Combo");
                Mess_SetScale(256);
                DrawText(256, 140, "None");
            } else {
                char text[80];
                std::snprintf(text, sizeof text,
                              p.mBestComboTricks == 1 ? "Best Combo - %d Trick - %d Points"
                                                      : "Best Combo - %d Tricks - %d Points",
                              int(p.mBestComboTricks), int(p.mBestCombo));
                DrawText(256, 115, text);
                Mess_SetScale(188);
                for (int k = 0; k < kPanelTrickLines; k++) {
                    // The extra zero byte ends the text even when the panel line fills its whole
                    // length.
                    char line[kPanelLineBytes + 1] = {};
                    std::memcpy(line, p.mBestComboText[k], kPanelLineBytes);
                    DrawText(256, 138 + 14 * k, line);
                }
            }
        }
    } else if (GGame == GAME_GRAFFITI) {
        const int ga = a != nullptr ? a->mGraffiti : 0, gb = b != nullptr ? b->mGraffiti : 0;
        DrawText(256, 64, ga == gb ? "TIE" : gb > ga ? "PLAYER TWO WINS" : "PLAYER ONE WINS");
        Mess_SetScale(224);
        const SContestTally& t = ContestTally;
        // The tally stores wins, so one player's losses are the other's wins and the two indices
        // swap between these calls.
        if (a != nullptr)
            Front_DrawTagStats(a, 30, 86, 32, 32, 128, t.Wins[0][0], t.Wins[1][0], t.Streak[0], t.BestGraffiti[0]);
        if (b != nullptr)
            Front_DrawTagStats(b, 286, 86, 128, 32, 32, t.Wins[1][0], t.Wins[0][0], t.Streak[1], t.BestGraffiti[1]);
    } else if (GGame == GAME_TAG) {
        Tag_ShowResults();
    } else {
        const int sa = RunScore(a), sb = RunScore(b);
        DrawNumber(256, 75, "PLAYER ONE %ld", sa);
        DrawNumber(256, 99, "PLAYER TWO %ld", sb);
        DrawText(256, 123, sa > sb ? "PLAYER ONE WINS" : sb > sa ? "PLAYER TWO WINS" : "DRAW");
    }
    Mess_SetJustify(kJustifyCentre);
    // Uses the same count as StateStatistics, so the prompt appears when a press is accepted and
    // not before.
    if (FrontStateFrames > kInputGuardFrames)
        Front_DrawButtonPrompt("Continue");
}

void StateStatistics(int select)
{
    if (Guarded(kInputGuardFrames) || !select)
        return;
    Play(kSoundSelect);
    // Row -1 means there is nothing to name. Otherwise the rows are sent back out, as the
    // high-score screen slides in with the same positions.
    if (FrontHighScoreEntry != -1) {
        Front_SetState(46);
        Front_ResetSlideIns();
    } else {
        Front_SetState(14);
    }
}

// The first word of a skater's display name.
std::string FirstWord(const char* name)
{
    // A null name gives an empty word, and a name without a space comes back whole.
    if (name == nullptr)
        return "";
    const char* end = std::strchr(name, ' ');
    return end != nullptr ? std::string(name, size_t(end - name)) : std::string(name);
}

// Draws the table and slides its rows in, one step per call. The row being named is picked out by
// colour, a swelling letter and a blinking underscore.
void DrawHighScores()
{
    Mess_SetScale(256);
    Mess_SetJustify(kJustifyCentre);
    Mess_SetRGB(182, 132, 36);
    char title[96];
    std::snprintf(title, sizeof title, "%s high scores", LevelName(GLevel));
    DrawText(256, 40, title);
    const SHighScore* table = HighScoreTable();
    // The same table choice as in HighScoreTable. The loop does not run when that returned null,
    // so this number is used only when it is in range.
    const int table1 = PlayingEditedPark ? 1 : GLevel;
    for (int i = 0; i < kFrontSlideRows && table != nullptr; i++) {
        const int y = 59 + 19 * i;
        int& left = gFront.SlideLeft[i];
        int& right = gFront.SlideRight[i];
        left = std::min(left + 30, 180);
        right = std::max(right - 30, 412);
        const bool naming = i == FrontHighScoreEntry;
        if (naming)
            Mess_SetRGB(182, 132, 36);
        else
            Mess_SetRGB(122, 122, 122);
        gFront.FrontPulse = std::max(gFront.FrontPulse - 1, 0);
        Mess_SetJustify(kJustifyCentre);
        for (int k = 0; k < 3; k++) {
            // A zero byte in the initials is drawn as a space, so the other letters keep their
            // places.
            const char letter[2] = {table[i].Name[k] != 0 ? table[i].Name[k] : ' ', 0};
            // A press sets the pulse to 16; in the top row it has dropped to 15 by the time it is
            // used, which gives a scale of 256 + 90 = 346 before it shrinks back.
            Mess_SetScale(naming && k == FrontHighScoreCursor ? 256 + 6 * gFront.FrontPulse : 256);
            DrawText(left - 80 + 20 * k, y, letter);
        }
        Mess_SetScale(256);
        // On for ten frames, off for ten.
        if (naming && (GFrameCount / 10) % 2 == 1)
            DrawText(left + 20 * FrontHighScoreCursor - 80, y + 8, "_");
        Mess_SetJustify(kJustifyLeft);
        const int skater = Career_HighScoreSkater(table1, i);
        DrawText(left, y, FirstWord(SkaterTable[skater].DisplayName).c_str());
        Mess_SetJustify(kJustifyCentre);
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%d", int(table[i].Score));
        // Digits get a fixed pitch of 18, counted back from the right edge, so columns line up: in
        // 1250 the 0 is at `right` and the 1 at right - 54.
        for (int d = 0; d < n; d++) {
            const char one[2] = {digits[d], 0};
            DrawText(right - 18 * (n - 1 - d), y, one);
        }
    }
    Front_DrawButtonPrompt("accept");
}

// A ring of 27 characters, A to Z and a space. A negative direction goes forwards (A to B, Z to
// space, space to A), a positive one backwards. A zero byte counts as a space.
char NextLetter(char c, int direction)
{
    if (direction < 0)
        return c == ' ' || c == 0 ? 'A' : c == 'Z' ? ' ' : char(c + 1);
    return c == ' ' || c == 0 ? 'Z' : c == 'A' ? ' ' : char(c - 1);
}

void StateHighScores(int select)
{
    SHighScore* table = HighScoreTable();
    if (FrontHighScoreEntry < 0 || FrontHighScoreEntry >= kHighScoreEntries || table == nullptr)
        return;
    // The initials are edited in the table itself, so the drawing shows each change without
    // further work.
    SHighScore& e = table[FrontHighScoreEntry];
    if (const int move = RFront_GetUpDownRepeat(); move != 0) {
        gFront.FrontPulse = 16;
        Play(kSoundLetter);
        char& c = e.Name[Clamp(FrontHighScoreCursor, 0, 2)];
        c = NextLetter(c, move);
    }
    if (const int step = Front_TakeLeftRight(); step != 0) {
        gFront.FrontPulse = 16;
        Play(kSoundSelect);
        // The added 3 keeps the remainder from going negative: from letter 0, a step left gives (0
        // - 1 + 3) % 3 = 2.
        FrontHighScoreCursor = (FrontHighScoreCursor + step + 3) % 3;
    }
    if (select) {
        Play(kSoundInitials);
        // The confirmed initials become the suggestion for the next high score, in the save block
        // and the settings alike.
        std::memcpy(CareerSave.HighScoreName, e.Name, 3);
        std::memcpy(gCareer.Settings.HighScoreName, e.Name, 3);
        CareerSave.HighScoreName[3] = gCareer.Settings.HighScoreName[3] = 0;
        // Ends the naming, so this row is no longer highlighted or edited.
        FrontHighScoreEntry = -1;
        Front_SetState(14);
    }
}

void StateEndRunMenu(int select)
{
    FrontMenu* menu = FrontMenuEndRun;
    if (Guarded(kInputGuardFrames) || menu == nullptr)
        return;
    menu->Update();
    if (!select)
        return;
    Play(kSoundSelect);
    Fade_ToBlack(16, 1);
    if (menu->IsCurrent("Quit") || menu->IsCurrent("Back to Editor")) {
        // Outside a contest, and while saving is offered, leaving asks about the save first (state
        // 6); otherwise it asks for plain confirmation (state 17).
        if (!Level_IsContest(GLevel) && menu->IsShown("Save Career")) {
            SelectYesNo("yes");
            Front_SetState(6);
        } else {
            Front_SetState(17);
        }
    } else if (IsRetry(menu)) {
        Retry();
    } else if (menu->IsCurrent("Save Career")) {
        SelectYesNo("yes");
        Front_SetState(5);
    } else if (menu->IsCurrent("Level Goals")) {
        // Has to be set before the level is left; state 8 waits for the fade and then calls Leave.
        FrontNextScreen = 6;
        Front_SetState(8);
    }
}

// The yes/no prompts: their title and menu place and what each answer does.
struct SPromptAnswer {
    int sound;
    bool fade;
    bool save; // the career save screen, returning to `next` once saved
    int next;  // -1: the contest's next heat when one is running, else 14
};
// One row per prompt state. The same row drives StateYesNo and DrawYesNo, so a new prompt needs an
// entry in the table and no new handler.
struct SYesNoPrompt {
    int state;
    const char* title;
    int titleY, menuTop;
    SPromptAnswer yes, no, back;
};
// Read a row as yes, no, back. State 6, for example: yes saves and goes on to 17, no goes straight
// to 8 and leaves the level, back returns to the end-of-run menu in 14. The rows that save all
// name a real next state, so -1 never reaches the save screen.
constexpr SYesNoPrompt kYesNoPrompts[] = {
    {5, "Save game ?", 103, 143, {5, true, true, 14}, {5, true, false, 14}, {2, false, false, 14}},
    {6, "Save Career?", 80, 130, {5, false, true, 17}, {2, false, false, 8}, {2, false, false, 14}},
    {7, "Save Career?", 80, 130, {5, true, true, 14}, {5, true, false, 14}, {2, false, false, 11}},
    {12, "Save Career?", 80, 130, {5, true, true, 13}, {5, true, false, 13}, {2, false, false, 11}},
    {17, "Are you sure?", 80, 130, {5, false, false, 8}, {2, false, false, -1}, {2, false, false, -1}},
};

// Null means the state is not a prompt, which is how the default cases of Front_Update and
// Front_Draw tell.
const SYesNoPrompt* YesNoPrompt(int state)
{
    for (const SYesNoPrompt& p : kYesNoPrompts)
        if (p.state == state)
            return &p;
    return nullptr;
}

void Answer(const SYesNoPrompt& prompt, const SPromptAnswer& a)
{
    Play(a.sound);
    if (a.fade)
        Fade_ToBlack(32, 1);
    // The save screen runs as state 18. It is given this prompt's state and the one to go to after
    // saving, and Front_Update takes the next state from it when it closes.
    if (a.save) {
        MMU_InitSaveCareerScreen(prompt.state, a.next, 0);
        Front_SetState(18);
    } else if (a.next >= 0) {
        // From here on `next` is -1: a contest still running gets its heat menu with "Next Heat"
        // chosen, anything else the end-of-run menu.
        Front_SetState(a.next);
    } else if (Competition_IsActive() && !Competition::IsOver()) {
        if (FrontMenuHeat != nullptr)
            FrontMenuHeat->Select(FrontMenuHeat->Find("Next Heat"));
        Front_SetState(25);
    } else {
        Front_SetState(14);
    }
}

void StateYesNo(const SYesNoPrompt& prompt, int select, int back)
{
    if (FrontMenuYesNo == nullptr)
        return;
    FrontMenuYesNo->Update();
    if (select)
        Answer(prompt, FrontMenuYesNo->IsCurrent("yes") ? prompt.yes : prompt.no);
    else if (back)
        Answer(prompt, prompt.back);
}

void DrawYesNo(const SYesNoPrompt& prompt)
{
    Mess_SetRGB(150, 100, 25);
    DrawText(256, prompt.titleY, prompt.title);
    if (FrontMenuYesNo != nullptr) {
        // Set on each draw, because the shared menu sits at a different height in each kind of
        // prompt.
        FrontMenuYesNo->mTop = prompt.menuTop;
        FrontMenuYesNo->Draw();
    }
    Front_DrawSelectPrompt();
}

// ---- level goals and a new level ---------------------------------------------------

// The start tick of a screen timed on the tick counter, taken on its first frame.
uint32_t& FirstFrame(uint32_t& start)
{
    // Front_SetState raises this flag and it is consumed here, so the clock restarts whenever the
    // state is entered again. The start is returned by reference so that a screen can move it to
    // skip its animation.
    if (FrontStateChanged) {
        FrontStateChanged = 0;
        start = Vblanks.load();
        Pad[0].Cross.Triggered = 0;
    }
    return start;
}

// Handles state 11 and draws it. What is visible follows from the ticks since the start: row i
// appears after 20 * i ticks, a goal won in this run flashes for 20 and then counts its cash up.
// `select` is a reference because a press that skips the animation must not also leave the screen.
void StateLevelGoals(int& select)
{
    uint32_t& start = FirstFrame(gFront.GoalsStart);
    const char* name = LevelName(GLevel);
    gFront.GoalsTitle = std::string(name) + " LEVEL GOALS";
    ASSERTER(gFront.GoalsTitle.size() < kGoalTitleReported, "Level name too big for goal string");
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(255);
    Mess_SetRGB(128, 128, 0);
    DrawText(256, 25, gFront.GoalsTitle.c_str());

    const SCharacterProgress* record = Career_CurrentProgress();
    // Already includes this run's cash; the loop takes off what has not been counted up yet, so
    // the total climbs along with the rows.
    int total = record != nullptr ? record->CareerTotal : 0;
    const SLevelInfo* info = Level_Info(GLevel);
    const int elapsed = int(Vblanks.load() - start);
    // Swings from 0 to 10 and back every 20 ticks and tints the goals won in this run.
    const int q = 10 - std::abs(10 - int(Vblanks.load() % 20));
    for (int i = 0; i < 10 && info != nullptr; i++) {
        const SLevelGoal& goal = info->Goals[i];
        // Ticks until the row settles; negative while its cash rolls.
        int t = kGoalRowTicks + kGoalRowTicks * i - elapsed;
        const int cash = goal.Cash;
        int rolled = 0;
        const bool thisRun = Career_GoalGotThisRun(i);
        if (thisRun) {
            if (t >= 0) {
                total -= cash;
            } else {
                // For $600 in row 0 at 80 elapsed ticks, t is -60 and 600 * 60 / 120 = 300 is
                // shown, with the other 300 missing from the total. The product is taken in 64
                // bits so that large sums do not overflow.
                rolled = -t < kGoalRollTicks ? int(int64_t(cash) * -t / kGoalRollTicks) : cash;
                total -= cash - rolled;
                t = 0;
            }
        }
        if (t >= kGoalRowTicks)
            continue;
        const int y = 45 + 15 * i;
        char value[24];
        int scale = 192;
        if (thisRun) {
            // The text swells to 192 + 4 * 40 = 352 halfway through the flash and is back at 192
            // when t reaches 0.
            const int d = 10 - std::abs(10 - t);
            scale = 192 + 4 * (d * 40 / 10);
            Mess_SetRGB(128 - 6 * q, 128, 128 + 3 * q);
            std::snprintf(value, sizeof value, "$%d", rolled);
        } else if (Career_GoalDone(i)) {
            Mess_SetRGB(64, 64, 64);
            std::snprintf(value, sizeof value, "DONE");
        } else {
            Mess_SetRGB(96, 32, 32);
            std::snprintf(value, sizeof value, "$%d", cash);
        }
        Mess_SetScale(scale);
        Mess_SetJustify(kJustifyLeft);
        if (goal.Name != nullptr)
            DrawText(30, y, goal.Name);
        Mess_SetJustify(kJustifyRight);
        DrawText(482, y, value);
    }
    Mess_SetScale(255);
    Mess_SetRGB(128, 128, 128);
    Mess_SetJustify(kJustifyLeft);
    DrawText(30, 203, "CAREER TOTAL");
    Mess_SetJustify(kJustifyRight);
    DrawNumber(482, 203, "$%ld", total);
    Mess_SetJustify(kJustifyCentre);

    // Once finished, the start is moved along each frame so that the elapsed time stays just past
    // the end. An early press jumps to the same point and is used up, so a second press is needed
    // to go on.
    if (elapsed > kGoalsDoneTicks) {
        Front_DrawButtonPrompt("Continue");
        start = Vblanks.load() - (kGoalsDoneTicks + 1);
    } else if (select) {
        start = Vblanks.load() - (kGoalsDoneTicks + 1);
        select = 0;
    }
    if (Guarded(kGoalsGuardFrames) || !select)
        return;
    Play(kSoundSelect);
    // A level opened since the start is announced in state 49; otherwise the save prompt follows.
    // Both begin on "yes".
    Front_SetState(Career_GetHighestOpenLevel() != Career_HighestOpenAtStart() ? 49 : 12);
    SelectYesNo("yes");
}

// Handles state 49 and draws it: four lines come in 20 ticks apart and the yes/no menu arrives
// with the last. The menu takes input from then on, but an answer counts only after 80 ticks.
void StateNewLevel(int select, int back)
{
    uint32_t& start = FirstFrame(gFront.NewLevelStart);
    const int n = Career_GetHighestOpenLevel();
    const int elapsed = int(Vblanks.load() - start);
    const SLevelInfo* info = Level_Info(n);
    char place[96];
    std::snprintf(place, sizeof place, "%s, %s", info != nullptr && info->Name ? info->Name : "",
                  info != nullptr && info->Country ? info->Country : "");
    struct Line {
        const char* text;
        int base;
        int r, g, b;
    };
    const Line lines[4] = {{"CONGRATULATIONS", 384, 128, 128, 128},
                           {"YOU OPENED A NEW LEVEL", 256, 128, 128, 128},
                           {place, 256, 128, 128, 0},
                           {"GO THERE NOW?", 256, 128, 128, 128}};
    Mess_SetJustify(kJustifyCentre);
    for (int k = 0; k < 4; k++) {
        if (elapsed <= kNewLevelLineTicks * k)
            continue;
        const Line& l = lines[k];
        Mess_SetScale(l.base + Utils_TriangleWave(elapsed - kNewLevelLineTicks * k, 20, 40));
        Mess_SetRGB(l.r, l.g, l.b);
        DrawText(256, 40 + 25 * k, l.text);
        if (k == 3 && FrontMenuYesNo != nullptr) {
            FrontMenuYesNo->mTop = 155;
            FrontMenuYesNo->Update();
            FrontMenuYesNo->Draw();
        }
    }
    if (elapsed < kNewLevelAllTicks) {
        // An early press brings the rest in at once and is not taken as an answer.
        if (select)
            start = Vblanks.load() - kNewLevelAllTicks;
    } else {
        Front_DrawButtonPrompt("Continue");
        if (select) {
            Play(kSoundSelect);
            if (FrontMenuYesNo != nullptr && FrontMenuYesNo->IsCurrent("yes")) {
                // Both level selections are pointed at the new level before state 8 fades out and
                // leaves this one.
                FrontEnd2_Level = n;
                LevelSel_CurrentLevel = n;
                FrontNextScreen = 1;
                Front_SetState(8);
            } else {
                Front_SetState(Competition_IsActive() ? 7 : 12);
                SelectYesNo("yes");
            }
            return;
        }
    }
    // Back returns to the goals screen, except in a competition.
    if (back && !Competition_IsActive()) {
        Play(kSoundBack);
        Front_SetState(11);
    }
}

bool ReplayMenuState(int s) { return s == 16 || s == 26; }
bool ContestState(int s) { return (s >= 19 && s <= 25 && s != 21); }
// State 13 is shared: in a horse game it is the horse result, otherwise the statistics. The cases
// for 13 in Front_Update and Front_Draw test the game type for the same reason.
bool HorseState(int s) { return s == 42 || s == 43 || (s == 13 && GGame == GAME_HORSE); }

} // namespace

// Just records the change; the new state's handler does its own set-up when it next runs. The
// frame counter is left as it is, see Guarded.
void Front_SetState(int state)
{
    FrontState = state;
    FrontStateChanged = 1;
    // The camera runs only its menu path while a menu is up.
    InGameFrontEndOn = state != 0 ? 1 : 0;
}

// Builds the menus for the current level and game. The game type, park, competition and network
// flags are read here and not later, so they must be set before the call. Menus from an earlier
// call are freed first.
void Front_InitMenus()
{
    Front_FreeMenus();
    FrontMenuYesNo = NewMenu({"yes", "no"});
    const char* retry = RetryLabel();
    FrontMenuEndRun = NewMenu({retry, "Level Goals", "Back to Editor", "Save Career", "Quit"});
    FrontMenu* end = FrontMenuEndRun;
    if (GGame != GAME_CAREER)
        end->Disable("Save Career");
    // A comparison of pointers, which works because RetryLabel returns one of the two constants.
    if (GGame != GAME_CAREER || retry == kRestartCompetition)
        end->Disable("Level Goals");
    // In a network game on a park every other entry goes: "Quit" stays, so
    // the menu keeps an entry to choose.
    if (PlayingEditedPark && !gNetGame.inSession)
        end->Disable("Quit");
    if (!PlayingEditedPark)
        end->Disable("Back to Editor");
    if (gNetGame.inSession) {
        end->Disable(retry);
        end->Disable("Back to Editor");
        end->Disable("Save Career");
    }
    // Centred again, now that some entries are gone.
    end->Centre();
    end->Select(end->Find(retry));
    FrontMenuReplayLoaded = NewMenu({"Full Replay", "Highlights", "Exit"});
    FrontMenuReplayContest =
        NewMenu({"Full Replay", "Highlights", "Save Replay", "Save Video To Disk", "Return to competition"});
    FrontMenuHeat = NewMenu({"Next Heat", "Watch replay", "End Competition", "Quit"});
    FrontMenuNextPlayer = NewMenu({"Next Player", "Watch replay", "End Competition", "Quit"});
    gFront.FrontSfxLevel = DisplayedLevel(CareerSave.SfxLevel);
    gFront.FrontMusicLevel = DisplayedLevel(CareerSave.MusicLevel);
    // The texts have to be in the buffers before the menu below is given them.
    FormatSoundLines();
    FrontMenuSound = NewMenu({gFront.FrontSfxText, gFront.FrontMusicText, "Skip track", "Back"});
}

// The pause menu is not in this list; BuildPausedMenu and Resume look after it.
void Front_FreeMenus()
{
    for (FrontMenu** m : {&FrontMenuYesNo, &FrontMenuEndRun, &FrontMenuReplayLoaded, &FrontMenuReplayContest,
                          &FrontMenuHeat, &FrontMenuNextPlayer, &FrontMenuSound})
        DeleteMenu(*m);
}

// Turns both pads' presses into flags and clears them, so one press acts once. The direction
// buttons are left alone for the menus and Front_TakeLeftRight. Start also counts as select.
void Front_CheckButtons(int* select, int* back, int* any, int* start)
{
    SControl& a = Pad[0];
    SControl& b = Pad[1];
    *start = a.Start.Triggered || b.Start.Triggered;
    // If both players press Start in the same frame, pad 1 wins, so at most one of the two is set.
    gFront.FrontPausedBy[0] = a.Start.Triggered ? 1 : 0;
    gFront.FrontPausedBy[1] = b.Start.Triggered && !a.Start.Triggered ? 1 : 0;
    a.Start.Triggered = b.Start.Triggered = 0;
    *select = a.Cross.Triggered || b.Cross.Triggered || *start;
    a.Cross.Triggered = b.Cross.Triggered = 0;
    *back = a.Triangle.Triggered || b.Triangle.Triggered;
    a.Triangle.Triggered = b.Triangle.Triggered = 0;
    *any = *select || *back;
    for (SButton SControl::*button : {&SControl::Square, &SControl::Circle, &SControl::Select, &SControl::L1,
                                      &SControl::L2, &SControl::R1, &SControl::R2}) {
        if ((a.*button).Triggered || (b.*button).Triggered)
            *any = 1;
        (a.*button).Triggered = (b.*button).Triggered = 0;
    }
    // Select beats back, so a handler never sees both in one frame.
    if (*select)
        *back = 0;
}

// One frame of the front end. The button flags go to the handler of the current state; holding
// Select and Start together leaves the level from any state.
void Front_Update()
{
    int select = 0, back = 0, any = 0, start = 0;
    // Skipped in the two cases where the presses must survive for someone else: the save screen in
    // state 18 and cheat input with L1 held in the pause menu. The flags then stay 0.
    if (FrontState != 18 && !(FrontState == 1 && Pad[0].L1.IsDown))
        Front_CheckButtons(&select, &back, &any, &start);

    const bool held = (Pad[0].Select.IsDown && Pad[0].Start.IsDown) || (Pad[1].Select.IsDown && Pad[1].Start.IsDown);
    // Element 0 says that the hold is being timed, element 1 is the tick it began. Letting go
    // resets it.
    int* hold = gFront.FrontQuitHold;
    bool quit = false;
    if (!held) {
        hold[0] = 0;
    } else if (!hold[0]) {
        hold[0] = 1;
        // The tick is stored as an int and turned back to unsigned for the subtraction, which
        // stays right when the counter wraps.
        hold[1] = int(Vblanks.load());
    } else if (Vblanks.load() - uint32_t(hold[1]) > kQuitHoldTicks) {
        quit = true;
    }

    switch (FrontState) {
    case 0: StatePlaying(select, start); break;
    case 1: StatePauseMenu(select, back); break;
    case 3: StateReallyQuit(select, back); break;
    case 4:
        if (PadsPresent())
            Front_SetState(1);
        break;
    case 8:
        Fade_Update();
        if (Fade_IsDone())
            Leave();
        break;
    case 11: StateLevelGoals(select); break;
    case 13:
        if (GGame != GAME_HORSE)
            StateStatistics(select);
        break;
    case 14: StateEndRunMenu(select); break;
    case 18:
        // Zero means the save screen is still running; any other result closes it and is turned
        // into the next state.
        if (const int r = MMU_UpdateIngameScreen(); r != 0)
            Front_SetState(MMU_FreeIngameScreen(r));
        else
            MMU_DrawIngameScreen();
        break;
    case 46: StateHighScores(select); break;
    case 47: StateSoundLevels(select, back); break;
    case 49: StateNewLevel(select, back); break;
    default:
        if (const SYesNoPrompt* p = YesNoPrompt(FrontState))
            StateYesNo(*p, select, back);
        break;
    }
    // These tests read FrontState again, so when the switch above has just moved to one of these
    // states, that state gets its first update in the same call with the same flags.
    if (ReplayMenuState(FrontState))
        Front_UpdateReplayMenus(select, back);
    else if (ContestState(FrontState))
        Front_UpdateContestScreens(select);
    else if (HorseState(FrontState))
        Front_UpdateHorseScreens(select);

    // Done last so that it overrides whatever state the handlers have chosen.
    if (quit) {
        EndCode = ENDCODE_PLAYERQUIT;
        Front_ResetHorseState();
        Resume();
    }
}

void Front_Draw()
{
    if (DebugReadout)
        Panel_DrawFlatRect(19, 190, 194, 42, 0, 0, 0, 0);
    // Text settings persist between calls, so each frame starts from known ones. States 1, 11 and
    // 49 have no case below because their handlers draw them.
    Mess_SetJustify(kJustifyCentre);
    Mess_SetScale(256);
    switch (FrontState) {
    case 3:
        Front_DrawPausedSprite();
        Front_DrawMenuPrompts();
        Mess_SetRGB(150, 100, 25);
        DrawText(256, 95, "really quit ?");
        if (FrontMenuYesNo != nullptr) {
            FrontMenuYesNo->mTop = 135;
            FrontMenuYesNo->Draw();
        }
        break;
    case 4:
        Front_DrawPausedSprite();
        // Blinks, ten frames on and ten off.
        if ((GFrameCount / 10) % 2 == 1) {
            Mess_SetRGB(180, 10, 10);
            DrawText(256, 184, "Please reinsert controller");
        }
        break;
    case 13:
        if (GGame != GAME_HORSE)
            DrawStatistics();
        break;
    case 14:
        // Hidden until the guard in StateEndRunMenu is over, so the menu is not shown before it
        // reacts.
        if (FrontStateFrames > kInputGuardFrames && FrontMenuEndRun != nullptr) {
            FrontMenuEndRun->Draw();
            Front_DrawSelectPrompt();
        }
        break;
    case 46: DrawHighScores(); break;
    case 47:
        if (FrontMenuSound != nullptr)
            FrontMenuSound->Draw();
        Front_DrawSelectPrompt();
        break;
    default:
        if (const SYesNoPrompt* p = YesNoPrompt(FrontState))
            DrawYesNo(*p);
        break;
    }
    if (ReplayMenuState(FrontState))
        Front_DrawReplayMenus();
    else if (ContestState(FrontState))
        Front_DrawContestScreens();
    else if (HorseState(FrontState))
        Front_DrawHorseScreens();
}

void Front_Resume() { Resume(); }

// Takes the presses of every pad and clears them. With several in one frame the last pad wins, and
// right beats left on the same pad; the result is a single step of -1, 0 or 1.
int Front_TakeLeftRight()
{
    int step = 0;
    for (SControl& p : Pad) {
        if (p.Left.Triggered)
            step = -1;
        if (p.Right.Triggered)
            step = 1;
        p.Left.Triggered = p.Right.Triggered = 0;
    }
    return step;
}

// Silences the game and puts the cursor on "no" without choosing a state. Zeroing the frame
// counter here is what starts the input guards after a run. Front_InitMenus must have run.
void Front_SwitchOn()
{
    Pad_ClearTriggers(&Pad[0]);
    Pad_ClearTriggers(&Pad[1]);
    GPaused = 1;
    ASSERTER(FrontMenuYesNo != nullptr, "No yes/no menu??");
    SelectYesNo("no");
    Mess_DeleteAll();
    Pad_ActuatorOff(0, 0);
    Pad_ActuatorOff(0, 1);
    SFX_PauseAll();
    Play(kSoundBack, kPauseVolume);
    FrontStateFrames = 0;
}

// Picks the first screen after a run: goals if some were won alone, then a newly opened level in a
// career, then the plain menu for practice or the statistics for the rest. After the goals the
// usual path is 12 or 49, then 13, 46 if there is a score to name, and 14.
void Front_SwitchOnEndRun()
{
    GEndOfRun = 0;
    // The results are already up, so the score is not entered a second time.
    if (FrontState == 11 || FrontState == 13)
        return;
    for (int i = 0; i < 2; i++)
        if (GSkater[i] != nullptr && ReplayStates[i].VMode == 1)
            Replay_Stop(GSkater[i]);
    const CPelko* first = FirstSkater();
    int next;
    if (GNumberOfPlayers == 1 && first != nullptr && first->mCareerGoals > 0) {
        Play(kSoundLevelDone);
        next = 11;
    } else if (GGame == GAME_CAREER && Career_GetHighestOpenLevel() != Career_HighestOpenAtStart()) {
        next = 49;
    } else {
        next = GGame == GAME_PRACTICE ? 14 : 13;
    }
    Front_SetState(next);
    // Done now, even if the goals come first, because the statistics and the naming screen later
    // rely on the row it leaves.
    if ((GGame == GAME_CAREER && !Level_IsContest(GLevel)) || GGame == GAME_SINGLE)
        EnterHighScore();
    if (GGame == GAME_HORSE)
        Front_StartHorseResult();
    Front_SwitchOn();
    // The new-level screen offers "yes" first; the switch-on's "no" would undo that.
    if (next == 49)
        SelectYesNo("yes");
    Front_ResetSlideIns();
}

void Front_ResetSlideIns()
{
    for (int i = 0; i < kFrontSlideRows; i++) {
        // Rows start staggered by 30 on both sides: row 0 at -220 and 732, row 4 at -100 and 612.
        // The upper rows therefore arrive later.
        gFront.SlideLeft[i] = -100 - (4 - i) * 30;
        gFront.SlideRight[i] = 612 + (4 - i) * 30;
    }
}

// The tag and steal counts come from the skater, 0 if there is none; the other figures are passed
// in from the contest tally.
void Front_DrawTagStats(CPelko* skater, int x, int y, int r, int g, int b, int wins, int losses, int streak, int best)
{
    Mess_SetRGB(r, g, b);
    const struct {
        const char* label;
        int dy;
        int value;
    } rows[] = {{"TAGS", 0, skater != nullptr ? skater->mGraffiti : 0},
                {"STEALS", 17, skater != nullptr ? skater->mSteals : 0},
                {"HIGH", 51, best},
                {"WINS", 68, wins},
                {"LOSSES", 85, losses},
                {"STREAK", 102, streak}};
    for (const auto& row : rows) {
        Mess_SetJustify(kJustifyLeft);
        DrawText(x + 20, y + row.dy, row.label);
        Mess_SetJustify(kJustifyRight);
        DrawNumber(x + 136, y + row.dy, "%ld", row.value);
    }
}

void Front_DrawPausedSprite()
{
    if (PanelSprites.Paused != nullptr)
        PanelSprites.Paused->draw(256, 40, 0);
}

void Front_ShowPicture(const char* fileName)
{
    // A start picture missing from the data folder is skipped, not fatal.
    const int size = FileIO_Open(fileName);
    if (size <= 0) {
        DEBUG_printf("Front_ShowPicture: %s not found\n", fileName);
        return;
    }
    char* image = static_cast<char*>(Mem_New(unsigned(size), 1, 0, nullptr));
    if (image == nullptr) {
        // The file is still open at this point and would otherwise stay so.
        FileIO_Close();
        return;
    }
    FileIO_Load(image);
    // Waits for the load to finish before the sprite reads the image.
    FileIO_Sync();
    auto* sprite = new D3DSprite(image, false, false);
    // Runs two whole frames by itself, from clearing to flipping, so the picture is up when the
    // function returns and the caller needs no loop of its own.
    for (int frame = 0; frame < 2; frame++) {
        WinYield();
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        Db_FlipClear();
        CalcPolyBufferEnd();
        if (pDoubleBuffer != nullptr)
            sprite->Draw(pDoubleBuffer->OT, 0, 0);
        DrawSync(0);
        Pause(1);
        D3D_BeginScene();
        Db_DisplayDraw();
        D3D_EndSceneAndFlip();
    }
    // Kept until both frames are shown, since the drawing list refers to it until then.
    delete sprite;
}

void Front_PrintDemoMode()
{
    int& countdown = gFront.DemoCountdown;
    // The countdown runs from 48 to 1 and starts over; the text shows above 12, so for 36 frames
    // out of 48.
    if (--countdown <= 0)
        countdown = 48;
    if (countdown <= 12)
        return;
    if (GNumberOfPlayers == 2) {
        FrontFont.print(128, 20, "demo mode", 0);
        FrontFont.print(384, 20, "demo mode", 0);
    } else {
        FrontFont.print(256, 20, "demo mode", 0);
    }
}

// Puts the horse game back to its start, for a restart as well as for leaving the level, so that
// the next game does not inherit letters or a chosen word.
void Front_ResetHorseState()
{
    GHorsePlayer = 0;
    GHorseMode = 0;
    GHorseScore = 0;
    GHorseRestart = 0;
    GHorseLetters[0] = GHorseLetters[1] = 0;
    GHorseCursorPos = 0;
    GHorseWordChosen = 0;
    GHorseDoneStart = 0;
    gHorse.LetterSoundPlayed = 0;
    GHorseClearInput2 = 1;
}

// The font's glyphs belong to the font manager; the copy only forgets them.
void Front_ResetForTest() { gFront = {}; }
CORVEL_RESET("front", 635, Front_ResetForTest)
