#include "game/park/leveleditor.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// No park is generated yet.
void LevelEditor_ToggleFlaggedItems(int, int) { StandIn_Note("LevelEditor_ToggleFlaggedItems"); }

SLevelEditorState gLevelEditor;
int& ParkLevelRegion = gLevelEditor.ParkLevelRegion;

void LevelEditor_AllocMap() { StandIn_Note("LevelEditor_AllocMap"); }
void LevelEditor_LoadModule() { StandIn_Note("LevelEditor_LoadModule"); }
void LevelEditor_CallModule(int) { StandIn_Note("LevelEditor_CallModule"); }
void LevelEditor_UnloadModule() { StandIn_Note("LevelEditor_UnloadModule"); }

void LevelEditor_ResetForTest() { gLevelEditor = {}; }
CORVEL_RESET("leveleditor", 575, LevelEditor_ResetForTest)
