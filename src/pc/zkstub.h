// Visibility culling and the line-collision tests against items and models.
#pragma once

#include "base/gte.h"

class CItem;

// Marks each item of the chain with ITEMFLAGS_CULL when it is hidden (any bit
// of hideMask) or outside the view, and clears the bit otherwise.
void ZKSTUB_CullItemList(CItem* first, int hideMask);
// Scales column k of m by the item's mScale component k (4096 = 1.0).
void ZKSTUB_ScaleMatrixByItem(CItem* item, MATRIX* m);
