// The memory-card manager.
#pragma once

void MMU_InitCards();
void MMU_StopCards();

// Reads a replay file (a demo) from the data folder into the replay buffers:
// its first image into the first state's buffer, a second image into the
// second state's when that has one. 1 when read, 0 when not.
int MMU_LoadReplayFromCD(const char* name);
