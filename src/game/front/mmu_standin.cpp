#include "game/front/mmu.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// The memory cards are never started yet.
void MMU_InitCards() { StandIn_Note("MMU_InitCards"); }

void MMU_StopCards() { StandIn_Note("MMU_StopCards"); }

namespace {
// The codes the card screen hands back, kept from its opening.
struct IngameScreen {
    int cancelCode = 0;
    int doneCode = 0;
};
IngameScreen gIngame;
void ResetIngame() { gIngame = {}; }
} // namespace
CORVEL_RESET("mmu", 626, ResetIngame)

// No card screen yet: the opening keeps its codes, and the player backs out
// of it at once.
void MMU_InitSaveCareerScreen(int cancelCode, int doneCode, int)
{
    StandIn_Note("MMU_InitSaveCareerScreen");
    gIngame = {cancelCode, doneCode};
}

void MMU_InitSaveReplayScreen(int cancelCode, int doneCode, int, int)
{
    StandIn_Note("MMU_InitSaveReplayScreen");
    gIngame = {cancelCode, doneCode};
}

int MMU_UpdateIngameScreen()
{
    StandIn_Note("MMU_UpdateIngameScreen");
    return 2;
}

void MMU_DrawIngameScreen() { StandIn_Note("MMU_DrawIngameScreen"); }

int MMU_FreeIngameScreen(int result)
{
    StandIn_Note("MMU_FreeIngameScreen");
    return result == 1 ? gIngame.doneCode : gIngame.cancelCode;
}
