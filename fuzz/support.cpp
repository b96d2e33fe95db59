/*
 * Gives each harness pass a private folder and keeps its output quiet, then shows that output only
 * if the pass fails. The first use of process() makes the folder and keeps copies of the real
 * output descriptors; Run points descriptors 1 and 2 at a memory file for one pass and puts them
 * back afterwards. A failed check or a fatal signal leads to ReportPass, which prints the tails of
 * the captured output and the log once per process. The rest is what harnesses share: file
 * helpers, checks on results, and the Reader that cuts an input into values.
 */
#include "support.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "game/init.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/db.h"
#include "support/exit_trap.h"
#include "world/skater/trick.h"

// Present in the sanitizer runtimes: where their reports go.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace fuzz {

namespace {

// Becomes a copy of the real standard error, because descriptor 2 itself is redirected during a
// pass.
int gReportFd = 2;
int gOutFd = 1;
int gNullFd = -1;
// The current pass's standard output and error, emptied at each pass, and
// where its log lies: what a failing pass shows.
int gPassFd = -1;
// A plain array, filled in advance, so that the signal handler can open the log without building a
// string.
char gLogPath[4096];
volatile sig_atomic_t gInPass = 0;
// Never cleared: the process reports one failure and then dies.
volatile sig_atomic_t gReported = 0;

constexpr size_t kOutputTail = 4096;
// Also the size of sayTail's buffer, so no tail can be longer than this.
constexpr size_t kLogTailBytes = 8192;
constexpr int kLogTailLines = 25;

// Only async-signal-safe calls from here to the handler: they run while a
// pass dies.
void say(const char* text, size_t n)
{
    // write may take only part of the text, so the loop goes on from where it stopped; an error
    // drops the rest.
    while (n > 0) {
        const ssize_t w = write(gReportFd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= size_t(w);
    }
}
void say(const char* text) { say(text, std::strlen(text)); }

void sayNumber(uint64_t n)
{
    // Filled from the end backwards; a 64-bit number has at most 20 digits. The loop runs once
    // even for 0, which prints "0".
    char digits[24];
    size_t at = sizeof digits;
    do {
        digits[--at] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    say(digits + at, sizeof digits - at);
}

// Writes the last `bytes` of a file from `fd`, cut further to its last
// `lines` lines when `lines` > 0, and without a log's header ("LOG: date"
// and two blank lines) when `skipHeader`; false when it holds nothing.
bool sayTail(int fd, size_t bytes, int lines, bool skipHeader, const char* heading, const char* path)
{
    // Static, so that its 8192 bytes do not go on what may be a small signal stack.
    static char buffer[kLogTailBytes];
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0)
        return false;
    const size_t size = size_t(st.st_size);
    const size_t want = std::min({bytes, size, sizeof buffer});
    // Reads at a given offset and leaves the descriptor's own position alone. For a file of 10000
    // bytes and a want of 4096 it starts at 5904.
    const ssize_t got = pread(fd, buffer, want, off_t(size - want));
    if (got <= 0)
        return false;
    size_t from = 0;
    bool cut = want < size;
    if (lines > 0) {
        // Past the last line's end, count back `lines` line ends.
        int seen = 0;
        size_t i = size_t(got);
        // The newline that closes the last line must not count as a line end. With "a\nb\nc\n" and
        // two lines wanted, the search passes the newlines at 3 and 1 and starts the text at 2,
        // giving "b\nc\n".
        if (i > 0 && buffer[i - 1] == '\n')
            i--;
        while (i > 0 && seen < lines)
            if (buffer[--i] == '\n')
                seen++;
        if (seen == lines) {
            from = i + 1;
            cut = true;
        }
    }
    // The header can only be in the buffer when the whole file was asked for.
    if (skipHeader && want == size && std::strncmp(buffer, "LOG: ", 5) == 0) {
        const void* end = memmem(buffer, size_t(got), "\n\n\n", 3);
        if (end != nullptr)
            from = std::max(from, size_t(static_cast<const char*>(end) - buffer) + 3);
    }
    // A log with nothing after its header counts as empty.
    if (from >= size_t(got))
        return false;
    say("FUZZ: ");
    say(heading);
    if (path != nullptr) {
        say(" (");
        say(path);
        say(")");
    }
    if (cut) {
        say(", its last ");
        sayNumber(uint64_t(size_t(got) - from));
        say(" of ");
        sayNumber(size);
        say(" bytes");
    }
    say(":\n");
    say(buffer + from, size_t(got) - from);
    if (buffer[got - 1] != '\n')
        say("\n");
    return true;
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory reference)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "a signal";
    }
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Matched to kFatalSignals by index.
struct sigaction gPrevious[std::size(kFatalSignals)];

// Says why the pass stopped, then hands the signal on to whoever had it
// before (the replay driver, libFuzzer or the sanitizers), or to the default.
void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    // After a failed check the abort arrives here too, with its report already made.
    if (gReported == 0 && gInPass != 0) {
        say("FUZZ: the pass stopped on ");
        say(signalName(sig));
        say("\n");
    }
    // Comes before the earlier handler, which may not return, and gives it back the real output
    // descriptors.
    ReportPass();
    for (size_t i = 0; i < std::size(kFatalSignals); i++) {
        if (kFatalSignals[i] != sig)
            continue;
        const struct sigaction& before = gPrevious[i];
        // The flag tells which of the two handler fields holds the earlier handler.
        if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
            before.sa_sigaction(sig, info, context);
            return;
        }
        if (before.sa_handler == SIG_IGN)
            return;
        if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_ERR) {
            before.sa_handler(sig);
            return;
        }
    }
    // The default action, taken as the handler returns.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one waits until the return.
    raise(sig);
}

// Installed at the first pass: libFuzzer and the replay driver have put
// their own handlers in place by then, and each is called after ours.
void catchFatalSignals()
{
    // Installing twice would save onFatalSignal as its own predecessor, and it would then call
    // itself without end.
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    for (size_t i = 0; i < std::size(kFatalSignals); i++) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        // Uses the alternate stack if one is set up, so a stack overflow can still be reported.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kFatalSignals[i], &action, &gPrevious[i]);
    }
}

// Harnesses write files for every input: a folder in memory keeps that fast
// when there is one.
std::filesystem::path tempRoot()
{
    if (const char* dir = std::getenv("CORVEL_FUZZ_TMPDIR"))
        return dir;
    if (access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

struct Process {
    std::filesystem::path dir;
    std::filesystem::path previous;

    Process()
    {
        // mkdtemp replaces the X's in place, so the pattern then holds the folder's real name.
        std::string pattern = (tempRoot() / "corvel-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // A fatal exit unwinds to the harness, which says whether it was expected.
        Sys_SetExitHook(ThrowExitCalled);
        // Copied before any Run redirects 1 and 2, as the originals could not be found again
        // afterwards.
        gReportFd = dup(2);
        if (gReportFd < 0)
            gReportFd = 2;
        // A weak symbol, null when no sanitizer is linked. The pointer argument carries the
        // descriptor number itself.
        if (__sanitizer_set_report_fd != nullptr)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(gReportFd)));
        gOutFd = dup(1);
        if (gOutFd < 0)
            gOutFd = 1;
        gNullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        gPassFd = memfd_create("corvel-fuzz-pass", MFD_CLOEXEC);
        std::snprintf(gLogPath, sizeof gLogPath, "%s/ZKPCERR.LOG", dir.c_str());
    }
    ~Process()
    {
        // Leaves the folder before removing it, and takes error codes so that nothing throws at
        // exit. An abort skips this, so a failing pass leaves its folder behind.
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

Process& process()
{
    static Process p;
    return p;
}

} // namespace

const std::filesystem::path& WorkDir() { return process().dir; }

// Empties the folder but keeps the folder itself, which is the current directory.
void ClearWorkDir()
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(WorkDir(), ec))
        std::filesystem::remove_all(e.path(), ec);
}

void StartTwoD()
{
    // Set up once per process; later passes share the same window and device.
    static bool started = false;
    if (started)
        return;
    started = true;
    std::filesystem::current_path(WorkDir());
    DEBUG_ResetForTest();
    if (Init_TakeGameBlock())
        Init_SetupHeaps(16);
    plat::Display_ResetForTest();
    ScreenWidth = 640;
    ScreenHeight = 480;
    InitDirectDraw7(plat::CreateMainWindow("Corvel"));
    Direct3D_Init(true);
    D3DPOLY_Startup();
    D3DTEX_Init();
    Db_Init(0, 0);
}

void WriteFile(const std::string& relative, const std::string& bytes)
{
    // The path must be relative: joining an absolute one would replace the work folder.
    std::filesystem::path p = WorkDir() / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A missing file gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Run::Run()
{
    std::error_code ec;
    // The previous pass may have changed the directory. On the first pass, WorkDir also creates
    // the folder and the descriptor copies, before anything is redirected.
    if (std::filesystem::current_path(ec) != WorkDir())
        std::filesystem::current_path(WorkDir());
    DEBUG_ResetForTest();
    // The log starts again at the pass's first message; until then a
    // failing pass must not show the last pass's lines as its own.
    unlink(gLogPath);
    // Text still buffered from before the pass would otherwise land in its capture.
    std::fflush(stdout);
    std::fflush(stderr);
    // Both steps are needed: truncating alone keeps the old position, and the next write would
    // leave a run of zeros in front. If either fails, output goes to /dev/null.
    const int quiet =
        gPassFd >= 0 && ftruncate(gPassFd, 0) == 0 && lseek(gPassFd, 0, SEEK_SET) == 0 ? gPassFd : gNullFd;
    if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
    }
    catchFatalSignals();
    gInPass = 1;
}

Run::~Run()
{
    // Flushed while 1 and 2 still point at the capture, or the pass's text would come out on the
    // terminal.
    std::fflush(stdout);
    std::fflush(stderr);
    gInPass = 0;
    if (gOutFd != 1)
        dup2(gOutFd, 1);
    if (gReportFd != 2)
        dup2(gReportFd, 2);
}

void ReportPass()
{
    if (gReported != 0)
        return;
    // Set before printing, so a fault during the report does not start another.
    gReported = 1;
    if (gInPass != 0) {
        if (!sayTail(gPassFd, kOutputTail, 0, false, "what the pass wrote to standard output and error", nullptr))
            say("FUZZ: the pass wrote nothing to standard output and error\n");
        const int log = open(gLogPath, O_RDONLY | O_CLOEXEC);
        if (!sayTail(log, kLogTailBytes, kLogTailLines, true, "the pass's log", gLogPath))
            say("FUZZ: the pass logged nothing\n");
        if (log >= 0)
            close(log);
    }
    // Whatever reports next (libFuzzer, the replay driver) reaches the terminal.
    if (gOutFd != 1)
        dup2(gOutFd, 1);
    if (gReportFd != 2)
        dup2(gReportFd, 2);
}

void Fail(const char* file, int line, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char text[1400];
    // The return value is the full length even when the text was cut, hence the limit on the next
    // write.
    int n = std::snprintf(text, sizeof text, "FUZZ CHECK FAILED: %s:%d: %s\n", file, line, message);
    if (n > 0)
        say(text, std::min(size_t(n), sizeof text - 1));
    // Moves buffered text into the capture before ReportPass reads it. The signal handler cannot
    // flush, so there such text may be absent.
    std::fflush(stdout);
    std::fflush(stderr);
    ReportPass();
    std::abort();
}

void TakeGameBlock()
{
    // Taken on the first call only; later calls check the kept result.
    static const bool block = Init_TakeGameBlock();
    FUZZ_CHECK(block, "no game block");
}

// Walks a table of 16-bit words in which each entry starts with its button count n, takes n + 3
// words in all, and a zero count ends the list. An entry with n = 2 moves on by 5 words.
void CheckRunTimeTable(const char* table)
{
    int words = 0;
    for (int n; (n = Trick_Read16(table + 2 * words)) != 0;) {
        FUZZ_CHECK(n >= 1 && n <= 3, "a run-time entry of %d buttons", n);
        words += n + 3;
        // Tested before the next read, so the next count still lies inside the table.
        FUZZ_CHECK(words < kTrickTableWords, "a run-time table past its room");
    }
}

namespace {
bool Filled(const uint8_t* b, size_t n, uint8_t fill)
{
    for (size_t i = 0; i < n; i++)
        if (b[i] != fill)
            return false;
    return true;
}
} // namespace

// Both buffers must be readable and filled with the fill byte beforehand, even when the second was
// not given to the loader, because an untouched buffer is recognised by that fill.
void CheckImagesRead(int result, const std::string& file, size_t image, const uint8_t* first, const uint8_t* second,
                     bool secondGiven, size_t bufferBytes, uint8_t fill)
{
    const bool replay = file.size() == image || file.size() == 2 * image;
    // Checks both ways: a refused good file fails as much as an accepted bad one.
    FUZZ_CHECK((result == 0) == replay, "result %d for a file of %zu bytes", result, file.size());
    if (!replay) {
        FUZZ_CHECK(Filled(first, bufferBytes, fill) && Filled(second, bufferBytes, fill), "a refused file was copied");
        return;
    }
    FUZZ_CHECK(std::memcmp(first, file.data(), image) == 0, "the first image differs");
    if (secondGiven && file.size() == 2 * image)
        FUZZ_CHECK(std::memcmp(second, file.data() + image, image) == 0, "the second image differs");
    else
        FUZZ_CHECK(Filled(second, bufferBytes, fill), "the second buffer was written");
}

// The listing holds a descriptor of its own that is counted too, so compare two counts with each
// other.
int OpenDescriptorCount()
{
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Past the end it gives 0 and stays put, so short inputs still yield values.
uint8_t Reader::u8() { return pos_ < size_ ? data_[pos_++] : 0; }
uint16_t Reader::u16()
{
    // Read in its own statement, as the order of two calls within one expression is not fixed.
    // Bytes 0x34, 0x12 give 0x1234.
    uint16_t lo = u8();
    return uint16_t(lo | uint16_t(u8()) << 8);
}
uint32_t Reader::u32()
{
    uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
}

std::string Reader::field(char separator)
{
    if (pos_ >= size_)
        return {};
    const void* at = std::memchr(data_ + pos_, separator, size_ - pos_);
    size_t end = at ? size_t(static_cast<const uint8_t*>(at) - data_) : size_;
    std::string s(reinterpret_cast<const char*>(data_ + pos_), end - pos_);
    // Steps over the separator, which is not returned: "ab,c" gives "ab" and then "c". With no
    // separator left, the field runs to the end.
    pos_ = at ? end + 1 : size_;
    return s;
}

std::string Reader::sized()
{
    size_t n = u16();
    // A length beyond the input is cut to what remains: 500 with 20 bytes left gives 20.
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + std::min(pos_, size_)), n);
    pos_ += n;
    return s;
}

std::string Reader::rest()
{
    if (pos_ >= size_)
        return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return s;
}

} // namespace fuzz
