#include "game/replaymenu.h"

#include <cstdint>

#include "base/sfx.h"
#include "game/competition.h"
#include "game/front.h"
#include "game/front/mmu.h"
#include "game/frontmenu.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/replay.h"
#include "render/fade.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/trig.h"

namespace {

constexpr int kStateLoaded = 16, kStateContest = 26;
constexpr int kStateLeave = 8, kStateCard = 18, kStateHeatMenu = 25;

constexpr int kSoundBack = 2, kSoundSelect = 5;
constexpr short kMenuVolume = 8192;
// Frames the menu waits before it takes input (and before it is drawn).
constexpr int kInputGuardFrames = 10;
constexpr int kSelectFadeFrames = 32;

// The one contest level laid out with a "Replay Restart" point.
constexpr int kReplayRestartLevel = 5;

void Play(int id) { SFX_PlayX(id, kMenuVolume, 0); }

FrontMenu* MenuOf(int state) { return state == kStateContest ? FrontMenuReplayContest : FrontMenuReplayLoaded; }

// A replay loaded from a file or a demo: the demo start keeps its players
// negated, so it still counts here.
bool ReplayLoaded() { return GReplayInfo.Players != 0; }

// Highlights are the first player's alone: a two-player replay offers none.
// Set before the menu moves too, so the selection never rests on a hidden entry.
void ShowHighlightsForPlayers(FrontMenu* menu)
{
    if (GNumberOfPlayers == 2)
        menu->Disable("Highlights");
    else
        menu->Enable("Highlights");
}

void BackToHeatMenu()
{
    if (FrontMenuHeat != nullptr)
        FrontMenuHeat->Select(FrontMenuHeat->Find("Next Heat"));
    Front_SetState(kStateHeatMenu);
}

// The run starts again in place and the level start plays this segment.
void Watch(int segment)
{
    GReplaySegment = segment;
    EndCode = ENDCODE_TWEAKJUMP;
    Front_Resume();
    Replay_SortHighlights();
}

void LeaveLevel()
{
    Replay_ResetModes();
    Front_SetState(kStateLeave);
}

void Choose(FrontMenu* menu)
{
    GReplaySegment = 0;
    Play(kSoundSelect);
    Fade_ToBlack(kSelectFadeFrames, 1);
    if (menu->IsCurrent("Full Replay")) {
        Watch(-1);
    } else if (menu->IsCurrent("Highlights")) {
        Watch(1);
    } else if (menu->IsCurrent("Save Replay")) {
        // The card screen comes back to this menu whether it saved or not.
        MMU_InitSaveReplayScreen(kStateContest, kStateContest, GNumberOfPlayers, 0);
        Front_SetState(kStateCard);
    } else if (menu->IsCurrent("Save Video To Disk")) {
        // A save that failed (logged) keeps the menu, so the player can try
        // again or leave knowing it is not saved.
        if (MMU_SaveReplayToDisk("demo.rec") == 0)
            Front_SetState(kStateLeave);
    } else if (menu->IsCurrent("Return to competition")) {
        Replay_ResetModes();
        BackToHeatMenu();
    } else if (menu->IsCurrent("Exit")) {
        LeaveLevel();
    }
}

} // namespace

void Front_SwitchOnVideoScreen()
{
    // Any other replay (none loaded, no contest running) gets the loaded
    // replay's menu, so its end never leaves the game paused with no menu.
    const bool contest = !ReplayLoaded() && Competition_IsActive() && !Competition::IsOver();
    const int state = contest ? kStateContest : kStateLoaded;
    ASSERT_HERE(FrontState != state, "Front_SwitchOnVideoScreen(2) called twice");
    Front_SetState(state);
    Front_SwitchOn();
}

void Front_ReplayRestart()
{
    if (!Level_IsContest(GLevel) || GLevel != kReplayRestartLevel)
        return;
    const uint16_t kept = CurrentRestart;
    Trig_FindRestart("Replay Restart");
    Trig_DoRestart();
    CurrentRestart = kept;
}

void Front_UpdateReplayMenus(int select, int back)
{
    const int state = FrontState;
    // A demo ends after its replay.
    if (state == kStateLoaded && DemoMode) {
        LeaveLevel();
        return;
    }
    if (FrontStateFrames <= kInputGuardFrames) {
        FrontStateFrames++;
        return;
    }
    FrontMenu* menu = MenuOf(state);
    if (menu == nullptr)
        return;
    ShowHighlightsForPlayers(menu);
    menu->Update();
    if (select) {
        Choose(menu);
    } else if (back) {
        Play(kSoundBack);
        if (state == kStateContest)
            BackToHeatMenu();
        else
            LeaveLevel();
    }
}

void Front_DrawReplayMenus()
{
    FrontMenu* menu = MenuOf(FrontState);
    if (FrontStateFrames <= kInputGuardFrames || menu == nullptr)
        return;
    ShowHighlightsForPlayers(menu);
    menu->Centre();
    menu->Draw();
    Front_DrawMenuPrompts();
}
