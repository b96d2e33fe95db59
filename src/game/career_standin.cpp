#include "game/career.h"

#include "platform/reset.h"
#include "runtime/standin.h"

#include <cstring>

#include "game/player.h"

namespace {

// Until the career keeps progress: every record holds its skater's initial
// stats from the table, filled at the first look-up.
struct State {
    SCharacterProgress progress[kNumSkaters - 1] = {};
    SCharacterProgress customProgress[2] = {};
    bool filled = false;
};
State gState;

void Fill()
{
    if (gState.filled)
        return;
    gState.filled = true;
    std::memset(gState.progress, 0, sizeof(gState.progress));
    std::memset(gState.customProgress, 0, sizeof(gState.customProgress));
    for (int id = 0; id < kNumSkaters - 1; id++)
        std::memcpy(gState.progress[id].Stats, SkaterTable[id].InitialStats, sizeof(gState.progress[id].Stats));
    for (SCharacterProgress& p : gState.customProgress)
        std::memcpy(p.Stats, SkaterTable[kCustomSkaterId].InitialStats, sizeof(p.Stats));
    // No trick is assigned to a slot or a special key (255 marks an empty one).
    auto noTricks = [](SCharacterProgress& p) {
        std::memset(p.AssignedTricks, 255, sizeof(p.AssignedTricks));
        std::memset(p.SpecialTricks, 255, sizeof(p.SpecialTricks));
    };
    for (SCharacterProgress& p : gState.progress)
        noTricks(p);
    for (SCharacterProgress& p : gState.customProgress)
        noTricks(p);
}

} // namespace

SCharacterProgress* Career_GetProgress(int skaterId, int customSlot)
{
    Fill();
    if (skaterId == kCustomSkaterId)
        return &gState.customProgress[customSlot == 1 ? 1 : 0];
    if (skaterId < 0 || skaterId >= kCustomSkaterId)
        return nullptr;
    return &gState.progress[skaterId];
}

void Career_ResetForTest()
{
    gCareer = {};
    gState = {};
}
CORVEL_RESET("career", 560, Career_ResetForTest)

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
SCareerState gCareer;
uint8_t (&CareerSaveBlock)[kCareerSaveBytes] = gCareer.CareerSaveBlock;
// No gap is recorded yet.
void Career_GapAchieved(const SGapInfo*) { StandIn_Note("Career_GapAchieved"); }

// No goals are awarded or looked up yet.
void Career_CheckScoreGoals() { StandIn_Note("Career_CheckScoreGoals"); }
void Career_TrickGapAchieved(const SGapInfo*) { StandIn_Note("Career_TrickGapAchieved"); }
void Career_AwardGoalOfType(int) { StandIn_Note("Career_AwardGoalOfType"); }
int Career_GoalSlotOfType(int)
{
    StandIn_Note("Career_GoalSlotOfType");
    return -1;
}
