#include "game/padtrace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pc/pcinput.h"
#include "platform/display.h"

namespace {

FILE* TraceFile()
{
    static FILE* file = [] {
        const char* name = std::getenv("CORVEL_PAD_TRACE");
        return (name != nullptr && *name != '\0') ? std::fopen(name, "a") : nullptr;
    }();
    return file;
}

} // namespace

void PadTrace_Pass(PadTraceMode mode)
{
    FILE* file = TraceFile();
    if (file == nullptr)
        return;
    const uint32_t words = PCINPUT_GetPadWords();
    std::fprintf(file, "%u %s %04X %04X\n", unsigned(plat::FlipCount()),
                 mode == PadTraceMode::Play ? "play" : "front", unsigned(words & 0xFFFFu),
                 unsigned(words >> 16));
    // The program may end inside any later pass (a close request exits at once).
    std::fflush(file);
}
