// Observation hook of the front-end screen loop and the level loop: with
// CORVEL_PAD_TRACE=FILE in the environment, every pass appends one line to FILE,
//   "FRAME MODE PAD0 PAD1\n"
// FRAME the frames flipped so far, MODE "front" or "play", the pad words in
// four upper-case hex digits. Without the variable nothing is written.
#pragma once

#include <cstdio>

enum class PadTraceMode { Front, Play };

// Call once a pass, after the pads were read.
void PadTrace_Pass(PadTraceMode mode);

// Tests: closes the trace; the next pass looks at the environment again.
void PadTrace_ResetForTest();

// A developer's trace file named by an environment variable: opened for
// appending at the first Get, from the environment as it is then; null
// without the variable.
class TraceFileFromEnv {
public:
    explicit TraceFileFromEnv(const char* variable) : mVariable(variable) {}
    FILE* Get();
    // The next Get looks at the environment again.
    void Close();

private:
    const char* mVariable;
    FILE* mFile = nullptr;
    bool mOpened = false;
};
