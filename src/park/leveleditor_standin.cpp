#include "park/leveleditor.h"

#include "base/standin.h"

// No park is generated yet.
void LevelEditor_ToggleFlaggedItems(int, int) { StandIn_Note("LevelEditor_ToggleFlaggedItems"); }

int ParkLevelRegion = -1;
