// The software rasteriser: draws the primitive renderer's polygons and lines
// into the locked back buffer when software rendering is on.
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
