#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "runtime/debug.h"

// No shade tables yet: only the face-record buffer that goes with them.
void GenObjs_InitThemeShading()
{
    DEBUG_printf("GenerateThemeNumber is %d, GridSizeIndex is %d\n", GenerateThemeNumber, GridSizeIndex);
    GenObjs_InitFaceRecords();
}
void GenObjs_FreeShadeTables() { GenObjs_FreeFaceRecords(); }

// No rail strings are read yet: only the empty set goes.
void SSourceModel::FreeRails()
{
    Editor_Delete(Rails);
    Rails = nullptr;
}
