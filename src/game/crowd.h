// The crowd of a level with an audience: a murmuring loop and reactions to
// landed and lost combos and to falls.
#pragma once

void Crowd_Start();
void Crowd_Update();
void Crowd_Stop();
// The crowd's reactions to a landed combo's points, to the points a bail
// lost, and to a plain fall at a speed.
void Crowd_ReactToCombo(int points);
void Crowd_ReactToBail(int points);
void Crowd_ReactToImpact(int speed);
// This frame's world events the crowd reacts to: landed combos, bails and falls.
void Crowd_ReadEvents();
// One grumble at a volume (16384 = full), in stereo.
void Crowd_Grumble(int volume);

// Tests: the grumble count, the loop's channel volumes, and a quiet crowd.
int Crowd_GrumbleCount();
void Crowd_Volumes(int* first, int* second);
void Crowd_ResetForTest();
