// The memory-card manager.
#pragma once

void MMU_InitCards();
void MMU_StopCards();
// A new career clears the card's two career flags: a career loaded from the
// card, and the one the in-game menu reads.
void MMU_ClearCareerFlags();

// Reads a replay file (a demo) from the data folder into the replay buffers:
// its first image into the first state's buffer, a second image into the
// second state's when that has one. 1 when read, 0 when not.
int MMU_LoadReplayFromCD(const char* name);
