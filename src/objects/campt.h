// Camera points: the replay camera's fixed viewpoints of a level.
#pragma once

void CamPt_Init();
void CamPt_Reset();
