/*
 * Serves files through small integer handles, each an index into a fixed table of C streams.
 * Opening takes the lowest free slot, reading, writing and seeking look the handle up through
 * slotOf, and closing empties the slot for reuse. Each slot remembers the direction of its last
 * transfer so that switchTo can separate a read from a write. PCinit stands apart and records the
 * working folder in CurrentPath.
 */
#include "pc/pchost.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "runtime/debug.h"
#include "runtime/pathmap.h"
#include "platform/reset.h"

namespace {

enum class LastOp { None, Read, Write };

struct HostFile {
    FILE* stream = nullptr;
    // C streams need a seek between a read and a write on an update stream.
    LastOp last = LastOp::None;
};

struct State {
    HostFile files[kPCHandles];
};
State gState;

HostFile* slotOf(int handle)
{
    if (handle < 0 || handle >= kPCHandles || gState.files[handle].stream == nullptr)
        return nullptr;
    return &gState.files[handle];
}

int openWith(const char* name, const char* fmode)
{
    // The slot is found before the file is opened, so a full table returns -1 without creating or
    // truncating a file.
    int slot = 0;
    while (slot < kPCHandles && gState.files[slot].stream != nullptr)
        ++slot;
    if (slot == kPCHandles)
        return -1;
    FILE* f = PC_OpenFile(name, fmode);
    if (f == nullptr)
        return -1;
    std::setvbuf(f, nullptr, _IOFBF, BUFSIZ);
    gState.files[slot].stream = f;
    gState.files[slot].last = LastOp::None;
    return slot;
}

void switchTo(HostFile& file, LastOp op)
{
    // A seek of 0 from the current position meets the C rule without moving. LastOp::None needs
    // none, as the stream was just opened or positioned.
    if (file.last != LastOp::None && file.last != op)
        std::fseek(file.stream, 0, SEEK_CUR);
    file.last = op;
}

} // namespace

int PCinit()
{
    char cwd[4096];
    // A folder name longer than CurrentPath is refused, never cut into another name.
    if (getcwd(cwd, sizeof cwd) == nullptr || std::strlen(cwd) >= sizeof CurrentPath) {
        CurrentPath[0] = '\0';
        DEBUG_printf("EXE RAN FROM: (path too long)\r\n");
        return -1;
    }
    std::memcpy(CurrentPath, cwd, std::strlen(cwd) + 1);
    DEBUG_printf("EXE RAN FROM: %s\r\n", CurrentPath);
    return 0;
}

int PCopen(const char* name, int mode, int)
{
    switch (mode) {
    case 0: return openWith(name, "rb");
    case 1: return openWith(name, "wb");
    case 2: return openWith(name, "r+b");
    default: return -1;
    }
}

int PCcreat(const char* name, int) { return openWith(name, "w+b"); }

int PClseek(int handle, int offset, int origin)
{
    HostFile* file = slotOf(handle);
    if (file == nullptr)
        return -1;
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    if (std::fseek(file->stream, offset, kWhence[origin]) != 0)
        return -1;
    file->last = LastOp::None;
    // The stream has already moved here, so a -1 from the check below does not mean the old
    // position was kept.
    long pos = std::ftell(file->stream);
    // A position an int cannot carry would come back as a wrong size.
    if (pos < 0 || pos > INT_MAX)
        return -1;
    return int(pos);
}

int PCread(int handle, void* buffer, int count)
{
    HostFile* file = slotOf(handle);
    if (file == nullptr || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    switchTo(*file, LastOp::Read);
    return int(std::fread(buffer, 1, size_t(count), file->stream));
}

int PCwrite(int handle, const void* buffer, int count)
{
    HostFile* file = slotOf(handle);
    if (file == nullptr || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    switchTo(*file, LastOp::Write);
    return int(std::fwrite(buffer, 1, size_t(count), file->stream));
}

int PCclose(int handle)
{
    HostFile* file = slotOf(handle);
    if (file == nullptr)
        return -1;
    FILE* f = file->stream;
    // The slot is emptied before fclose, so the handle is free again even when closing fails.
    file->stream = nullptr;
    file->last = LastOp::None;
    return std::fclose(f) == 0 ? 0 : -1;
}

void PollHost() {}

void PCHOST_ResetForTest()
{
    // Streams are closed before the table is overwritten, since their pointers would otherwise be
    // lost.
    for (HostFile& f : gState.files)
        if (f.stream != nullptr)
            std::fclose(f.stream);
    gState = {};
}
CORVEL_RESET("pchost", 100, PCHOST_ResetForTest)
