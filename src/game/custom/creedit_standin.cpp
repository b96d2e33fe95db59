/*
 * Holds the editor's single-page flag, reachable through its struct or a reference into it, with a
 * function that zeroes it, and answers a run request with -1.
 */
#include "game/custom/creedit.h"

#include "platform/reset.h"
#include "runtime/standin.h"

SSkaterEditorState gSkaterEditor;
int& SkaterEditor_SinglePage = gSkaterEditor.SkaterEditor_SinglePage;

namespace {
void ResetSkaterEditor() { gSkaterEditor = {}; }
} // namespace
CORVEL_RESET("creedit", 629, ResetSkaterEditor)

// No skater editor yet: backed out at once.
void SkaterEditor_DoSkaterEditor(const unsigned*, unsigned* out)
{
    StandIn_Note("SkaterEditor_DoSkaterEditor");
    if (out != nullptr)
        *out = unsigned(-1);
}
