#include "pc/zkstub.h"

#include "objects/ob.h"

// Waits for the view cull: every item stays in view.
void ZKSTUB_CullItemList(CItem* first, int)
{
    for (CItem* it = first; it; it = it->mNextItem)
        it->mFlags &= uint16_t(~ITEMFLAGS_CULL);
}

// Waits for the cull module's scaling: columns scaled by mScale.
void ZKSTUB_ScaleMatrixByItem(CItem* item, MATRIX* m)
{
    const int s[3] = {item->mScale.vx, item->mScale.vy, item->mScale.vz};
    for (int k = 0; k < 3; k++)
        for (int r = 0; r < 3; r++)
            m->m[r][k] = int16_t((m->m[r][k] * s[k]) >> 12);
}
