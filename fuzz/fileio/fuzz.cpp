// The file channel over a working folder the input fills: a file under
// data/, an archive adopted by the archive manager, a sub-folder, and a name
// to open, load and check for. Loads bring exactly the bytes of the archive
// entry or the disk file; nothing is left open or allocated.
//
// Input: flags byte, then name, sub-folder and disk name (each ending at a
// newline), the disk file's bytes (16-bit length first), the archive image.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/pre.h"
#include "runtime/pathmap.h"
#include "support.h"
#include "support/exit_trap.h"
#include "support/gameheap.h"

namespace {

uint32_t le32(const std::string& s, size_t at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The archive entry a lookup of `name` reaches, as a plain walk of the format finds it.
bool archiveEntry(const std::string& image, const std::string& name, std::string* out)
{
    if (image.size() < 4)
        return false;
    const int32_t count = int32_t(le32(image, 0));
    size_t pos = 4;
    for (int32_t i = 0; i < count && pos < image.size(); ++i) {
        const size_t nul = image.find('\0', pos);
        if (nul == std::string::npos)
            return false;
        const size_t sizePos = pos + ((nul - pos + 4) & ~size_t(3));
        if (sizePos + 4 > image.size())
            return false;
        const uint32_t dataSize = le32(image, sizePos);
        const size_t dataPos = sizePos + 4;
        if (dataSize > 0x7FFFFFFFu || dataSize > image.size() - dataPos)
            return false;
        if (image.compare(pos, nul - pos, name) == 0) {
            *out = image.substr(dataPos, dataSize);
            return true;
        }
        pos = dataPos + ((size_t(dataSize) + 3) & ~size_t(3));
    }
    return false;
}

// A relative path for the disk file that stays in the working folder.
std::string diskPath(std::string name)
{
    for (char& c : name)
        if (c == '\\' || c == '\0')
            c = '/';
    bool usable = !name.empty() && name.size() < 200 && name.front() != '/' && name.back() != '/';
    for (size_t start = 0; usable && start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        usable = !part.empty() && part != "." && part != ".." && part.size() < 100;
        start = end + 1;
    }
    return usable ? name : "file.bin";
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    fuzz::ClearWorkDir();
    fuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const std::string name = in.field();
    const std::string subdir = in.field();
    const std::string disk = "data/" + diskPath(in.field());
    const std::string contents = in.sized();
    const std::string image = in.rest();
    if (name.size() != std::strlen(name.c_str()) || subdir.size() != std::strlen(subdir.c_str()))
        return 0; // C strings: the game cannot pass these

    fuzz::WriteFile(disk, contents);
    const int fds = fuzz::OpenDescriptorCount();
    const int used0 = Used[0], used1 = Used[1];

    FileIO_Init();
    FileIO_SetSubDir(subdir.c_str());
    const std::string subUsed = FileIO_GetSubDir();
    FUZZ_CHECK(subUsed.size() <= 15, "sub-folder of %zu characters", subUsed.size());
    PRE_CreateManager();
    std::string entry;
    const bool inArchive = (flags & 1) && archiveEntry(image, name, &entry);
    if (flags & 1) {
        void* block = Mem_New(unsigned(image.size()), BIGHEAP, 0, nullptr);
        FUZZ_CHECK(block != nullptr, "no room for the archive");
        std::memcpy(block, image.data(), image.size());
        gPREManager->Adopt(block, "fuzz.pre", int(image.size()));
    }

    // Where the channel looks on disk, and what is there.
    const std::string full = "data\\" + subUsed + name;
    const std::string mapped = full.size() < 256 ? PC_MapPath(full.c_str()) : std::string();
    struct stat st;
    const bool exists = !mapped.empty() && stat(mapped.c_str(), &st) == 0;
    const bool regular = exists && S_ISREG(st.st_mode);
    const std::string onDisk = regular ? fuzz::ReadFile(mapped) : std::string();

    try {
        FUZZ_CHECK(FileIO_Exists(name.c_str()) == exists, "exists says %d for \"%s\"", !exists, mapped.c_str());
        const int got = FileIO_Open(name.c_str());
        if (inArchive)
            FUZZ_CHECK(got == int(entry.size()), "archive entry of %zu bytes opened as %d", entry.size(), got);
        else if (regular)
            FUZZ_CHECK(got == int(onDisk.size()), "file of %zu bytes opened as %d", onDisk.size(), got);
        else if (!exists)
            FUZZ_CHECK(got == -1, "missing file opened as %d", got);
        const std::string& want = inArchive ? entry : onDisk;
        if (got >= 0 && got <= 1999999 && (inArchive || regular)) {
            void* block = Mem_New(unsigned(got), BIGHEAP, 0, nullptr);
            FUZZ_CHECK(block != nullptr, "no room for %d bytes", got);
            FileIO_Load(block);
            FileIO_Sync();
            FUZZ_CHECK(std::memcmp(block, want.data(), want.size()) == 0, "loaded bytes differ");
            Mem_Delete(block);
            if ((flags & 2) && got > 0) {
                char* loaded = FileIO_OpenLoad(name.c_str(), BIGHEAP);
                FUZZ_CHECK(loaded != nullptr && std::memcmp(loaded, want.data(), want.size()) == 0,
                           "whole-file load differs");
                Mem_Delete(loaded);
            }
        }
        FileIO_Close();
    } catch (const ExitCalled& e) {
        // Only a name that is there but cannot be read ends the program.
        FUZZ_CHECK(exists && !regular && !inArchive, "exit %d loading \"%s\"", e.code, mapped.c_str());
        FileIO_Close();
    }
    FUZZ_CHECK(FileIOStatus == 0, "a load is still pending");
    PRE_DeleteManager();

    // The name helpers: folding case never changes a hash or a match.
    std::string low = name;
    for (char& c : low)
        c = lower(c);
    FUZZ_CHECK(FileIO_HashName(name.c_str()) == FileIO_HashName(low.c_str()), "hash depends on case");
    std::string copy = name;
    char* end = Str_ToLower(copy.data());
    FUZZ_CHECK(copy == low && end == copy.data() + copy.size(), "lower-casing differs");
    const char* hit = Str_FindNoCase(name.c_str(), subdir.c_str());
    std::string lowSub = subdir;
    for (char& c : lowSub)
        c = lower(c);
    const size_t at = subdir.empty() ? std::string::npos : low.find(lowSub);
    FUZZ_CHECK(at == std::string::npos ? hit == nullptr : hit == name.c_str() + at, "case-blind search differs");

    FUZZ_CHECK(fuzz::OpenDescriptorCount() == fds, "file handles left open");
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes in use %d/%d, were %d/%d", Used[0], Used[1],
               used0, used1);
    return 0;
}
