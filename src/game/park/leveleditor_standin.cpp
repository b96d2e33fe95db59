#include "game/park/leveleditor.h"

#include "runtime/standin.h"

// No editor screen yet: the park editor comes straight back.
void LevelEditor_Main() { StandIn_Note("LevelEditor_Main"); }

// No memory meter yet: the park always has room.
int LevelEditor_ParkMemoryLeft() { return 1 << 20; }
// The cursor's parts are not drawn yet.
void EditorCursor::Recompute() {}
// No piece panel yet.
void EditorPanel::SetThemeAndSize(int, int) { StandIn_Note("EditorPanel::SetThemeAndSize"); }
