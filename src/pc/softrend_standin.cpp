/*
 * Gives the software rasteriser's start, scene and drawing calls empty bodies, so they can be
 * called in any order and the vertices, surface and texture passed are never touched.
 */
#include "pc/softrend.h"

// Empty: software mode shows only its frame clears.

void SOFTREND_Startup() {}
void SOFTREND_ShutDown() {}
void SOFTREND_BeginScene(void*, int, int, int) {}
void SOFTREND_EndScene() {}
void SOFTREND_DrawFlatPoly(VERTEX*, int, float, long) {}
void SOFTREND_DrawGouraudPoly(VERTEX*, int, float, long) {}
void SOFTREND_DrawTexturedFlatPoly(VERTEXUV*, int, float, long, D3DTextureListEntry*) {}
void SOFTREND_DrawTexturedGouraudPoly(VERTEXUV*, int, float, long, D3DTextureListEntry*) {}
void SOFTREND_DrawLine(VERTEX*, VERTEX*, float, long) {}
