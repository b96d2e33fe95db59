/*
 * Loads one file at a time into memory, from a packed archive or from disk through the host calls.
 * Opening fills the single channel in gState, trying the archives first. Loading copies an archive
 * hit at once; for a disk file it marks the load pending, and repeated steps read the file and
 * then close it. FileIO_OpenLoad runs that whole path and returns the filled block. FileIO_Init
 * has to run before disk files are opened, because it sets the prefix their paths start with.
 */
#include "base/fileio.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/debug.h"
#include "base/mem.h"
#include "base/pre.h"
#include "pc/pad.h"
#include "runtime/sysexit.h"
#include "runtime/pathmap.h"
#include "pc/pchost.h"
#include "pc/pclibgpu.h"
#include "base/services.h"
#include "platform/reset.h"

SFileIOState gFileIO;

// Bound to the member of gFileIO, so assigning a fresh struct to gFileIO resets this name as well.
std::int32_t& FileIOStatus = gFileIO.FileIOStatus;
std::uint8_t& FileIOSpoolerActive = gFileIO.FileIOSpoolerActive;

namespace {

constexpr int kLoadPending = 4;
constexpr int kSubDirMax = 15;
constexpr int kPathLimit = 50;
constexpr int kNameChars = 11; // DOS 8.3
constexpr int kMaxSaneSize = 1999999;
// A read that keeps failing is given up after this many tries in a row rather
// than retried every frame for ever.
constexpr int kMaxFailedReads = 3;
constexpr int kExitCode = 1;

void updateLoadingBar() { BaseServices().updateLoadingBar(); }

void stopMovie() { BaseServices().stopMovie(); }

// The one file the channel holds.
struct Channel {
    char name[256] = {};
    int handle = -1;
    int size = 0;
    void* dest = nullptr;
    int loaded = 0;
    bool open = false;
    // Set by FileIO_Open when an archive holds the file. While it is set, loading is a memory copy
    // and the step functions have nothing to read.
    bool archiveHit = false;
    void* archiveData = nullptr;
    int failedReads = 0;
};
// What only this file reads.
struct State {
    char prefix[16] = {};
    char subDir[kSubDirMax + 1] = {};
    int mode = 0;
    Channel cur;
};
State gState;

void rememberName(const char* name)
{
    // Null is stored as an empty name, and a name over 255 characters is cut to fit.
    std::snprintf(gState.cur.name, sizeof gState.cur.name, "%s", name != nullptr ? name : "");
}

// "data\" + sub-folder + name, or false when it does not fit.
bool dataPath(const char* name, char (&path)[256])
{
    int n = std::snprintf(path, sizeof path, "%s%s%s", gState.prefix, gState.subDir, name);
    // snprintf returns the length it wanted to write, so 256 or more means the path was cut. Such
    // a path is refused, since a cut one could name another file.
    return n >= 0 && n < int(sizeof path);
}

void closeHandle()
{
    if (gState.cur.handle >= 0) {
        PCclose(gState.cur.handle);
        // The -1 marks the channel as having no handle, so a second call does nothing.
        gState.cur.handle = -1;
    }
}

// `what` is the log's word for it, `reason` the player's.
[[noreturn]] void giveUp(const char* what, const char* reason)
{
    DEBUG_printf("FileIO: %s %s\n", what, gState.cur.name);
    closeHandle();
    const std::string file = FileIO_HostPath(gState.cur.name);
    Sys_Fatal(kExitCode, reason, file.c_str());
}

} // namespace

std::string FileIO_HostPath(const char* name)
{
    char path[256];
    if (name == nullptr || *name == '\0' || !dataPath(name, path))
        return name != nullptr ? name : "";
    return PC_MapPath(path);
}

void FileIO_Init()
{
    // Must come before the channel is replaced, or the handle to close would be lost.
    closeHandle();
    gState.cur = Channel{};
    FileIOStatus = 0;
    // The prefix is the part of the 8.3 pattern before its first wildcard.
    const char* pattern = "data\\????????.???";
    size_t prefixLen = std::strcspn(pattern, "?");
    std::memcpy(gState.prefix, pattern, prefixLen);
    gState.prefix[prefixLen] = '\0';
    gState.subDir[0] = '\0';
    gState.mode = 4;
    // The prefix "data\" has 5 characters, so the longest plain name takes 5 + 11 = 16 and the
    // longest with a sub-folder 5 + 15 + 11 = 31, both under 50.
    int len = int(prefixLen);
    ASSERT_HERE(len + kNameChars < kPathLimit, "Too many characters in file name");
    ASSERT_HERE(len + kSubDirMax + kNameChars < kPathLimit, "Too many characters when using subdirectory");
    int r = PCinit();
    ASSERT_HERE(r == 0, "PCinit error");
}

int FileIO_Open(const char* name)
{
    // The channel holds one file: one opened earlier and never loaded is let go.
    closeHandle();
    gState.cur.loaded = 0;
    gState.cur.archiveHit = false;
    gState.cur.archiveData = nullptr;

    if (gPREManager != nullptr && name != nullptr) {
        int size = 0;
        // A hit returns before the spooler assertion and without touching the disk; the data stays
        // in the archive until FileIO_Load copies it.
        if (void* data = gPREManager->FindFile(name, &size)) {
            gState.cur.archiveHit = true;
            gState.cur.archiveData = data;
            gState.cur.open = true;
            gState.cur.size = size;
            return size;
        }
    }

    ASSERT_HERE(!FileIOSpoolerActive, "Can't call FileIO_Open, spooler is using it");
    rememberName(name);
    const bool listing = Pad[0].L2.IsDown != 0;
    if (listing)
        DEBUG_printf("\n%s", gState.cur.name);

    char path[256];
    // When the name is null or its path too long, the handle stays -1, which FileIO_Continue
    // treats as a file that never opened.
    if (name != nullptr && dataPath(name, path))
        gState.cur.handle = PCopen(path, 0, 0);
    else
        DEBUG_printf("FileIO: no usable name: \"%s\"\n", gState.cur.name);

    // Seeking to the end gives the size. The seek back to the start matters as much, because the
    // read begins wherever the position is left.
    int size = PClseek(gState.cur.handle, 0, 2);
    int start = PClseek(gState.cur.handle, 0, 0);
    ASSERT_HERE(start == 0, "PClseek failed for %s, size %d, error %d", gState.cur.name, size, start);
    gState.cur.size = size;
    gState.cur.open = true;
    if (listing)
        DEBUG_printf("(%d) ", size);
    return size;
}

void FileIO_Load(void* dest)
{
    ASSERT_HERE(gState.cur.open, "FileIO_Load called without a file open");
    ASSERT_HERE((reinterpret_cast<std::uintptr_t>(dest) & 3) == 0, "Destination pointer not lword aligned: %08X",
                unsigned(reinterpret_cast<std::uintptr_t>(dest)));
    if (gState.cur.archiveHit) {
        if (dest != nullptr)
            Mem_Copy(dest, gState.cur.archiveData, gState.cur.size);
        gState.cur.open = false;
        return;
    }
    ASSERT_HERE(!FileIOSpoolerActive, "Can't call FileIO_Load, spooler is using it");
    stopMovie();
    ASSERT_HERE(FileIOStatus == 0, "Tried to start a new load before the last had finished");
    if (dest == nullptr) {
        // Nothing to read into: the load ends at once, as for a file that did not open.
        DEBUG_printf("FileIO: no destination for %s\n", gState.cur.name);
        // With the handle at -1, the FileIO_Continue call below takes its never-opened branch and
        // sets the status back to 0.
        closeHandle();
    }
    gState.cur.dest = dest;
    // Has to be set before the call to FileIO_Continue, which reads only while the status is
    // pending.
    FileIOStatus = kLoadPending;
    gState.cur.loaded = 0;
    FileIO_Continue();
}

void FileIO_Continue()
{
    if (gState.cur.archiveHit) {
        FileIOStatus = 0;
        return;
    }
    ASSERT_HERE(!FileIOSpoolerActive, "Can't call FileIO_Continue, spooler is using it");

    bool error = false;
    if (FileIOStatus == kLoadPending) {
        // Tested first so that a bad handle reaches neither PCread nor PCclose.
        if (gState.cur.handle < 0 || gState.cur.size < 0) {
            // The file never opened: nothing to read.
            closeHandle();
            // The load ends as idle with no error status, so a caller learns of the failure from
            // the size FileIO_Open returned.
            FileIOStatus = 0;
            gState.cur.open = false;
        } else if (gState.cur.loaded == gState.cur.size) {
            int r = PCclose(gState.cur.handle);
            gState.cur.handle = -1;
            ASSERT_HERE(r == 0, "PCclose failed");
            FileIOStatus = 0;
            gState.cur.open = false;
            gState.cur.failedReads = 0;
            updateLoadingBar();
            return;
        } else {
            Pad_Update();
            int got = PCread(gState.cur.handle, gState.cur.dest, gState.cur.size);
            // Fewer bytes than the file's size is a failed read, not a whole file.
            if (got == gState.cur.size) {
                gState.cur.loaded = gState.cur.size;
                gState.cur.failedReads = 0;
            } else {
                error = true;
                ++gState.cur.failedReads;
                DEBUG_printf("FileIO: read %d of %d bytes of %s\n", got, gState.cur.size, gState.cur.name);
                // The first two failures in a row rewind and leave the load pending; the third
                // ends the program, as giveUp does not return.
                if (gState.cur.failedReads >= kMaxFailedReads)
                    giveUp("can't read", "a file the game needs can't be read");
                // The next step reads the whole file again from its start.
                PClseek(gState.cur.handle, 0, 0);
            }
        }
    }
    if (error) {
        // Two marks at the same x, 256 lines apart (18 and 274), show a failed read on screen
        // while the load stays pending.
        RECT16 marks[2] = {{485, 18, 10, 10}, {485, 274, 10, 10}};
        PSXSTUB_ClearRect(&marks[0], 255, 0, 0);
        PSXSTUB_ClearRect(&marks[1], 255, 0, 0);
    }
    updateLoadingBar();
}

void FileIO_Sync()
{
    if (gState.cur.archiveHit) {
        FileIOStatus = 0;
        // Cleared here so that later steps stop treating the channel as an archive hit.
        gState.cur.archiveHit = false;
        return;
    }
    ASSERT_HERE(!FileIOSpoolerActive, "Can't call FileIO_Sync, spooler is using it");
    // The loop ends because a pass either moves the load on or counts a failed read, and the third
    // failure in a row exits. FileIO_Load has already taken the first step, so a good file needs
    // one pass, to close.
    while (FileIOStatus != 0) {
        FileIO_Continue();
        updateLoadingBar();
    }
    FileIO_Continue();
}

char* FileIO_OpenLoad(const char* name, int heap)
{
    ASSERT_HERE(name != nullptr, "NULL Name passed to FileIO_OpenLoad");
    if (name == nullptr) {
        rememberName("(null)");
        giveUp("no name to load", "a load was asked for without a file name");
    }
    int size = FileIO_Open(name);
    ASSERT_HERE(size > 0 && size <= kMaxSaneSize, "Bad Size returned from FileIO_Open");
    // The caller needs the file: a missing one must not become a 4 GB request.
    if (size < 0)
        giveUp("can't find", "a file the game needs is missing");
    ASSERT_HERE(heap == 0 || heap == 1, "Unknown heap type");
    // The request is exactly the file's size, with no room for a closing zero, so loaded text must
    // be handled by length.
    void* block = Mem_New(unsigned(size), heap, 1, nullptr);
    ASSERT_HERE(block != nullptr, "Unable to allocate memory in FileIO_OpenLoad");
    if (block == nullptr)
        giveUp("no memory to load", "there is no memory to load a file the game needs");
    FileIO_Load(block);
    FileIO_Sync();
    return static_cast<char*>(block);
}

void FileIO_SetSubDir(const char* subdir)
{
    if (subdir == nullptr)
        subdir = "";
    size_t len = std::strlen(subdir);
    ASSERT_HERE(len <= size_t(kSubDirMax), "Too many characters in sub directory name");
    ASSERT_HERE(len == 0 || subdir[len - 1] == '\\', "Last character in subdir name needs to be a backslash");
    // A longer name would not fit; the sub-folder stays as it was.
    if (len > size_t(kSubDirMax))
        return;
    // Copies the closing zero too: "logos\" is 6 characters and 7 bytes. The longest allowed name
    // fills the 16-byte buffer exactly.
    std::memcpy(gState.subDir, subdir, len + 1);
}

// Hands out the channel's own buffer, not a copy, so a later FileIO_SetSubDir changes the text the
// caller holds.
char* FileIO_GetSubDir() { return gState.subDir; }

void FileIO_SetMode(int mode) { gState.mode = mode; }

void FileIO_Close()
{
    closeHandle();
    gState.cur.open = false;
}

bool FileIO_Exists(const char* name)
{
    char path[256];
    if (name == nullptr || !dataPath(name, path))
        return false;
    // Uses a handle of its own, so a file open in the channel is left undisturbed.
    int h = PCopen(path, 0, 0);
    if (h < 0)
        return false;
    PCclose(h);
    return true;
}

std::uint32_t FileIO_HashName(const char* name)
{
    // This starting value is also the result for a null or empty name.
    std::uint32_t h = 0xFFFFFFFFu;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        std::uint32_t b = c ^ (h & 0xFFu);
        for (int i = 0; i < 8; ++i) {
            // The hash is rotated left, where the usual CRC-32 shifts right, so the results differ
            // from that checksum. Stored hashes have to come from this same loop.
            h = (h << 1) | (h >> 31);
            if (b & 1u)
                h ^= 0xEDB88320u;
            b >>= 1;
        }
    }
    return h;
}

namespace {
// Touches only A to Z, whatever the locale; other bytes pass through unchanged.
char foldAZ(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
} // namespace

char* Str_FindNoCase(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr || pattern[0] == '\0')
        return nullptr;
    for (const char* t = text; *t != '\0'; ++t) {
        size_t i = 0;
        // Stopping at the text's own zero keeps the comparison from running past its end.
        // Searching "DATA.WAV" for ".wav" matches from index 4 and returns a pointer to the dot.
        while (pattern[i] != '\0' && t[i] != '\0' && foldAZ(t[i]) == foldAZ(pattern[i]))
            ++i;
        if (pattern[i] == '\0')
            return const_cast<char*>(t);
    }
    return nullptr;
}

char* Str_ToLower(char* text)
{
    char* p = text;
    for (; *p != '\0'; ++p)
        *p = foldAZ(*p);
    return p;
}

// The closing zero is not blank, so a loop that skips blanks stops at the end of the text.
bool Str_IsBlank(const char* p) { return *p == ' ' || *p == '\t'; }

void FileIO_ResetForTest()
{
    // Comes first because clearing gState would overwrite the open handle.
    closeHandle();
    gFileIO = {};
    gState = {};
}
CORVEL_RESET("fileio", 260, FileIO_ResetForTest)
