// The host file server: files in the working folder.
#pragma once

// CurrentPath, the working folder PCinit records, lives with the path mapper.
#include "runtime/pathmap.h"

// Number of files the host server keeps open at once; a handle is a slot index.
constexpr int kPCHandles = 10;

// Records the current folder as the working folder and logs it; returns 0,
// or -1 when the folder's name does not fit CurrentPath (CurrentPath is then empty).
int PCinit();

// Names are relative to the working folder, in the game's form (PC_MapPath).
// Modes: 0 read, 1 write (truncate), 2 read and write. Returns a handle 0..9,
// or -1 for another mode, a failed open or when all 10 slots are in use.
int PCopen(const char* name, int mode, int perms);
// Creates or truncates the file for reading and writing; a handle or -1.
int PCcreat(const char* name, int perms);
// Origin 0 start, 1 current, 2 end; returns the new position from the start, or -1.
int PClseek(int handle, int offset, int origin);
// Transfer up to count bytes; return the number transferred, -1 for a free
// handle or a bad request (negative count, null buffer).
int PCread(int handle, void* buffer, int count);
int PCwrite(int handle, const void* buffer, int count);
// Empties the slot and closes the stream; 0, or -1 for a free handle or a failed close.
int PCclose(int handle);
// The console polled its host file server once a frame; empty on this platform.
void PollHost();

// Tests: closes every open handle. (The working folder is the path mapper's.)
void PCHOST_ResetForTest();
