// Replays: each skater's recorder and player.
#pragma once

class CPelko;

// Begins recording (mode 1) or playback (mode 2) for the skater; last is
// 0x7FFFFFFF to run to the end.
void Replay_Start(CPelko* skater, int mode, int firstFrame, int lastFrame);

void Replay_Init();
void Replay_Free();
void Replay_LevelInit();
void Replay_UpdatePause();
