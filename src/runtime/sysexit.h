// The one way out for exits that the game treats as fatal, so tests can observe them.
#pragma once

#include <functional>
#include <string>

// Ends the process with `code` after flushing the standard streams. When a hook
// is installed it is called first; a test's hook may throw to unwind back into
// the test instead of ending the process. When checks failed during the run,
// the terminal is told how many before the process ends.
[[noreturn]] void Sys_Exit(int code);

// A fatal stop: tells the player why on the terminal and, while the window is
// open (or a dialog script answers), in a message box with the reason, the file
// it concerns (`file` may be null or empty) and where the log is; once the box
// is closed the program ends through Sys_Exit with `code`. `more` (may be
// null) adds lines to the box alone. The caller has logged what it logs;
// nothing here writes to the log.
[[noreturn]] void Sys_Fatal(int code, const char* reason, const char* file, const char* more = nullptr);

// The message box's text of a fatal stop, lines no wider than the box.
std::string Sys_FatalText(const char* reason, const char* file, const char* more = nullptr);

using SysExitHook = std::function<void(int code)>;
// Installs a hook (an empty one removes it); returns the previous hook.
SysExitHook Sys_SetExitHook(SysExitHook hook);

// Tests: no hook; the exit function ends the process again.
void Sys_ResetForTest();
