#include "support/reset.h"

#include <algorithm>

#include "base/debug.h"
#include "base/fileio.h"
#include "base/globals.h"
#include "base/gte.h"
#include "base/mem.h"
#include "base/pad.h"
#include "base/pre.h"
#include "base/redbook.h"
#include "base/reloc.h"
#include "base/sfx.h"
#include "base/sysexit.h"
#include "base/utils.h"
#include "custom/customskater.h"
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
#include "objects/backgrnd.h"
#include "objects/baddy.h"
#include "objects/bit.h"
#include "objects/camera.h"
#include "objects/ob.h"
#include "objects/trig.h"
#include "skater/trickob.h"
#include "pc/d3dinit.h"
#include "pc/d3dmodel.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pchost.h"
#include "pc/pcinput.h"
#include "pc/soundlib.h"
#include "pc/winmain.h"
#include "pc/zkstub.h"
#include "platform/audio.h"
#include "platform/device3d.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/fade.h"
#include "render/otfx.h"
#include "render/pal.h"
#include "render/prim.h"
#include "skater/panel.h"
#include "skater/pelko.h"
#include "skater/physics.h"
#include "world/dynlogo.h"
#include "world/hcull.h"
#include "world/m3dcolij.h"
#include "world/m3d.h"
#include "world/m3ddefs.h"
#include "world/spool.h"
#include "world/spooler.h"
#include "world/texture.h"

void ResetAllForTest()
{
    // Game: the game block goes first, so the resets below only forget what lay in it.
    PadTrace_ResetForTest();
    GameTrace_ResetForTest();
    Main_ResetForTest();
    Game_ResetForTest();
    LoadScreen_ResetForTest();
    GameFMV_ResetForTest();
    Player_ResetForTest();
    Replay_ResetForTest();
    Crowd_ResetForTest();
    CustomSkater_ResetForTest();
    Career_ResetForTest();
    Camera_ResetForTest();
    Background_ResetForTest();
    Baddy_ResetForTest();
    Pelko_ResetForTest();
    Panel_ResetForTest();
    Physics_ResetForTest();
    Trig_ResetForTest();
    TrickOb_ResetForTest();
    Trig_ResetCommandsForTest();
    Ob_ResetForTest();
    Bit_ResetForTest();
    Globals_ResetForTest();
    Init_ResetForTest();

    // World and render.
    Spooler_ResetForTest();
    Spool_ResetForTest();
    HCull_ResetForTest();
    M3dColij_ResetForTest();
    ZKSTUB_ResetForTest();
    DynamicLogo_ResetForTest();
    Texture_ResetForTest();
    M3d_RenderResetForTest();
    M3d_ResetForTest();
    Fade_ResetForTest();
    OTFX_ResetForTest();
    Db_ResetForTest();
    Pal_ResetForTest();
    Prim_ResetForTest();

    // Base services.
    Reloc_ResetForTest();
    Redbook_ResetForTest();
    PRE_ResetForTest();
    FileIO_ResetForTest();
    SFX_ResetForTest();
    Pad_ResetForTest();
    Utils_ResetForTest();
    GTE_ResetForTest();
    Mem_ResetForTest();

    // PC services: the texture lists and the sound library release their
    // surfaces and buffers while the platform still holds them.
    WINMAIN_ResetForTest();
    SOUNDLIB_ResetForTest();
    D3DMODEL_ResetForTest();
    D3DPOLY_ResetForTest();
    D3DTEX_ResetForTest();
    D3DSCREEN_ResetForTest();
    D3DINIT_ResetForTest();
    D3DTIMER_ResetForTest();
    PCINPUT_ResetForTest();
    NETGAME_ResetForTest();
    PCHOST_ResetForTest();

    // The exit function and the log.
    Sys_ResetForTest();
    DEBUG_ResetForTest();

    // Platform.
    plat::Timer_ResetForTest();
    plat::Window_ResetForTest();
    plat::Audio_ResetForTest();
    plat::Display_ResetForTest();
    plat::Input_ResetForTest();
    plat::InputEvents_ResetForTest();
    plat::Platform_ResetForTest();
}
