// The park editor and the level it generates.
#pragma once

// Shows or hides the generated park's flagged items (`hide` 1: the skater is
// below the park) in that region.
void LevelEditor_ToggleFlaggedItems(int hide, int region);
// The park editor's state as at program start; ParkLevelRegion is its field.
struct SLevelEditorState {
    // The spool region of the generated park level, -1 when there is none.
    int ParkLevelRegion = -1;
};
extern SLevelEditorState gLevelEditor;
extern int& ParkLevelRegion;

// The park map's row pointers, map block and gap table, allocated once for
// the whole run (a second call keeps what is there).
void LevelEditor_AllocMap();
// The editor module that generates the park's level: loaded, run (1: build the
// level's files, trigger nodes and rails in memory) and unloaded.
void LevelEditor_LoadModule();
void LevelEditor_CallModule(int call);
void LevelEditor_UnloadModule();

// Tests: the park editor's state as at program start (no park).
void LevelEditor_ResetForTest();
