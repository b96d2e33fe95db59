// The skater object. Only the least of it exists so far: the animated object
// with its skater number and the part lookup the loaders use.
#pragma once

#include "objects/ob.h"

class CPelko : public CSuper {
public:
    // Index into the skater table; 13 is the custom skater.
    int mSkaterNumber = 0;

    // Index in the render order of a model part id (16 is the board).
    int FindPart(int part);
};

// The skater whose per-frame step is running; null outside a skater step.
extern CPelko* pCurrentPelko;
