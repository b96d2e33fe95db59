// Colour effects over the primitives already linked into the frame's first 3D
// ordering table, applied before the table is drawn: a flash that starts at a
// colour and returns to the normal colours over 2^n frames, and a darkening to
// black in steps of 8 from 128.
#pragma once

#include <cstdint>

void OTFX_StartFlash(int n, int r, int g, int b);
void OTFX_StartDarken();
// Per frame, after the frame's primitives are linked and before drawing.
void OTFX_FlashFrame();
void OTFX_DarkenFrame();

// The darkening level (128 = unchanged) and whether it runs; the flash counter.
int OTFX_DarkenLevel();
int OTFX_DarkenActive();
int OTFX_FlashCounter();

void OTFX_ResetForTest();
