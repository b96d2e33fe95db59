// Seed scripts for the trick-script harness, from the script assembler: waits,
// jumps, gosubs, the random jump, names, sounds and scoring.
#include <cstdint>
#include <vector>

#include "support/trickfile.h"

using namespace fixture;

namespace {

// A script alone, as the harness places it: jumps here are file offsets, so
// the seeds use small ones that land in the file's header and tables.
std::vector<uint8_t> Of(const TrickAsm& s)
{
    TrickFile f;
    f.scripts(s);
    const Bytes all = f.bytes();
    const int start = f.layout().labels.at("s");
    return std::vector<uint8_t>(all.begin() + start, all.end());
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    return {
        Of(TrickAsm()
               .label("s")
               .op(TRICK_ANIM, {40})
               .op(TRICK_PLAY_FORWARDS)
               .op(TRICK_WAIT_FRAME, {-2})
               .op(TRICK_EXIT)),
        Of(TrickAsm()
               .label("s")
               .op(TRICK_SET_NAME, {std::string("Kickflip")})
               .op(TRICK_SET_SCORE, {100})
               .op(TRICK_DISPLAY)
               .op(TRICK_TWEAK, {10, 5})
               .op(TRICK_FRAMEDONE)
               .op(TRICK_GOTO, {12})),
        Of(TrickAsm()
               .label("s")
               .op(TRICK_GOSUB, {20})
               .op(TRICK_RETURN)
               .op(TRICK_RANDOMGOTO, {3, 0, 10, 20})
               .op(TRICK_EXIT)),
        Of(TrickAsm()
               .label("s")
               .op(TRICK_ROTATE, {1, 10, 100})
               .op(TRICK_WAITROTATE)
               .op(TRICK_LIPSND, {1, 2, 3, 4})
               .op(TRICK_IFPHYSICSSTATE, {1, 0})
               .op(TRICK_MANUAL, {1})
               .op(TRICK_BAILDONE)
               .op(TRICK_EXIT)),
        Of(TrickAsm()
               .label("s")
               .op(TRICK_HOLD_TWEAK, {5})
               .op(TRICK_EXTEND_TO, {kTrickFrameRangeEnd})
               .op(TRICK_TURN, {1024})
               .op(TRICK_MIRROR)
               .op(TRICK_MOVESIDEWAYS, {3})
               .op(TRICK_VELOCITY, {1, -2, 3})
               .op(TRICK_BAIL)),
    };
}
