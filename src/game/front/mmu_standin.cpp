#include "game/front/mmu.h"

#include "runtime/standin.h"

// The memory cards are never started yet.
void MMU_InitCards() { StandIn_Note("MMU_InitCards"); }

void MMU_StopCards() { StandIn_Note("MMU_StopCards"); }
