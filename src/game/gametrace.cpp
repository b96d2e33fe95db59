#include "game/gametrace.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/globals.h"
#include "game/gamestate.h"
#include "game/padtrace.h"
#include "pc/netgame.h"
#include "platform/display.h"
#include "platform/reset.h"
#include "world/skater/pelko.h"

namespace {

struct State {
    TraceFileFromEnv trace{"CORVEL_GAME_TRACE"};
    // Asked once, with the trace: the digest costs a walk of every object.
    int digest = -1;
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
    // In network play: whether a state of the peer was applied this pass, so
    // that a reader can tell a mirrored skater's received place from one it
    // rolled on to.
    if (gNetGame.inSession)
        std::fprintf(file, " %d", gNetGame.stateReceived ? 1 : 0);
    if (gState.digest < 0) {
        const char* v = std::getenv("CORVEL_GAME_DIGEST");
        gState.digest = v != nullptr && v[0] != '\0' && v[0] != '0' ? 1 : 0;
    }
    if (gState.digest == 1)
        std::fprintf(file, " #%016llx", static_cast<unsigned long long>(GameState_Digest()));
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
