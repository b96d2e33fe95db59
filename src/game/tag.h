// TAG: the rules of the chase and the arrow that points at the other skater.
#pragma once

#include "world/objects/ob.h"

class CPelko;

// The arrow item drawn in the view of the skater who is 'it'.
class CTagArrow : public CBody {
public:
    CTagArrow(int x, int y);
    ~CTagArrow() override;
};

// A new level: skater 1 is 'it', skater 2 runs, the chase not started.
void Tag_Init();
// Per frame from the panel: TAG's ten-second start and the choice of 'it'.
void Tag_StartSequence();
// The panel dims the run clock of a skater who is not 'it' once the chase runs.
bool Tag_ClockDimmed(const CPelko* skater);
// The two-player TAG results on the statistics screen.
void Tag_ShowResults();
