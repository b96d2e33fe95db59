// Replay camera points: the level's table of CAMERAPOINT nodes and, per
// skater, the chooser that cuts the replay camera between them.
#pragma once

#include <cstdint>

#include "runtime/vector.h"

class CPelko;

class CCamPtHolder {
public:
    // frames: the owning camera's frame counter.
    explicit CCamPtHolder(uint32_t* frames);
    ~CCamPtHolder();

private:
    uint32_t* mpFrames;
};

constexpr int kMaxCamPts = 70;
// Flags word of a chosen point: its kind, and the zoom in the low byte.
constexpr uint32_t CAMPT_FIXED = 0x400;
constexpr uint32_t CAMPT_FOLLOW = 0x800;

struct SCamPt {
    int16_t Node;
    uint32_t Flags;
};

// One skater's chooser: the point driving its camera (-1 none) and where it
// stands, the game tick it was chosen, a point excluded for losing sight of
// the skater (-1 none), frames the skater has been out of sight, the point
// before the current one, and the current follow point's framing profile.
struct SCamPtChooser {
    int32_t Current = -1;
    CVector Pos;
    int32_t Time = 0;
    int32_t Blocked = -1;
    int32_t Unseen = 0;
    int32_t Previous = -2;
    int32_t Profile = 0;
};

// The camera points' state as at program start.
struct SCamPtState {
    SCamPt Points[kMaxCamPts] = {};
    int32_t Count = 0;
    // A for GSkater[0], B for the other skater.
    SCamPtChooser Choosers[2] = {};
};
extern SCamPtState gCamPt;

// Level set-up: no points. Level cleanup: no points, the chase framing back.
void CamPt_Reset();
void CamPt_Init();
// A camera point at a CAMERAPOINT node, made while the nodes are parsed.
void CamPt_Add(int node);
// A replay starts for the skater of chooser `which` (0 for GSkater[0]): no
// point chosen yet.
void CamPt_ResetChooser(int which);
// The replay camera's step for a skater being played back.
void CamPt_Choose(CPelko* skater);

// Tests: no points, both choosers reset.
void CamPt_ResetForTest();
