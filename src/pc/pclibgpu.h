// The console graphics library's entry points. Drawing is done by the 3D
// device path, so these only return at once; two compute their packet or id.
#pragma once

#include <cstdint>

#include "runtime/prim.h"

DISPENV* PSXSTUB_SetDisplayEnv(DISPENV* env);
DRAWENV* PSXSTUB_SetDrawEnv(DRAWENV* env);
DISPENV* PSXSTUB_InitDisplayEnv(DISPENV* env, int x, int y, int w, int h);
DRAWENV* PSXSTUB_InitDrawEnv(DRAWENV* env, int x, int y, int w, int h);
int PSXSTUB_ClearRect(RECT16* rect, int r, int g, int b);
int DrawSync(int mode);
int PSXSTUB_ReadRect(RECT16* rect, void* destination);
int PSXSTUB_MoveRect(RECT16* rect, int x, int y);
int PSXSTUB_UploadRect(RECT16* rect, const void* source);
P_TAG* PSXSTUB_ClearOrderingTable(P_TAG* table, int count);
int PSXSTUB_SetDrawDoneCallback(void (*function)());
int PSXSTUB_ResetGraphics(int mode);
int PSXSTUB_SetGraphicsDebug(int level);
void PSXSTUB_DrawOrderingTable(P_TAG* table);
void PSXSTUB_DrawPrimitive(void* primitive);
// Writes the code word 0xE3000000 at offset 4 and the rectangle unchanged
// after it; the link word is left alone.
void PSXSTUB_MakeDrawArea(DR_AREA* packet, const RECT16* rect);
int PSXSTUB_ClearRect2(RECT16* rect, int r, int g, int b);
void PSXSTUB_SetDisplayMask(int mask);
int PSXSTUB_DebugTextOpen(int x, int y, int w, int h, int background, int count);
void PSXSTUB_DebugTextLoad(int x, int y);
int PSXSTUB_DebugTextPrint(const char* format, ...);
int PSXSTUB_DebugTextFlush(int stream);
// The palette id of a 256 (or 16) by 1 palette at (x, y): (y << 6) | ((x >> 4) & 63).
uint16_t PSXSTUB_UploadClut256(const uint16_t* colours, int x, int y);
uint16_t PSXSTUB_UploadClut16(const uint16_t* colours, int x, int y);
void PSXSTUB_MakeDrawMode(DR_MODE* packet, int dither, int drawToDisplay, int page, const RECT16* window);
