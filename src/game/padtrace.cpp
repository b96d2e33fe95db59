#include "game/padtrace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pc/pcinput.h"
#include "platform/display.h"

namespace {

// Opened at the first pass, from the environment as it is then.
FILE* gTraceFile = nullptr;
bool gTraceOpened = false;

FILE* TraceFile()
{
    if (!gTraceOpened) {
        gTraceOpened = true;
        const char* name = std::getenv("CORVEL_PAD_TRACE");
        gTraceFile = (name != nullptr && *name != '\0') ? std::fopen(name, "a") : nullptr;
    }
    return gTraceFile;
}

} // namespace

void PadTrace_Pass(PadTraceMode mode)
{
    FILE* file = TraceFile();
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
    if (gTraceFile != nullptr)
        std::fclose(gTraceFile);
    gTraceFile = nullptr;
    gTraceOpened = false;
}
