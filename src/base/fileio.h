// The game's file channel: one file at a time, loaded whole into a buffer,
// from a loaded packed archive or from the working folder's data folder.
#pragma once

#include <cstdint>
#include <string>

// What other modules read of the channel, as at program start.
struct SFileIOState {
    std::int32_t FileIOStatus = 0;        // 4 while a disk load is pending, 0 when idle
    std::uint8_t FileIOSpoolerActive = 0; // set by the background spooler while it owns the channel
};
extern SFileIOState gFileIO;

extern std::int32_t& FileIOStatus;
extern std::uint8_t& FileIOSpoolerActive;

// Status 0, prefix "data\", mode 4, records the working folder. Also forgets
// any file the channel still had open.
void FileIO_Init();
// Looks the name up in the loaded archives, then opens "data\" + sub-folder +
// name; returns its size, or -1 when it is in neither place.
int FileIO_Open(const char* name);
// Starts loading the open file into dest (4-byte aligned): an archive hit is
// copied at once; a disk file is read by the following steps.
void FileIO_Load(void* dest);
// Advances a pending load by one step: the first reads, the second closes.
void FileIO_Continue();
// Runs the pending load to its end.
void FileIO_Sync();
// Where on disk the channel looks for `name`: "data\" + sub-folder + name
// through the path mapper (the name itself when that does not fit). For the
// player's messages.
std::string FileIO_HostPath(const char* name);
// Loads a whole file into a new memory block of heap 0 or 1, owned by the caller.
// A file that is in no archive and not on disk ends the program.
char* FileIO_OpenLoad(const char* name, int heap);
// At most 15 characters, empty or ending in a backslash ("logos\").
void FileIO_SetSubDir(const char* subdir);
char* FileIO_GetSubDir();
void FileIO_SetMode(int mode);
void FileIO_Close();

// True when "data\" + sub-folder + name opens; archives are not consulted.
bool FileIO_Exists(const char* name);
// CRC-style hash of a name with A-Z folded to lower case.
std::uint32_t FileIO_HashName(const char* name);

// First position of pattern in text, A-Z compared without case; null when
// absent or when the pattern is empty.
char* Str_FindNoCase(const char* text, const char* pattern);
// Lower-cases A-Z in place; returns a pointer to the terminating zero.
char* Str_ToLower(char* text);
// True when the character at p is a space or a tab.
bool Str_IsBlank(const char* p);

// Tests: closes the open file and forgets the channel, its prefix and its folder.
void FileIO_ResetForTest();
