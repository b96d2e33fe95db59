#include "world/objects/campt.h"

#include "runtime/standin.h"

// The replay camera's point chooser arrives with the replay player; until then
// the holder only notes whose frame counter it reads.
CCamPtHolder::CCamPtHolder(uint32_t* frames) : mpFrames(frames) {}
CCamPtHolder::~CCamPtHolder() { mpFrames = nullptr; }

// No camera points exist yet.
void CamPt_Init() { StandIn_Note("CamPt_Init"); }

void CamPt_Reset() { StandIn_Note("CamPt_Reset"); }

void CamPt_Add(int) { StandIn_Note("CamPt_Add"); }
