#include "game/park/genobjs.h"

// No rail strings are read yet: only the empty set goes.
void SSourceModel::FreeRails()
{
    Editor_Delete(Rails);
    Rails = nullptr;
}
