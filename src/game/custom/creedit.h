// The skater editor screen of create-a-skater.
#pragma once

// The editor's state as the shell sets it: edit one page only.
struct SSkaterEditorState {
    int SkaterEditor_SinglePage = 0;
};
extern SSkaterEditorState gSkaterEditor;
extern int& SkaterEditor_SinglePage;

// Runs the editor from the first page `*in`; stores 0 (accepted) or -1
// (backed out) in `*out`.
void SkaterEditor_DoSkaterEditor(const unsigned* in, unsigned* out);
