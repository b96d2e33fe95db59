#include "objects/campt.h"

// The replay camera's point chooser arrives with the replay player; until then
// the holder only notes whose frame counter it reads.
CCamPtHolder::CCamPtHolder(uint32_t* frames) : mpFrames(frames) {}
CCamPtHolder::~CCamPtHolder() { mpFrames = nullptr; }
