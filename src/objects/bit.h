// Effect bits: sparks, smoke, ribbons and the other short-lived effects.
#pragma once

void Bit_UpdateAll();
void Bit_DeleteDead();
void Bit_KillAll();
void Bit_DisplayAll();
