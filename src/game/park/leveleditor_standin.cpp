#include "game/park/leveleditor.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// No park is generated yet.
void LevelEditor_ToggleFlaggedItems(int, int) { StandIn_Note("LevelEditor_ToggleFlaggedItems"); }

SLevelEditorState gLevelEditor;
int& ParkLevelRegion = gLevelEditor.ParkLevelRegion;

void LevelEditor_LoadModule() { StandIn_Note("LevelEditor_LoadModule"); }
void LevelEditor_CallModule(int) { StandIn_Note("LevelEditor_CallModule"); }
void LevelEditor_UnloadModule() { StandIn_Note("LevelEditor_UnloadModule"); }

void LevelEditor_ResetForTest() { gLevelEditor = {}; }
CORVEL_RESET("leveleditor", 575, LevelEditor_ResetForTest)

// No memory meter yet: the park always has room.
int LevelEditor_ParkMemoryLeft() { return 1 << 20; }
// The cursor's parts are not drawn yet.
void EditorCursor::Recompute() {}
// No piece panel yet.
void EditorPanel::SetThemeAndSize(int, int) { StandIn_Note("EditorPanel::SetThemeAndSize"); }
