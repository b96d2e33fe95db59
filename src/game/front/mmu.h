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

// The card screen over a level: opened to save the career or the replay of
// one or two players with the state codes to return to when backed out
// (cancel) and when saved (done); run a frame (0 busy, 1 saved, 2 backed
// out), drawn, and closed with its result, which gives the code to return to.
void MMU_InitSaveCareerScreen(int cancelCode, int doneCode, int unused);
void MMU_InitSaveReplayScreen(int cancelCode, int doneCode, int players, int unused);
int MMU_UpdateIngameScreen();
void MMU_DrawIngameScreen();
int MMU_FreeIngameScreen(int result);
