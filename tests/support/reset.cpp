#include "support/reset.h"

#include <algorithm>

#include "game/custom/customskater.h"
#include "game/game.h"
#include "game/gamefmv.h"
#include "game/career.h"
#include "game/crowd.h"
#include "game/gametrace.h"
#include "game/init.h"
#include "game/loadscreen.h"
#include "game/main.h"
#include "game/padtrace.h"
#include "game/player.h"
#include "game/replay.h"
#include "world/objects/backgrnd.h"
#include "world/objects/baddy.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/trickob.h"
#include "world/d3dmodel.h"
#include "world/zkstub.h"
#include "platform/reset.h"
#include "world/skater/pelko.h"
#include "world/skater/physics.h"
#include "world/hcull.h"
#include "world/m3dcolij.h"
#include "world/m3d.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

// Modules that do not register their own reset yet, registered from here in
// the order they have always run (a module that holds what a lower module gives
// is let go first). A module that comes to register its own takes its row's
// rank with it.
struct LegacyReset {
    const char* module;
    int rank;
    plat::ResetFn reset;
};
const LegacyReset kLegacyResets[] = {
    {"PadTrace_ResetForTest", 660, PadTrace_ResetForTest},
    {"GameTrace_ResetForTest", 650, GameTrace_ResetForTest},
    {"Main_ResetForTest", 640, Main_ResetForTest},
    {"Game_ResetForTest", 630, Game_ResetForTest},
    {"LoadScreen_ResetForTest", 620, LoadScreen_ResetForTest},
    {"GameFMV_ResetForTest", 610, GameFMV_ResetForTest},
    {"Player_ResetForTest", 600, Player_ResetForTest},
    {"Replay_ResetForTest", 590, Replay_ResetForTest},
    {"Crowd_ResetForTest", 580, Crowd_ResetForTest},
    {"CustomSkater_ResetForTest", 570, CustomSkater_ResetForTest},
    {"Career_ResetForTest", 560, Career_ResetForTest},
    {"Camera_ResetForTest", 550, Camera_ResetForTest},
    {"Background_ResetForTest", 540, Background_ResetForTest},
    {"Baddy_ResetForTest", 530, Baddy_ResetForTest},
    {"Pelko_ResetForTest", 520, Pelko_ResetForTest},
    {"Physics_ResetForTest", 500, Physics_ResetForTest},
    {"Trig_ResetForTest", 490, Trig_ResetForTest},
    {"TrickOb_ResetForTest", 480, TrickOb_ResetForTest},
    {"Trig_ResetCommandsForTest", 470, Trig_ResetCommandsForTest},
    {"Ob_ResetForTest", 460, Ob_ResetForTest},
    {"Bit_ResetForTest", 450, Bit_ResetForTest},
    {"Init_ResetForTest", 430, Init_ResetForTest},
    {"Spooler_ResetForTest", 420, Spooler_ResetForTest},
    {"Spool_ResetForTest", 410, Spool_ResetForTest},
    {"HCull_ResetForTest", 400, HCull_ResetForTest},
    {"M3dColij_ResetForTest", 390, M3dColij_ResetForTest},
    {"ZKSTUB_ResetForTest", 380, ZKSTUB_ResetForTest},
    {"M3d_RenderResetForTest", 360, M3d_RenderResetForTest},
    {"D3DMODEL_ResetForTest", 180, D3DMODEL_ResetForTest},
};
const bool kLegacyRegistered = [] {
    for (const LegacyReset& r : kLegacyResets)
        plat::RegisterReset(r.module, r.rank, r.reset);
    return true;
}();

} // namespace

void ResetAllForTest()
{
    (void)kLegacyRegistered;
    plat::RunResets();
}
