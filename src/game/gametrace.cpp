#include "game/gametrace.h"

#include <cstdio>

#include "runtime/globals.h"
#include "game/padtrace.h"
#include "platform/display.h"
#include "platform/reset.h"
#include "world/skater/pelko.h"

namespace {

struct State {
    TraceFileFromEnv trace{"CORVEL_GAME_TRACE"};
};
State gState;

} // namespace

void GameTrace_Pass()
{
    FILE* file = gState.trace.Get();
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
    gState.trace.Close();
    gState = {};
}
CORVEL_RESET("gametrace", 650, GameTrace_ResetForTest)
