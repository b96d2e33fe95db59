// Lets a test observe the exit function: installed as its hook, ThrowExitCalled
// unwinds back into the test with the exit code instead of ending the process.
#pragma once

struct ExitCalled {
    int code;
};

[[noreturn]] inline void ThrowExitCalled(int code) { throw ExitCalled{code}; }
