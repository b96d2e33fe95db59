#include "objects/campt.h"

#include "base/standin.h"

// No camera points exist yet.
void CamPt_Init() { StandIn_Note("CamPt_Init"); }

void CamPt_Reset() { StandIn_Note("CamPt_Reset"); }
