// Replay camera points: the state each game camera holds for the replay
// camera's point chooser.
#pragma once

#include <cstdint>

class CCamPtHolder {
public:
    // frames: the owning camera's frame counter.
    explicit CCamPtHolder(uint32_t* frames);
    ~CCamPtHolder();

private:
    uint32_t* mpFrames;
};

void CamPt_Init();
void CamPt_Reset();
// A camera point at a CAMERAPOINT node, made while the nodes are parsed.
void CamPt_Add(int node);
