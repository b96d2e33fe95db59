// The memory-card manager.
#pragma once

void MMU_InitCards();
void MMU_StopCards();
// A new career clears the card's two career flags: a career loaded from the
// card, and the one the in-game menu reads.
void MMU_ClearCareerFlags();

// Replay files: one image of kReplayImageSize bytes per player, each starting
// with its replay header.
// Writes the replay buffers (the second when it exists) to the named file in
// the working folder, headers built first. 0 when written; -1 when there is
// no first buffer or the file cannot be created, written or closed (logged).
int MMU_SaveReplayToDisk(const char* name);
// Reads the named replay file from the data folder and takes its first
// header's players, skater ids, level and game type for the level start, and
// its frame count and highlights into the first replay state. Returns the
// players, 0 when the file is not a replay file or its header cannot be played.
int MMU_LoadReplayHeaderFromCD(const char* name);
// Reads the named replay file from the data folder into the given buffers
// (player2 may be null): 0 when read, -1 (nothing copied) when the file is
// missing or not one or two images long.
int MMU_LoadReplayFromCD(void* player1, void* player2, const char* name);

// The card screen over a level: opened to save the career or the replay of
// one or two players with the state codes to return to when backed out
// (cancel) and when saved (done); run a frame (0 busy, 1 saved, 2 backed
// out), drawn, and closed with its result, which gives the code to return to.
void MMU_InitSaveCareerScreen(int cancelCode, int doneCode, int unused);
void MMU_InitSaveReplayScreen(int cancelCode, int doneCode, int players, int unused);
int MMU_UpdateIngameScreen();
void MMU_DrawIngameScreen();
int MMU_FreeIngameScreen(int result);
