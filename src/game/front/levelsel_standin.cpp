#include "game/front/levelsel.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// No level-select screen yet: only its cursor, which the new-level screen sets.
SLevelSelState gLevelSel;
int& LevelSel_CurrentLevel = gLevelSel.LevelSel_CurrentLevel;

namespace {
void ResetLevelSel() { gLevelSel = {}; }
} // namespace
CORVEL_RESET("levelsel", 627, ResetLevelSel)

// No level select yet: level 0 is accepted at once.
void LevelSel_DoLevelSel(const unsigned*, unsigned* out)
{
    StandIn_Note("LevelSel_DoLevelSel");
    if (out != nullptr)
        *out = 0;
}
