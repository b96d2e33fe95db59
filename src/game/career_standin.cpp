#include "game/career.h"

#include "base/standin.h"

// The career keeps nothing yet.
void Career_InitSettings() { StandIn_Note("Career_InitSettings"); }

void Career_New() { StandIn_Note("Career_New"); }

void Career_ChecklistScreen() { StandIn_Note("Career_ChecklistScreen"); }

// No goal is ever done yet.
bool Career_GoalOfTypeDone(int)
{
    StandIn_Note("Career_GoalOfTypeDone");
    return false;
}

// The block is kept by the career module; until then it holds zeros.
uint8_t CareerSaveBlock[kCareerSaveBytes] = {};
