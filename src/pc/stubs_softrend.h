// Stand-ins for the software rasteriser's entry points until it lands. They
// draw nothing, so software mode shows only its frame clears for now.
#pragma once

#include "render/prim.h"

struct D3DTextureListEntry;

void SOFTREND_Startup();
void SOFTREND_ShutDown();
void SOFTREND_BeginScene(void* surface, int width, int height, int pitch);
void SOFTREND_EndScene();
void SOFTREND_DrawFlatPoly(VERTEX* v, int n, float depth, long flags);
void SOFTREND_DrawGouraudPoly(VERTEX* v, int n, float depth, long flags);
void SOFTREND_DrawTexturedFlatPoly(VERTEXUV* v, int n, float depth, long flags, D3DTextureListEntry* texture);
void SOFTREND_DrawTexturedGouraudPoly(VERTEXUV* v, int n, float depth, long flags, D3DTextureListEntry* texture);
void SOFTREND_DrawLine(VERTEX* a, VERTEX* b, float depth, long flags);
