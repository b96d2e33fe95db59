#include "game/front/levelsel.h"

#include "platform/reset.h"

// No level-select screen yet: only its cursor, which the new-level screen sets.
SLevelSelState gLevelSel;
int& LevelSel_CurrentLevel = gLevelSel.LevelSel_CurrentLevel;

namespace {
void ResetLevelSel() { gLevelSel = {}; }
} // namespace
CORVEL_RESET("levelsel", 627, ResetLevelSel)
