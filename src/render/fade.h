// The full-screen colour overlay: a flash that adds a colour and dies away, and
// a fade to black that darkens the screen and holds it black. One effect shows
// at a time; the fade wins over a flash.
#pragma once

#include <cstdint>

// Adds (r, g, b) (low bytes) to the screen, dying away over `frames` game
// frames. Ignored when frames is 0 or priority (low byte) is below the
// running effect's.
void Fade_Flash(int r, int g, int b, int frames, int priority, int layer);
// Darkens the screen to black over `frames` frames and holds it there.
void Fade_ToBlack(int frames, int layer);
// One game frame of the running effect.
void Fade_Update();
// Adds the overlay to the frame being built.
void Fade_Draw();
// 1 once no fade frames are left.
int Fade_IsDone();
// Ends every effect.
void Fade_Clear();

// The overlay's channels in 8.16 fixed point (255 = 0xFF0000).
void Fade_GetColour(int32_t* r, int32_t* g, int32_t* b);

void Fade_ResetForTest();
