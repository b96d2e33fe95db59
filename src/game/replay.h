// Replays: the per-frame record of the skaters, its playback and demos.
#pragma once

void Replay_Init();
void Replay_Free();
void Replay_LevelInit();
void Replay_UpdatePause();
