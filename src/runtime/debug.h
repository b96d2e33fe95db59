// The program's one text log and its failed-check reports.
#pragma once

#include <cstdarg>
#include <string>

// What other modules read of the log's state, as at program start.
struct SDebugState {
    // Source file and line of the check about to be made; every check site
    // stores them right before calling ASSERTER.
    char AssertFile[256] = {};
    int AssertLine = 0;
};
extern SDebugState gDebug;

extern char (&AssertFile)[256];
extern int& AssertLine;

// Formats one message (at most 511 characters) and appends it to ZKPCERR.LOG in
// the folder that was current at the first message. The terminal (standard
// error) gets it too only when CORVEL_LOG_TERMINAL=1 was set at the first
// message: by default the player's terminal holds DEBUG_Terminal's lines alone.
void DEBUG_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DEBUG_vprintf(const char* format, va_list args);

// Logs "ASSERT!: file(line):\tmessage\n" when the condition is false, then
// returns: a failed check is never fatal by itself. Failed checks are counted.
void ASSERTER(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stores the call site in AssertFile/AssertLine, then checks.
#define ASSERT_HERE(cond, ...)                   \
    do {                                         \
        DEBUG_SetAssertSite(__FILE__, __LINE__); \
        ASSERTER((cond), __VA_ARGS__);           \
    } while (0)
void DEBUG_SetAssertSite(const char* file, int line);

// Writes one line for the player to the terminal (standard error) alone, never
// to the log: the start-up line, a fatal stop, the failed checks at exit.
void DEBUG_Terminal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The log's full path: fixed by the first message, or where the first message
// would put it.
std::string DEBUG_LogPath();
// Failed checks logged so far this run.
int DEBUG_FailedChecks();
// At the end of the run: when checks failed, says on the terminal how many and
// where the log is, once.
void DEBUG_ReportFailedChecks();

// Tests: forget the log path and start a new file (with its header) at the next
// message, in the folder current then; no check site recorded.
void DEBUG_ResetForTest();
