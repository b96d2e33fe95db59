// The heads-up display drawn over the 3D view for every skater: score and
// special meter, run clock, trick line, combo value and multiplier, stance and
// height icons, pick-up letters, falling messages and the replay hint; and the
// small 2D routines other modules draw with. The skater's panel data it shows
// is the skater's (world/skater/panel.h); what the skater's combos do to the
// game reaches it as world events.
#pragma once

#include <cstdint>

class CCamera;
class CPelko;
struct LINE_F2;
struct POLY_F4;
struct POLY_G4;
struct POLY_FT4;
struct SSpriteFrame;
struct SMessageProg;
struct SCensusHold;

// The goal-message program: goal counts, career goals and steals.
const SMessageProg* Hud_GoalMessageProgram();

// Career games: one more object for the level's goal of type 6.
void Panel_CountGoalObject();

// Sets the panel up for a level: its fonts and sprites.
void Panel_Init();
// The census's walker of what the display holds in loaded files: the debug
// font, left null by a clear of its file that goes ahead (the level's end).
void Panel_CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context);
// The debug readout (per frame) and the drawing of every panel.
void Panel_Update();
void Panel_Display();
void Panel_Uninit();

// 2D routines in the 512 by 240 design space, drawn without depth test at the
// head of an entry of the display buffer being built; null when the primitive
// buffer is full. Colour words are 0x00BBGGRR.
LINE_F2* Panel_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour);
POLY_F4* Panel_DrawFlatRect(int x, int y, int w, int h, int r, int g, int b, int otIndex);
POLY_G4* Panel_DrawGouraudRect(int x, int y, int w, int h, int rightR, int rightG, int rightB, int leftR, int leftG,
                               int leftB, int otIndex);
// A textured quad carrying the frame's texture, and its corners in design
// units (the caller scales them to the screen).
POLY_FT4* Panel_AllocSpritePoly(const SSpriteFrame* frame);
void Panel_PlaceSpritePoly(int x, int y, POLY_FT4* quad, const SSpriteFrame* frame);
void Panel_DrawVerticalGauge(int value, int range, int width, int x, int y, uint32_t colour1, uint32_t colour2);
// The camera's debug display of its first two keys ("Pos A", "Pos B"), each
// over a flat rectangle, with the tweaked row and column highlighted. Rows:
// 0 to 3 the stick's quaternion, 5 its length, 6 whether it turns with its
// object, 8 to 10 its offset; columns 0 and 1 the two keys. Nothing calls it.
void Panel_ShowCameraKeys(const CCamera& camera, int row, int col);
// The tweaked row after the given one, cycling 0, 1, 2, 3, 5, 6, 8, 9, 10.
int Panel_NextCameraKeyRow(int row);
// Where a viewport mode's panel sits; (0, 0) for a mode that names none.
void Panel_GetViewportOffset(int mode, short* dx, short* dy);

// The panel drawing's state that other modules read, as at program start;
// DebugReadout is its field.
struct SHudState {
    // The on-screen position and memory readout, toggled by a cheat.
    int32_t DebugReadout = 0;
};
extern SHudState gHud;
extern int32_t& DebugReadout;

// This frame's world events that the panel takes: a letter shown, a goal
// object counted.
void Panel_ReadEvents();

// Tests: sprites, letters and counters as at start (fonts left to their manager).
void Hud_ResetForTest();
