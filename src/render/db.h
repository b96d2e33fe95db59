// The two display buffers: each owns an ordering table and a primitive buffer;
// the game builds one while the other is shown. Also the frame start and end
// of the front end and of the game, and the calls that write overlay rectangles
// and draw-area packets.
#pragma once

#include <cstdint>

#include "runtime/prim.h"

struct SDoubleBuffer {
    DRAWENV Draw; // of it only the clear flag and colour are used
    DISPENV Disp;
    int Displayed;     // 1 while on screen
    int RenderNow;     // 1 from the end of building until drawing starts
    int Rendering;     // 1 while being drawn
    int Flip;          // 1 from the end of drawing until shown
    uint32_t FlipTime; // Vblanks when last shown
    P_TAG* OT;         // Db_GetOTSize entries
    P_TAG* OT3D;       // OT + 2: the first player's 3D table
    P_TAG* ViewOT;     // the 3D table of the viewport being drawn
    int OriginY;       // 0 or 256: where its drawing area was on the console
    RECT16 DrawArea;
    DR_AREA DrawAreaPrim; // closes every game frame (entry 1)
    char* PolyBuffer;
};

// What other modules read, as at program start: no buffers.
struct SDbState {
    SDoubleBuffer DoubleBuffer[2] = {};
    SDoubleBuffer* pDoubleBuffer = nullptr;     // being built
    SDoubleBuffer* pLastDoubleBuffer = nullptr; // the other one
    int32_t SkyColor = 0;                       // packed 0xRRGGBB clear colour, or -1 for none
};
extern SDbState gDb;

extern SDoubleBuffer (&DoubleBuffer)[2];
extern SDoubleBuffer*& pDoubleBuffer;
extern SDoubleBuffer*& pLastDoubleBuffer;
extern int32_t& Db_SkyColor;

void Db_Init(int, int);
void Db_AllocBuffers();
void Db_FreeBuffers();
int Db_GetOTSize();
// Bytes of each buffer's primitive buffer as allocated (0 before allocation).
int Db_PolyBufferSize();
void Db_UpdateSky();

// Front end: Db_FlipClear, build, D3D_BeginScene, Db_DisplayDraw, D3D_EndSceneAndFlip.
void Db_FlipClear();
void Db_DisplayDraw();
// Game: Db_BeginFrame, build, D3D_BeginScene, Db_EndFrame, D3D_EndSceneAndFlip.
void Db_BeginFrame();
void Db_EndFrame();
void Db_ServiceBuffers();
void Db_DrawSyncCallback();

void Db_Swap();
void Db_ClearCurrentOT();
void Db_DrawImmediate();
void Db_InstallDrawSyncCallback();
void Db_NoteFileOpen(const char* name, int line, const char* source);

// Sets PolyBufferEnd to the end of the primitive buffer of the display buffer
// being built; called after every reset of PolyBufferNext.
void CalcPolyBufferEnd();

// Design space to screen: x arithmetic-shifted (rounds down), y divided
// (truncates toward zero); the two differ for negative values.
int16_t Draw_ScaleX(int x);
int16_t Draw_ScaleY(int y);

// Overlay drawing in the 512 by 240 design space (depth -1.0).
void Draw_Rect(int x, int y, int w, int h, int r, int g, int b);
void Draw_TransRect(int x, int y, int w, int h, int r, int g, int b);
void Draw_SetArea(int x, int y, int w, int h, bool deep);
void Draw_SetSpriteClut(const void* data, int row, int bits);

// Tests: no buffers. Their memory lies in the game heap and goes with it.
void Db_ResetForTest();
