#include "game/replay.h"

#include <cstring>

#include "runtime/globals.h"
#include "base/mem.h"
#include "runtime/standin.h"
#include "platform/reset.h"

SReplayModuleState gReplay;
SReplayState (&ReplayStates)[2] = gReplay.ReplayStates;
int32_t& GReplaySegment = gReplay.GReplaySegment;
uint8_t& GReplayGoalFlags = gReplay.GReplayGoalFlags;

// The replay recorder arrives with its own module; until then nothing records.
void Replay_Start(CPelko*, int, int, int) { StandIn_Note("Replay_Start"); }
void Replay_Stop(CPelko*) { StandIn_Note("Replay_Stop"); }

// The buffers exist so that a replay file can be loaded into them; nothing is
// recorded into them or played from them yet.
void Replay_Init()
{
    StandIn_Note("Replay_Init");
    Replay_Free();
    for (int i = 0; i < (GNumberOfPlayers == 2 ? 2 : 1); i++) {
        auto* b = static_cast<uint8_t*>(Mem_New(kReplayBufferSize, BIGHEAP, 1, nullptr));
        std::memset(b, 0, kReplayBufferSize);
        ReplayStates[i].pBuffer = b;
        ReplayStates[i].pStream = b + kReplayStreamOffset;
    }
}

void Replay_Free()
{
    StandIn_Note("Replay_Free");
    for (SReplayState& s : ReplayStates) {
        if (s.pBuffer != nullptr)
            Mem_Delete(s.pBuffer);
        s.pBuffer = s.pStream = nullptr;
    }
}

void Replay_LevelInit() { StandIn_Note("Replay_LevelInit"); }

void Replay_ResetModes()
{
    StandIn_Note("Replay_ResetModes");
    ReplayStates[0].VMode = ReplayStates[1].VMode = 0;
}

void Replay_SkipToHighlight() { StandIn_Note("Replay_SkipToHighlight"); }

void Replay_UpdatePause() { StandIn_Note("Replay_UpdatePause"); }

// The game heap is reset with the tests: the buffers are forgotten, not freed.
void Replay_ResetForTest() { gReplay = {}; }
CORVEL_RESET("replay", 590, Replay_ResetForTest)

// No highlights are kept yet.
void Replay_MarkHighlightStart(CPelko*) { StandIn_Note("Replay_MarkHighlightStart"); }
void Replay_AddHighlight(CPelko*, int) { StandIn_Note("Replay_AddHighlight"); }

// Nothing plays back yet, so no hint is due.
bool Replay_ShowButtonHint() { return false; }
