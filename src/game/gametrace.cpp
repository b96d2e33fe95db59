#include "game/gametrace.h"

#include <cstdio>
#include <cstdlib>

#include "base/globals.h"
#include "platform/display.h"
#include "skater/pelko.h"

namespace {

FILE* gTraceFile = nullptr;
bool gTraceOpened = false;

FILE* TraceFile()
{
    if (!gTraceOpened) {
        gTraceOpened = true;
        const char* name = std::getenv("CORVEL_GAME_TRACE");
        gTraceFile = (name != nullptr && *name != '\0') ? std::fopen(name, "a") : nullptr;
    }
    return gTraceFile;
}

} // namespace

void GameTrace_Pass()
{
    FILE* file = TraceFile();
    if (file == nullptr)
        return;
    std::fprintf(file, "%u %d %d", unsigned(plat::FlipCount()), int(GClock), int(TimeScale));
    for (CPelko* s : GSkater) {
        if (s == nullptr)
            continue;
        std::fprintf(file, " %d %d %d %d %d %d", int(s->mPhysicsState), int(s->mBailing), int(s->mPos.vx >> 12),
                     int(s->mPos.vy >> 12), int(s->mPos.vz >> 12), int(s->mPanel.mScore));
    }
    std::fputc('\n', file);
    // The program may end inside any later pass.
    std::fflush(file);
}

void GameTrace_ResetForTest()
{
    if (gTraceFile != nullptr)
        std::fclose(gTraceFile);
    gTraceFile = nullptr;
    gTraceOpened = false;
}
