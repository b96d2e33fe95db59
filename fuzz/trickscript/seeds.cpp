// Seed scripts for the trick-script harness, from the script assembler: waits,
// jumps, gosubs, the random jump, names, sounds and scoring, and the commands
// of the skater's state and its tests.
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
        // The commands of the skater's state first, then the remaining tests
        // (most fail and go on; the frame and flip tests may jump), the nollie
        // test that jumps, and the held-button jump.
        Of(TrickAsm()
               .label("s")
               .op(TRICK_PAUSE_ANIM)
               .op(TRICK_CONTINUE_ANIM)
               .op(TRICK_RAILSPARKS, {1})
               .op(TRICK_BOARDOFF)
               .op(TRICK_BOARDON)
               .op(TRICK_NoSpin)
               .op(TRICK_CanSpin)
               .op(TRICK_VIBRATE, {30, 1, 200})
               .op(TRICK_DUST)
               .op(TRICK_GRAVITY, {50})
               .op(TRICK_SETGRINDBAIL, {2})
               .op(TRICK_SETBAIL, {1})
               .op(TRICK_FLIPAFTER)
               .op(TRICK_ROTATEAFTER)
               .op(TRICK_PLAYSFX, {3})
               .op(TRICK_MANUALFRICTION, {3})
               .op(TRICK_ENDONGROUND)
               .op(TRICK_ANIM, {8})
               .op(TRICK_PINGPONG, {5})
               .op(TRICK_SETOFF, {12})
               .op(TRICK_HANDPLANTCORRECTION, {10})
               .op(TRICK_HANDPLANTEND)
               .op(TRICK_IFPARALLEL, {12})
               .op(TRICK_IFBACKWARDS, {12})
               .op(TRICK_IFMANUALFROMGROUND, {12})
               .op(TRICK_IFBADLEDGE, {12})
               .op(TRICK_IFFRAME, {30000, 12})
               .op(TRICK_IFFLIPPED, {12})
               .op(TRICK_SETJUMP, {12})
               .op(TRICK_EXIT)),
        Of(TrickAsm()
               .label("s")
               .op(TRICK_VELOCITY, {9, 0, 0})
               .op(TRICK_IFSPEEDGT, {30000, 12})
               .op(TRICK_NOLLIEFLAG, {1})
               .op(TRICK_IFNOLLIE, {12})
               .op(TRICK_EXIT)),
        Of(TrickAsm().label("s").op(TRICK_GOTO_HELD, {12}).op(TRICK_EXIT)),
    };
}
