// The 3D module's start-up and load-time side: pixel aspect, fog, the
// preparation of a loaded region's models and its texture-wibble packet.
#pragma once

#include <cstdint>

#include "runtime/gte.h"
#include "runtime/matrix.h"

struct P_TAG;

// A view plane in camera space: normal (4096 = 1.0) and distance.
struct SViewPlane {
    int16_t nx, ny, nz, d;
};

// The 3D module's state as at program start, its load-time side and its
// renderer's. Other modules read it under the names below, which are its fields.
struct SM3dState {
    int Xres = 0, Yres = 0;
    int PixelAspectX = 4096, PixelAspectY = 4096; // 4096 = 1.0
    int DpqMin = 0, DpqMax = 0, DpqShift = 0;
    // The level's fog, as the replay camera reads it.
    int LevelDpqMin = 0, LevelDpqMax = 0, LevelDpqShift = 0;
    int16_t M3d_DefaultLODDistance = 6000;
    int M3d_SkaterLoadOption = -1;
    int16_t WibbleTables[16][64] = {};

    int16_t M3d_OTPushback = 0, M3d_OTPushback2 = 0;
    // The pulse range of pulsing faces; menus narrow it while they draw a
    // preview. No face is marked as pulsing yet, so nothing reads them.
    int16_t M3d_FacePulseLow = 1024, M3d_FacePulseHigh = 1024;
    // Outlines in this colour (0xBBGGRR) instead of the renderer's own when
    // not 0; and entries every face and line is moved deeper in the table, the
    // last entry at most. The park editor sorts its cursor between the halves
    // of its park with them.
    uint32_t M3d_OutlineColour = 0;
    int M3d_OTBase = 0;
    uint32_t* pColourTable = nullptr; // colour table of the region being drawn
    int pColourTableCount = 0;
    uint32_t M3d_RenderTime = 0, M3d_PrevRenderTime = 0;
    int M3d_DebugDrawMode = 0, M3d_SavedDebugDrawMode = 0;
    int M3d_ShadowPass = 0;
    int M3d_VideoSeen = 0;
    P_TAG* M3d_CurrentOT = nullptr;
    // Planes 0 far, 1 near, 2-5 the sides; and their normals in world space,
    // rows of two blocks (planes 0-2, 3-5), which the view cull reads.
    SViewPlane M3d_ViewPlanes[6] = {};
    MATRIX M3d_WorldPlaneNormals[2] = {};

    // The scratch words of the item being drawn.
    uint32_t SCRATCH_GLOBALFACEFLAGS = 0xFFFF0000u; // high half AND mask, low half OR mask
    uint32_t SCRATCH_TINT = 0;
    uint16_t SCRATCH_REFLECTED = 0;
    int16_t SCRATCH_OTPUSHBACK = 0, SCRATCH_OTPUSHBACK2 = 0;

    // The transform handed to the model path.
    MATRIX M3d_ObjectMatrix = {};
    int32_t M3d_ObjectOffset[3] = {};
    MATRIX M3d_SuperMatrix = {};
    SMatrix M3d_PartPose = {};
};
extern SM3dState gM3d;

extern int& Xres;
extern int& Yres;
extern int& PixelAspectX;
extern int& PixelAspectY;
extern int& DpqMin;
extern int& DpqMax;
extern int& DpqShift;
extern int& LevelDpqMin;
extern int& LevelDpqMax;
extern int& LevelDpqShift;
extern int16_t& M3d_DefaultLODDistance;
extern int& M3d_SkaterLoadOption;
extern int16_t (&WibbleTables)[16][64];

// One entry of a texture-wibble packet; NumFaces face records of four
// vertex records follow it.
struct STexWibVertInfo {
    uint8_t u, v, uAmpPhase, vAmpPhase;
};
struct STexWibItemInfo {
    int32_t ItemOffset; // item index = (ItemOffset - 12) / 36; 0 ends the packet
    int16_t uVel, vVel;
    int32_t Frequency;
    uint16_t NumFaces;
    uint8_t ZeroUAmplitudes;
    uint8_t ZeroVAmplitudes;
};
static_assert(sizeof(STexWibItemInfo) == 16);

void M3d_Init();
// The arguments are not used: the size comes from the display.
void M3d_SetPixelAspect(int width, int height);
void M3d_SetFog(int ignored, int nearDistance, int range);
void M3d_PreprocessModels(int region);
void M3d_SetupTexWibble(uint8_t* packet);
// The same within `bytes` of packet (the loader passes the chunk's length).
void M3d_SetupTexWibbleBounded(uint8_t* packet, uint32_t bytes);

// ---------------------------------------------------------------------------
// The model renderer: per viewport, set-up, the object lists, the background
// and clean-up. It chooses models, matrices, lights and flags; the model path
// (pc/d3dmodel) does the per-vertex and per-face work.

struct SCamera;
struct SViewport;
struct SModel;
struct SFace;
struct D3DScreenVert;
class CItem;
class CSuper;

// Model flags the renderer reads beyond the loader's.
constexpr uint16_t MODELFLAGS_VIDEO = 0x0200;
constexpr uint16_t MODELFLAGS_OUTLINE = 0x0400; // drawn as outlines

extern int16_t& M3d_OTPushback;
extern int16_t& M3d_OTPushback2;
extern int16_t& M3d_FacePulseLow;
extern int16_t& M3d_FacePulseHigh;
extern uint32_t& M3d_OutlineColour;
extern int& M3d_OTBase;
extern uint32_t*& pColourTable;
extern int& pColourTableCount;
extern uint32_t& M3d_RenderTime;
extern uint32_t& M3d_PrevRenderTime;
extern int& M3d_DebugDrawMode;
extern int& M3d_SavedDebugDrawMode;
extern int& M3d_ShadowPass;
extern int& M3d_VideoSeen;
extern P_TAG*& M3d_CurrentOT;
extern SViewPlane (&M3d_ViewPlanes)[6];
extern MATRIX (&M3d_WorldPlaneNormals)[2];
extern uint32_t& SCRATCH_GLOBALFACEFLAGS;
extern uint32_t& SCRATCH_TINT;
extern uint16_t& SCRATCH_REFLECTED;
extern int16_t& SCRATCH_OTPUSHBACK;
extern int16_t& SCRATCH_OTPUSHBACK2;
extern MATRIX& M3d_ObjectMatrix;
extern int32_t (&M3d_ObjectOffset)[3];
extern MATRIX& M3d_SuperMatrix;
extern SMatrix& M3d_PartPose;

void M3d_RenderSetup(SCamera* camera, SViewport* viewport, P_TAG* ot);
void M3d_RenderSetupCameraOnly(SCamera* camera);
void M3d_Render(CItem* list);
void M3d_RenderQuick(CItem* list);
void M3d_RenderBackground(CItem* list);
void M3d_RenderCleanup();
void M3d_BuildTransform(CSuper* object);
void M3d_PreprocessWibblyTextures(int region);
void M3d_PreprocessPulsingColours(int region);
void M3d_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour, int z);
void M3d_DrawFaceOutlines(SFace* faces, int count, uint32_t colour);
void M3d_RenderSuperItem(CSuper* object);
void M3d_RenderSuperItemQuick(CSuper* object);
void M3d_DrawModel(SModel* model);
void M3d_DrawSuperPart(SModel* model, int flags);
void M3d_DrawSuperPartPlain(SModel* model, int flags);

// Tests: the module's state as at program start, its load-time side and its renderer's.
void M3d_RenderResetForTest();
