// The rail network the skaters grind on.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "runtime/vector.h"

class CPelko;

// One chain of rail nodes: its start node, rail type, on/off state and the
// box of its node positions.
class CRail : public CClass {
public:
    explicit CRail(int startNode);
    ~CRail() override;

    int mActive = 1;
    int16_t mStartNode = 0;
    int16_t mRailType = 0;
    CVector mMin, mMax;
    CRail* mpPrev = nullptr;
    CRail* mpNext = nullptr;
};

// The rails, the newest first.
struct SRailState {
    CRail* RailList = nullptr;
};
extern SRailState gRail;
extern CRail*& RailList;

void Rail_Build();
void Rail_Cleanup();
void Rail_DeleteAll();
// Switch on the rail whose chain holds the node (a trigger pulse).
void Rail_Activate(uint16_t node);
// A trigger command switches off the rail whose chain holds the node.
void Rail_Deactivate(uint16_t node);
// Rail switches of the trigger commands: they change nothing.
void Rail_SetSwitch(int on);

// Node queries; node 0 means "no node".
int Rail_IsActiveNode(int node);
int Rail_GetNumLinks(int node);
int Rail_GetLink(int node, int n);
int Rail_GetNextNode(int node);
// The node before `node` on the chain walked from `start`, or 0.
int Rail_FindPrevInChain(int node, int start);

// The rail search of a skater holding Triangle: the nearest segment to its
// move goes into the skater's grind search results.
void Rail_Grind(CPelko* skater);
// Logs "text (node) at (x,y,z)".
void Rail_Describe(int node, const char* text);

// Tests: no rails, no cut marks.
void Rail_ResetForTest();
