// Our replay driver for every harness, built with the default compiler and
// linked once: runs the named harness's seeds and regression inputs, then a
// fixed-seed, bounded series of mutations of them. Given files, runs just
// those (to reproduce a crash a soak kept).
//
//   fuzz_replay NAME [--mutations N] [FILE...]
//   fuzz_replay --list
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "harnesses.h"
#include "support.h"

using Input = std::vector<uint8_t>;

// Weak, so its address is null when no sanitizer runtime is linked in; main tests for that before
// calling it.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// Applied after each mutation. Mutants are often mutated again, so without a cap repeats and
// splices could grow one input without end.
constexpr size_t kMaxInput = 1 << 20;

// What is running, for the report of a crash; kept ready before each input.
char gWhat[256];
// Borrowed, never owned: points at the input only while the harness has it. Null at other times,
// and then saveCrash does nothing.
const Input* gCurrent = nullptr;
// Filled in by main before the handlers go in, since formatting a path is not async-signal-safe.
// It is absolute, so a later change of working folder does not move it.
char gCrashPath[4096];
// Standard error as it was at start: the harness sends the code's own to nowhere.
int gReportFd = 2;

// A write may take only part of the bytes, so the rest is offered again; an error or a zero return
// gives up quietly, as a crash handler can do no more.
void writeAll(int fd, const void* p, size_t n)
{
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t w = write(fd, c, n);
        if (w <= 0)
            return;
        c += w;
        n -= size_t(w);
    }
}

// Keeps the input that was running, after what the pass wrote and logged
// (the support's own signal handler, run first, may have shown that
// already); only async-signal-safe calls.
void saveCrash()
{
    static bool saved = false;
    if (saved || gCurrent == nullptr)
        return;
    // Set before the work starts: the signal handler and the sanitizer's death callback may both
    // come here for one crash, and the second must return at once.
    saved = true;
    fuzz::ReportPass();
    const char* lead = "fuzz driver: failed on ";
    writeAll(gReportFd, lead, std::strlen(lead));
    writeAll(gReportFd, gWhat, std::strlen(gWhat));
    int fd = open(gCrashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeAll(fd, gCurrent->data(), gCurrent->size());
        close(fd);
        const char* kept = "; input kept in ";
        writeAll(gReportFd, kept, std::strlen(kept));
        writeAll(gReportFd, gCrashPath, std::strlen(gCrashPath));
    }
    writeAll(gReportFd, "\n", 1);
}

void onSignal(int sig)
{
    saveCrash();
    // The default action has to be back before the raise, or this handler would be entered again.
    // The process then dies of the original signal, which its parent can see.
    signal(sig, SIG_DFL);
    raise(sig);
}

// splitmix64: small, fixed and the same everywhere.
struct Rng {
    uint64_t s;
    uint64_t next()
    {
        // The state only steps by an odd constant, so it passes through every 64-bit value before
        // repeating, and any starting value will do, zero included.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Zero for an empty range avoids a division by zero, but 0 is then no valid index: callers
    // that index must check for emptiness themselves.
    size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }
};

const uint8_t kInterestingBytes[] = {0,   1,   0x7F, 0x80, 0xFF, '\r', '\n', '\v', '\f', ' ', '\t',
                                     '-', '0', '9',  ',',  '=',  '#',  '\\', '/',  '.',  'A', 'z'};
const uint32_t kInterestingWords[] = {0,      1,       2,          3,          4,          8,          16,
                                      255,    256,     4095,       4096,       4097,       0x7FFF,     0x8000,
                                      0xFFFF, 0x10000, 0x0FFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

// Little-endian, and bytes past the end are dropped: 0x7FFF written as two bytes at the last
// position stores just 0xFF.
void setWord(Input& in, size_t at, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes && at + size_t(i) < in.size(); ++i)
        in[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Reads what setWord writes; bytes past the end count as zero.
uint32_t getWord(const Input& in, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes && at + size_t(i) < in.size(); ++i)
        v |= uint32_t(in[at + size_t(i)]) << (8 * i);
    return v;
}

// Applies one change in place. The pool must not be empty, because the splice picks from it. Every
// draw moves the shared generator on, so adding, removing or reordering draws changes all
// mutations that follow.
void mutateOnce(Input& in, const std::vector<Input>& pool, Rng& rng)
{
    const size_t n = in.size();
    switch (rng.below(9)) {
    case 0: // flip a bit
        if (n > 0)
            in[rng.below(n)] ^= uint8_t(1u << rng.below(8));
        break;
    case 1: // a byte set to a value parsers care about
        if (n > 0)
            in[rng.below(n)] = kInterestingBytes[rng.below(sizeof kInterestingBytes)];
        break;
    case 2: { // insert a run: random, repeated, or copied from elsewhere in the input
        // One past the last index is allowed, so a run can also be appended, and an empty input
        // can grow.
        const size_t at = rng.below(n + 1);
        const size_t len = 1 + rng.below(16);
        Input run(len);
        const size_t kind = rng.below(3);
        const uint8_t fill = kInterestingBytes[rng.below(sizeof kInterestingBytes)];
        // May equal n; the modulo wraps it. With n = 4, from = 3 and len = 3 the run copies bytes
        // 3, 0 and 1. An empty input takes the fill byte instead, which keeps the modulo from
        // dividing by zero.
        const size_t from = rng.below(n + 1);
        for (size_t i = 0; i < len; ++i)
            run[i] = kind == 0 ? uint8_t(rng.next()) : kind == 1 || n == 0 ? fill : in[(from + i) % n];
        in.insert(in.begin() + long(at), run.begin(), run.end());
        break;
    }
    case 3: { // remove a run
        if (n == 0)
            break;
        const size_t at = rng.below(n);
        // Since at is below n, at least one byte is left to remove and the run cannot pass the
        // end: n = 10 and at = 8 give a length of 1 or 2.
        const size_t len = 1 + rng.below(std::min<size_t>(32, n - at));
        in.erase(in.begin() + long(at), in.begin() + long(at + len));
        break;
    }
    case 4:
    case 5: { // a length or count field set to 0, -1, huge, or off by one
        if (n == 0)
            break;
        const int bytes = rng.below(3) == 0 ? 2 : 4;
        // Half the time the offset is rounded down to a multiple of the field width, where binary
        // formats tend to keep their fields: 7 becomes 4 for four bytes, 6 for two.
        size_t at = rng.below(n);
        if (rng.below(2) == 0)
            at &= ~size_t(bytes - 1);
        uint32_t v = kInterestingWords[rng.below(sizeof kInterestingWords / sizeof kInterestingWords[0])];
        // One time in four the field's own value moves by one instead; adding 0xFFFFFFFF is
        // subtracting one modulo 2^32. A two-byte field keeps the low half of the result.
        if (rng.below(4) == 0)
            v = getWord(in, at, bytes) + (rng.below(2) ? 1u : 0xFFFFFFFFu);
        setWord(in, at, bytes, v);
        break;
    }
    case 6: // cut short
        // The new length is below n, so at least one byte goes and the input may become empty.
        if (n > 0)
            in.resize(rng.below(n));
        break;
    case 7: { // a stretch repeated
        if (n == 0)
            break;
        const size_t at = rng.below(n);
        const size_t len = 1 + rng.below(std::min<size_t>(64, n - at));
        // Copied out first, because inserting a vector's own range into itself is not allowed. Up
        // to 64 bytes eight times over adds at most 512.
        Input part(in.begin() + long(at), in.begin() + long(at + len));
        const size_t times = 1 + rng.below(8);
        for (size_t t = 0; t < times; ++t)
            in.insert(in.begin() + long(at), part.begin(), part.end());
        break;
    }
    case 8: { // the front of this input, the back of another
        const Input& other = pool[rng.below(pool.size())];
        // Both cuts may fall at either end, so the result can be all of one input, both in full,
        // or nothing.
        const size_t keep = rng.below(n + 1);
        const size_t from = rng.below(other.size() + 1);
        in.resize(keep);
        in.insert(in.end(), other.begin() + long(from), other.end());
        break;
    }
    }
    if (in.size() > kMaxInput)
        in.resize(kMaxInput);
}

// False only when the file cannot be opened, leaving the output untouched. An empty file gives an
// empty input and true.
bool readFile(const std::filesystem::path& path, Input* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// Set by main before the first runOne, which uses it unchecked.
const fuzz::Harness* gHarness = nullptr;

void runOne(const Input& in)
{
    gCurrent = &in;
    // An empty input goes in as null with size 0, whatever pointer the vector holds.
    gHarness->testOneInput(in.empty() ? nullptr : in.data(), in.size());
    gCurrent = nullptr;
}

// Folds the name into 64 bits for the generator's seed, so a harness repeats its own series on
// every run.
uint64_t nameHash(const char* name)
{
    uint64_t h = 1469598103934665603ull;
    for (const char* p = name; *p; ++p)
        h = (h ^ uint8_t(*p)) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const fuzz::Harness& h : fuzz::kHarnesses)
            std::printf("%s\n", h.name);
        return 0;
    }
    for (const fuzz::Harness& h : fuzz::kHarnesses)
        if (argc >= 2 && std::strcmp(argv[1], h.name) == 0)
            gHarness = &h;
    if (gHarness == nullptr) {
        std::fprintf(stderr, "usage: %s NAME [--mutations N] [FILE...] (--list names the harnesses)\n", argv[0]);
        return 2;
    }
    const char* name = gHarness->name;
    // The built-in count stands unless the option replaces it. Zero or less runs just the seeds
    // and regression inputs; the option without a number after it is taken as a file name.
    long mutations = CORVEL_FUZZ_MUTATIONS;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc)
            mutations = std::atol(argv[++i]);
        else
            files.push_back(argv[i]);
    }

    gReportFd = dup(2);
    if (gReportFd < 0)
        gReportFd = 2;
    std::snprintf(gCrashPath, sizeof gCrashPath, "%s/crash-%s", std::filesystem::current_path().string().c_str(), name);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        signal(sig, onSignal);
    // A sanitizer may end the process by exiting rather than by a signal, so the same saver hangs
    // on its callback too.
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(saveCrash);
    // Runs after the arguments have been read and the handlers installed, so changes it makes to
    // argv do not affect the file list, and a crash inside it still reaches onSignal.
    if (gHarness->initialize != nullptr)
        gHarness->initialize(&argc, &argv);

    if (!files.empty()) {
        // An unreadable file stops the run with status 2, after the files before it have already
        // run.
        for (const std::string& f : files) {
            Input in;
            if (!readFile(f, &in)) {
                std::fprintf(stderr, "fuzz driver: cannot read %s\n", f.c_str());
                return 2;
            }
            std::snprintf(gWhat, sizeof gWhat, "%s", f.c_str());
            runOne(in);
        }
        std::printf("%s: %zu inputs ran\n", name, files.size());
        return 0;
    }

    std::vector<Input> pool;
    for (auto& s : gHarness->seeds())
        pool.emplace_back(s.begin(), s.end());
    const size_t seeds = pool.size();
    std::vector<std::filesystem::path> regressions;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range instead of
    // throwing.
    for (const auto& e : std::filesystem::directory_iterator(gHarness->regressions, ec))
        if (e.is_regular_file())
            regressions.push_back(e.path());
    // Directory order is unspecified, and mutations pick pool entries by index, so without sorting
    // the same seed could give different mutants on another machine.
    std::sort(regressions.begin(), regressions.end());
    for (const auto& path : regressions) {
        Input in;
        if (readFile(path, &in))
            pool.push_back(std::move(in));
    }
    if (pool.empty())
        pool.emplace_back();

    for (size_t i = 0; i < pool.size(); ++i) {
        if (i < seeds)
            std::snprintf(gWhat, sizeof gWhat, "seed %zu", i);
        else
            std::snprintf(gWhat, sizeof gWhat, "regression input %s", regressions[i - seeds].c_str());
        runOne(pool[i]);
    }

    Rng rng{0xC0A7E1F022ull ^ nameHash(name)};
    // Gives the one-in-four reuse below something to start from before any mutant exists. Mutants
    // never join the pool.
    Input last = pool[0];
    for (long m = 0; m < mutations; ++m) {
        // Mostly a fresh seed, sometimes the previous mutant again to go deeper.
        Input in = rng.below(4) == 0 ? last : pool[rng.below(pool.size())];
        const size_t steps = 1 + rng.below(4);
        for (size_t s = 0; s < steps; ++s)
            mutateOnce(in, pool, rng);
        std::snprintf(gWhat, sizeof gWhat, "mutation %ld", m);
        runOne(in);
        // Moved only after runOne has returned, because gCurrent points at this vector while the
        // harness runs.
        last = std::move(in);
    }
    std::printf("%s: %zu seeds, %zu regression inputs, %ld mutations ran\n", name, seeds, regressions.size(),
                mutations);
    return 0;
}
