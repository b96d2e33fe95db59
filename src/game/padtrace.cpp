/*
 * Appends the flip count, the loop's mode and the pad words to a trace file, one line a pass.
 * PadTrace_Pass takes the file from the shared gState, which opens it at first use; the registered
 * reset closes it again.
 */
#include "game/padtrace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/reset.h"

namespace {

struct State {
    TraceFileFromEnv trace{"CORVEL_PAD_TRACE"};
};
State gState;

} // namespace

FILE* TraceFileFromEnv::Get()
{
    if (!mOpened) {
        // Set before the open, so a missing variable or a failed fopen is remembered and not tried
        // again until Close.
        mOpened = true;
        const char* name = std::getenv(mVariable);
        mFile = (name != nullptr && *name != '\0') ? std::fopen(name, "a") : nullptr;
    }
    return mFile;
}

void TraceFileFromEnv::Close()
{
    if (mFile != nullptr)
        std::fclose(mFile);
    mFile = nullptr;
    mOpened = false;
}

void PadTrace_Pass(PadTraceMode mode)
{
    FILE* file = gState.trace.Get();
    if (file == nullptr)
        return;
    const uint32_t words = PCINPUT_GetPadWords();
    std::fprintf(file, "%u %s %04X %04X\n", unsigned(plat::FlipCount()), mode == PadTraceMode::Play ? "play" : "front",
                 unsigned(words & 0xFFFFu), unsigned(words >> 16));
    // The program may end inside any later pass (a close request exits at once).
    std::fflush(file);
}

void PadTrace_ResetForTest()
{
    gState.trace.Close();
    gState = {};
}
CORVEL_RESET("padtrace", 660, PadTrace_ResetForTest)
