// The screens between a contest's heats: the judges' scores, the standings
// with the heat's replay looping behind them, the next-competitor and
// next-heat menus and the results.
#include <climits>

#include "base/sfx.h"
#include "game/competition.h"
#include "game/front.h"
#include "game/frontmenu.h"
#include "game/main.h"
#include "game/replay.h"
#include "game/replaymenu.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "render/fade.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/skater/pelko.h"

namespace {

constexpr int kSoundBack = 2, kSoundSelect = 5, kSoundTick = 52;
constexpr short kMenuVolume = 8192, kPauseVolume = 4096;
// The guard counts while the counter is at or below this value, so a menu entered with the counter
// at 0 swallows eleven calls (0 to 10) and takes input from the twelfth.
constexpr int kInputGuardFrames = 10;
// A heat replay shorter than this is not looped behind the standings.
constexpr int kShortestReplay = 90;
// Game ticks the run clock is pushed ahead while the replay loops.
constexpr int kReplayRunTicks = 216030;

void Play(int id, short volume = kMenuVolume) { SFX_PlayX(id, volume, 0); }

void Select(FrontMenu* m, const char* entry)
{
    if (m != nullptr)
        m->Select(m->Find(entry));
}

// While the level is on its way out, ShowStandings leaves the sounds paused instead of resuming
// them for a moment.
bool EndsLevel()
{
    return EndCode == ENDCODE_PLAYERQUIT || EndCode == ENDCODE_ENDLEVELDOSAVE || EndCode == ENDCODE_ENDLEVELNOSAVE;
}

// The standings come up with the heat's replay looping behind them when it is
// long enough; otherwise the game stays paused.
void ShowStandings()
{
    Play(kSoundSelect);
    Front_SetState(22);
    GReplaySegment = -1;
    Front_ReplayRestart();
    delete FrontMenuPaused;
    FrontMenuPaused = nullptr;
    if (!EndsLevel())
        SFX_ResumeAll();
    Replay_SortHighlights();
    // The comparison includes the limit: 90 recorded frames still give plain standings, 91 give
    // the loop. Returning here keeps the GPaused that Front_SwitchOnEndHeat set and leaves
    // GReplaySegment at -1.
    if (GSkater[0] == nullptr || ReplayStates[0].FrameCount <= kShortestReplay)
        return;
    GPaused = 0;
    for (CPelko* s : GSkater)
        if (s != nullptr)
            Replay_Start(s, 2, 1, INT_MAX);
    GReplaySegment = 0;
    ReplayStates[0].NextHighlight = ReplayStates[1].NextHighlight = 0;
    GEndOfRun = 0;
    Fade_Clear();
    for (CPelko* s : GSkater)
        if (s != nullptr)
            s->mEndTime = GameVblanks.load() + kReplayRunTicks;
}

void StateJudges(int select)
{
    // Runs before the guard and the input test, so the heat is already scored by the time a press
    // can skip the display.
    Competition::JudgeHeat();
    if (FrontStateFrames <= kInputGuardFrames) {
        FrontStateFrames++;
        return;
    }
    if (!select)
        return;
    // Takes two presses when the player is impatient: the first completes the judges' display, the
    // next one moves on to the standings.
    if (Competition::JudgesShown()) {
        ShowStandings();
    } else {
        Competition::SkipJudges();
        Play(kSoundTick);
    }
}

void StateStandings(int select)
{
    Competition::UpdateStandings();
    if (!select)
        return;
    if (!Competition::StandingsShown()) {
        Competition::SkipStandings();
        Play(kSoundTick);
        return;
    }
    // ShowStandings may have unpaused the game for the loop, so the replay is stopped and the
    // pause and silence restored before a menu comes up.
    if (GSkater[0] != nullptr)
        Replay_Stop(GSkater[0]);
    GPaused = 1;
    SFX_StopAll();
    // The order decides the flow: remaining competitors of this heat come first, NextHeat is asked
    // only once NextCompetitor has returned false, and the results follow when both refuse.
    if (Competition::NextCompetitor()) {
        Select(FrontMenuNextPlayer, "Next Player");
        Front_SetState(24);
    } else if (Competition::NextHeat()) {
        Select(FrontMenuHeat, "Next Heat");
        Front_SetState(25);
    } else {
        Front_SetState(23);
    }
    // Restarts the input guard, so the press that left the standings cannot also pick an entry in
    // the menu that follows.
    FrontStateFrames = 0;
}

// Serves both state 24 and state 25; the text of the current entry, not the state, selects the
// action, so renaming an entry in the menu breaks its branch here.
void StateHeatMenu(FrontMenu* menu, int select)
{
    if (FrontStateFrames <= kInputGuardFrames) {
        FrontStateFrames++;
        return;
    }
    if (menu == nullptr)
        return;
    menu->Update();
    if (!select)
        return;
    // Sound and fade come before the entry is looked at, so they accompany whichever one was
    // chosen.
    Play(kSoundSelect);
    Fade_ToBlack(32, 1);
    // Both entries leave the same way: the end code is set first, then the front end is resumed so
    // that the run can act on it.
    if (menu->IsCurrent("Next Player") || menu->IsCurrent("Next Heat")) {
        EndCode = ENDCODE_TWEAKJUMP;
        Front_Resume();
    } else if (menu->IsCurrent("Watch replay")) {
        Front_SetState(26);
    } else if (menu->IsCurrent("End Competition")) {
        Front_SetState(23);
    } else if (menu->IsCurrent("Quit")) {
        // Puts the cursor on "no", so quitting takes a deliberate move to the other answer.
        Select(FrontMenuYesNo, "no");
        Front_SetState(17);
    }
}

} // namespace

// Entry point of the whole sequence, called once per heat end. It halts replays still in mode 1,
// pauses the game and silences messages, rumble and sound; Front_UpdateContestScreens then carries
// on from state 19.
void Front_SwitchOnEndHeat()
{
    ASSERTER(FrontState != 19, "Front_SwitchOnEndHeat called twice");
    for (int i = 0; i < 2; i++)
        if (GSkater[i] != nullptr && ReplayStates[i].VMode == 1)
            Replay_Stop(GSkater[i]);
    Front_SetState(19);
    // Presses left over from the run are dropped so that they do not act on the screens.
    Pad_ClearTriggers(&Pad[0]);
    Pad_ClearTriggers(&Pad[1]);
    GPaused = 1;
    ASSERTER(FrontMenuYesNo != nullptr, "No yes/no menu??");
    Select(FrontMenuYesNo, "no");
    Mess_DeleteAll();
    Pad_ActuatorOff(0, 0);
    Pad_ActuatorOff(0, 1);
    SFX_PauseAll();
    Play(kSoundBack, kPauseVolume);
}

// Advances the current screen by one frame. The usual path is 19, 20 (judges), 22 (standings),
// then 24 or 25 (menus) or 23 (results); other states are ignored.
void Front_UpdateContestScreens(int select)
{
    switch (FrontState) {
    case 19:
        Front_SetState(20);
        FrontStateFrames++;
        break;
    case 20: StateJudges(select); break;
    case 22: StateStandings(select); break;
    case 23: {
        // UpdateAwards works on a local copy, so the state is set and the counter restarted only
        // when it really asks for a different screen.
        int next = FrontState;
        Competition::UpdateAwards(&next, &select);
        if (next != FrontState) {
            FrontStateFrames = 0;
            Front_SetState(next);
        }
        break;
    }
    case 24: StateHeatMenu(FrontMenuNextPlayer, select); break;
    case 25: StateHeatMenu(FrontMenuHeat, select); break;
    default: break;
    }
}

void Front_DrawContestScreens()
{
    switch (FrontState) {
    case 20: Competition::DrawJudgesScores(); break;
    case 22: Competition::DrawStandings(); break;
    case 23: Competition::DrawResults(); break;
    case 24:
    case 25: {
        FrontMenu* menu = FrontState == 24 ? FrontMenuNextPlayer : FrontMenuHeat;
        // Same threshold as in StateHeatMenu, which keeps the menu hidden until it accepts input.
        if (FrontStateFrames > kInputGuardFrames && menu != nullptr) {
            menu->Draw();
            Front_DrawSelectPrompt();
        }
        break;
    }
    default: break;
    }
}
