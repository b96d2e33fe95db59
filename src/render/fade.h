// Screen flash and fade: a coloured overlay flashed or faded over the frame.
#pragma once

void Fade_Update();
void Fade_Draw();
void Fade_Clear();
