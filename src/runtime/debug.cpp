/*
 * Keeps the text log, opening, appending to and closing the file for each message, and counts
 * failed checks. The first message picks the folder, empties an old log and writes a dated header;
 * later ones go to that same folder even if the current one changes. A check stores its source
 * position first, and ASSERTER reads it back for its log line. Terminal lines take a separate path
 * and never reach the log.
 */
#include "runtime/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "runtime/pathmap.h"
#include "platform/reset.h"

SDebugState gDebug;

char (&AssertFile)[256] = gDebug.AssertFile;
int& AssertLine = gDebug.AssertLine;

namespace {

constexpr size_t kMessageBuffer = 512;
// A terminal line may carry two whole paths (the data folder and the log).
constexpr size_t kTerminalBuffer = 2048;
constexpr const char* kLogName = "ZKPCERR.LOG";
// Set to 1, every log line is mirrored to the terminal as well.
constexpr const char* kMirrorVariable = "CORVEL_LOG_TERMINAL";

struct State {
    bool firstMessage = true;
    // The folder the log lies in, fixed by the first message of the run.
    std::string logFolder;
    bool mirror = false;
    int failedChecks = 0;
    bool checksReported = false;
};
State gState;

void fixLogFolder()
{
    char cwd[4096];
    // getcwd fails when the path exceeds the buffer or the folder is gone; "." then makes the log
    // follow the current folder.
    gState.logFolder = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
}

void startNewLog()
{
    fixLogFolder();
    const char* mirror = std::getenv(kMirrorVariable);
    gState.mirror = mirror != nullptr && std::strcmp(mirror, "1") == 0;
    if (FILE* f = PC_OpenFileIn(gState.logFolder.c_str(), kLogName, "w")) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        // Www Mmm dd hh:mm:ss yyyy: 24 characters.
        std::strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Y", &local);
        std::fprintf(f, "LOG: %s\n\n\n", stamp);
        std::fflush(f);
        std::fclose(f);
    }
    // Cleared even when the file could not be opened, so the header is tried once; later messages
    // still try to append.
    gState.firstMessage = false;
}

void writeMessage(const char* text)
{
    if (gState.firstMessage)
        startNewLog();
    if (FILE* f = PC_OpenFileIn(gState.logFolder.c_str(), kLogName, "a+")) {
        std::fputs(text, f);
        std::fflush(f);
        std::fclose(f);
    }
    if (gState.mirror)
        std::fputs(text, stderr);
}

} // namespace

void DEBUG_vprintf(const char* format, va_list args)
{
    char buffer[kMessageBuffer];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    writeMessage(buffer);
}

void DEBUG_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DEBUG_vprintf(format, args);
    va_end(args);
}

void ASSERTER(bool condition, const char* format, ...)
{
    if (condition)
        return;
    char message[kMessageBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ++gState.failedChecks;
    // The text goes in as an argument, so a percent sign in it is not read as a format again.
    DEBUG_printf("ASSERT!: %s(%i):\t%s\n", AssertFile, AssertLine, message);
}

void DEBUG_Terminal(const char* format, ...)
{
    char buffer[kTerminalBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fputs(buffer, stderr);
    std::fflush(stderr);
}

std::string DEBUG_LogPath()
{
    // firstMessage stays set here, so the first message fixes the folder again, from the one
    // current then.
    if (gState.firstMessage)
        fixLogFolder();
    return gState.logFolder + "/" + kLogName;
}

int DEBUG_FailedChecks() { return gState.failedChecks; }

void DEBUG_ReportFailedChecks()
{
    // With no failures the flag stays clear, so a later call can still report.
    if (gState.failedChecks == 0 || gState.checksReported)
        return;
    gState.checksReported = true;
    DEBUG_Terminal("corvel: %d failed check%s written to %s\n", gState.failedChecks,
                   gState.failedChecks == 1 ? "" : "s", DEBUG_LogPath().c_str());
}

void DEBUG_SetAssertSite(const char* file, int line)
{
    std::snprintf(AssertFile, sizeof AssertFile, "%s", file);
    AssertLine = line;
}

void DEBUG_ResetForTest()
{
    gDebug = {};
    gState = {};
}
CORVEL_RESET("debug", 80, DEBUG_ResetForTest)
