// The one way out for exits that the game treats as fatal, so tests can observe them.
#pragma once

#include <functional>

// Ends the process with `code` after flushing the standard streams. When a hook
// is installed it is called first; a test's hook may throw to unwind back into
// the test instead of ending the process.
[[noreturn]] void Sys_Exit(int code);

using SysExitHook = std::function<void(int code)>;
// Installs a hook (an empty one removes it); returns the previous hook.
SysExitHook Sys_SetExitHook(SysExitHook hook);

// Tests: no hook; the exit function ends the process again.
void Sys_ResetForTest();
