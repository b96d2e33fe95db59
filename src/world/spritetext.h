// In-game sprite text: short strings and numbers queued during a frame's
// update and drawn with the level's small sprite alphabet when it is drawn.
#pragma once

#include <cstdint>

class CVector;
struct SCensusHold;

constexpr int kSpriteTextSlots = 100;
constexpr int kSpriteTextNumberChars = 512;

// A frame of a sequencer animation as the level file gives it: hot spot,
// size in texels and the texture (a texture-table reference).
struct SSpriteFrame {
    int8_t xOffset;
    int8_t yOffset;
    uint8_t width;
    uint8_t height;
    uint32_t texture;
};
static_assert(sizeof(SSpriteFrame) == 8);

void Font_Init();
void Font_Reset();
void Font_Print(int x, int y, const char* text, int r, int g, int b, bool big);
void Font_PrintNumber(int x, int y, int number, int r, int g, int b, bool big);
void Font_Print3D(const CVector* position, const char* text, int r, int g, int b, bool big);
void Font_PrintNumber3D(const CVector* position, int number, int r, int g, int b, bool big);
// Writes the decimal text into the frame's number buffer; null when it is full.
char* Font_NumberToString(int n);
void Font_Display();
// Strings queued this frame.
int Font_QueuedCount();
// The census's walker of the level's two sprite fonts: a clear of their file
// that goes ahead (the level's end) leaves them null.
void Font_CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context);
// Tests: the glyph set as if Font_Init had found it.
void Font_SetGlyphsForTest(const SSpriteFrame* frames, uint32_t count);
// Tests: no font and an empty queue, as at program start.
void SpriteText_ResetForTest();
