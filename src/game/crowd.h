// The crowd of a contest level and its sound.
#pragma once

void Crowd_Start();
void Crowd_Update();
void Crowd_Stop();
