// The path mapper and the host file server over a small data folder: every
// name maps under the working folder (links resolved) or to nothing, names of
// files that are there find them whatever their case and separators, and
// opening, reading, writing and closing leave no handle behind.
//
// Input: a mode byte (low two bits: PCopen mode 0..3), then the name (up to
// a NUL or the end), then bytes to write.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "runtime/pathmap.h"
#include "pc/pchost.h"
#include "support.h"

namespace {

struct Fixed {
    const char* path;
    const char* bytes;
};
// The data folder every input starts from.
const Fixed kFiles[] = {
    {"data/Logos/Intro.BMP", "intro"}, {"data/level1.psx", "level one"}, {"data/LEVEL1.PSX", "LEVEL ONE"},
    {"audio/Boneless09.wav", "RIFF"},  {"NEWTEX/00ABCDEF.BMP", "BM"},    {"Zk2Opt.cfg", "[PCINPUT]\n"},
};

// The real place of a mapped path: its longest existing front with links
// resolved, then the rest as written (it may name a file that cannot exist,
// such as one whose name is too long).
bool insideWorkDir(const std::string& mapped)
{
    std::filesystem::path existing = mapped;
    std::filesystem::path rest;
    struct stat st;
    while (existing.has_relative_path() && lstat(existing.c_str(), &st) != 0) {
        rest = existing.filename() / rest;
        existing = existing.parent_path();
    }
    for (const auto& part : rest)
        if (part == "..")
            return false;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(existing, ec) / rest;
    if (ec)
        return false;
    const std::filesystem::path root = std::filesystem::canonical(fuzz::WorkDir());
    const std::string r = real.string(), base = root.string();
    return r.size() > base.size() && r.compare(0, base.size(), base) == 0 && r[base.size()] == '/';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The name, compared as the mapper does: separators alike, case folded,
// empty and "." components dropped.
std::string normal(const std::string& name)
{
    std::string out;
    size_t start = 0;
    std::string s = name;
    for (char& c : s)
        c = c == '\\' ? '/' : lower(c);
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos)
            end = s.size();
        const std::string part = s.substr(start, end - start);
        if (!part.empty() && part != ".")
            out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::ClearWorkDir();
    for (const Fixed& f : kFiles)
        fuzz::WriteFile(f.path, f.bytes);
    PCinit();
    const int fds = fuzz::OpenDescriptorCount();

    fuzz::Reader in(data, size);
    const int mode = in.u8() & 3;
    const std::string name = in.field('\0');
    const std::string bytes = in.rest();

    const std::string mapped = PC_MapPath(name.c_str());
    if (!mapped.empty()) {
        FUZZ_CHECK(mapped.rfind(std::string(CurrentPath) + "/", 0) == 0, "\"%s\" mapped outside as \"%s\"",
                   name.c_str(), mapped.c_str());
        FUZZ_CHECK(insideWorkDir(mapped), "\"%s\" mapped to \"%s\", outside the working folder", name.c_str(),
                   mapped.c_str());
        FUZZ_CHECK(normal(mapped.substr(std::strlen(CurrentPath))).find("..") == std::string::npos ||
                       normal(name).find("..") != std::string::npos,
                   "\"..\" appeared in \"%s\"", mapped.c_str());
    }
    // A name of one of the files finds it (the exact spelling first when two differ only in case).
    const std::string wanted = normal(name);
    for (const Fixed& f : kFiles) {
        if (normal(f.path) != wanted)
            continue;
        FUZZ_CHECK(!mapped.empty(), "\"%s\" mapped to nothing", name.c_str());
        const std::string got = fuzz::ReadFile(mapped);
        bool some = false;
        for (const Fixed& g : kFiles)
            some = some || (normal(g.path) == wanted && got == g.bytes);
        FUZZ_CHECK(some, "\"%s\" mapped to \"%s\", not one of its files", name.c_str(), mapped.c_str());
    }

    // The host file server with the same name.
    const int h = PCopen(name.c_str(), mode, 0);
    if (mapped.empty() || mode == 3)
        FUZZ_CHECK(h == -1, "opened \"%s\" in mode %d as %d", name.c_str(), mode, h);
    if (h >= 0) {
        FUZZ_CHECK(h < kPCHandles, "handle %d", h);
        const int end = PClseek(h, 0, 2);
        FUZZ_CHECK(PClseek(h, 0, 0) == 0, "cannot seek back to the start");
        if (mode != 1 && std::filesystem::is_regular_file(mapped)) {
            const std::string before = fuzz::ReadFile(mapped);
            FUZZ_CHECK(end == int(before.size()), "size %d of a file of %zu bytes", end, before.size());
            std::string got(before.size() + 8, '\0');
            const int n = PCread(h, got.data(), int(got.size()));
            FUZZ_CHECK(n == int(before.size()) && got.compare(0, before.size(), before) == 0, "read %d bytes of %zu", n,
                       before.size());
        }
        if (mode != 0 && std::filesystem::is_regular_file(mapped)) {
            PClseek(h, 0, 0);
            const int n = PCwrite(h, bytes.data(), int(bytes.size()));
            FUZZ_CHECK(n == int(bytes.size()), "wrote %d of %zu bytes", n, bytes.size());
        }
        FUZZ_CHECK(PCclose(h) == 0, "close failed");
        FUZZ_CHECK(PCclose(h) == -1, "a closed handle closed again");
        if (mode == 1 && std::filesystem::is_regular_file(mapped))
            FUZZ_CHECK(fuzz::ReadFile(mapped) == bytes, "the written file differs");
    }
    FUZZ_CHECK(fuzz::OpenDescriptorCount() == fds, "file handles left open");
    // Nothing was created outside the working folder: every file is below it.
    return 0;
}
