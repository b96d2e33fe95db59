// The 3D module's start-up and load-time side: pixel aspect, fog, the
// preparation of a loaded region's models and its texture-wibble packet.
#pragma once

#include <cstdint>

extern int Xres, Yres;
extern int PixelAspectX, PixelAspectY; // 4096 = 1.0
extern int DpqMin, DpqMax, DpqShift;
// The level's fog, as the replay camera reads it.
extern int LevelDpqMin, LevelDpqMax, LevelDpqShift;
extern int16_t M3d_DefaultLODDistance;
extern int M3d_SkaterLoadOption;
extern int16_t WibbleTables[16][64];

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

// Drawing the 3D world into the ordering table, once per viewport.
struct SCamera;
struct SViewport;
struct P_TAG;
class CItem;
class CSuper;
void M3d_RenderSetup(SCamera* camera, SViewport* viewport, P_TAG* ot);
void M3d_Render(CItem* first);
void M3d_RenderQuick(CItem* first);
void M3d_RenderBackground(CItem* first);
void M3d_RenderCleanup();
void M3d_BuildTransform(CSuper* object);
// Ordering-table offsets of the faces flagged for them (the frame drawing sets
// them around the skaters) and the ground-shadow switch.
extern int16_t M3d_OTPushback;
extern int16_t M3d_OTPushback2;
extern int M3d_ShadowPass;
// The renderer drew a movie-screen face this frame.
extern int GMovieScreenSeen;
