// The crowd of a contest level and its sound.
#pragma once

void Crowd_Start();
void Crowd_Update();
void Crowd_Stop();
// The crowd's reactions to a landed combo's points, to the points a bail
// lost, and to a plain fall at a speed.
void Crowd_ReactToCombo(int points);
void Crowd_ReactToBail(int points);
void Crowd_ReactToImpact(int speed);
