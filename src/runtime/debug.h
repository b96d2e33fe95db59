// The program's one text log and its failed-check reports.
#pragma once

#include <cstdarg>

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
// the folder that was current at the first message; also written to stderr.
void DEBUG_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DEBUG_vprintf(const char* format, va_list args);

// Logs "ASSERT!: file(line):\tmessage\n" when the condition is false, then
// returns: a failed check is never fatal by itself.
void ASSERTER(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stores the call site in AssertFile/AssertLine, then checks.
#define ASSERT_HERE(cond, ...)                   \
    do {                                         \
        DEBUG_SetAssertSite(__FILE__, __LINE__); \
        ASSERTER((cond), __VA_ARGS__);           \
    } while (0)
void DEBUG_SetAssertSite(const char* file, int line);

// Tests: forget the log path and start a new file (with its header) at the next
// message, in the folder current then; no check site recorded.
void DEBUG_ResetForTest();
