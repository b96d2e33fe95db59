// Lets a test observe the exit function: installed as its hook, ThrowExitCalled
// unwinds back into the test with the exit code instead of ending the process.
#pragma once

#include "runtime/sysexit.h"

struct ExitCalled {
    int code;
};

[[noreturn]] inline void ThrowExitCalled(int code) { throw ExitCalled{code}; }

// Runs `f` with ThrowExitCalled as the exit hook, the previous hook put back
// after: the code the program would have ended with, -1 when it did not end.
template <class F>
int ExitCodeOf(F&& f)
{
    const SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);
    int code = -1;
    try {
        f();
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    Sys_SetExitHook(previous);
    return code;
}
