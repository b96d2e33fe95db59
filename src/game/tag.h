// TAG: the rules of the chase and the arrow that points at the other skater.
#pragma once

#include "world/objects/ob.h"

class CPelko;

// The arrow item drawn in the view of the skater who is 'it'.
class CTagArrow : public CBody {
public:
    CTagArrow(int x, int y);
    ~CTagArrow() override;
    // Drawn alone with a fixed camera of its own, turned by its yaw.
    void Render();
};

// The chase as at program start.
struct STagState {
    CPelko* It = nullptr;
    CPelko* Runner = nullptr;
    // 0 before the start messages, 1 the ten-second start, 2 the chase runs.
    int Start = 0;
};
extern STagState gTag;

// A new level: skater 1 is 'it', skater 2 runs, the chase not started.
void Tag_Init();
// Per frame from the panel: TAG's ten-second start and the choice of 'it'.
void Tag_StartSequence();
// The chase runs (the first 'it' has been chosen).
bool Tag_Running();
// Per physics frame: 'it' tags the runner when close enough.
void Tag_Update();
// The runner's stats drop with the score of 'it'.
int Tag_StatMod(CPelko* skater, int stat, int value);
// The panel dims the run clock of a skater who is not 'it' once the chase runs.
bool Tag_ClockDimmed(const CPelko* skater);
void Tag_ShowRoles();
void Tag_ShowPlayerMessage(CPelko* skater, const char* text);
// The two-player TAG results on the statistics screen.
void Tag_ShowResults();
void Tag_DrawStats(CPelko* skater, int x, int y, int r, int g, int b, int wins, int losses, int streak);
// The arrow's yaw in the view of 'it': from the camera's heading to the
// heading toward the runner.
int Tag_ArrowYaw(const CVector& camera, const CVector& it, const CVector& runner);

// Tests: the chase as at program start.
void Tag_ResetForTest();
