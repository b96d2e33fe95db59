#include "support/reset.h"

#include <algorithm>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/globals.h"
#include "runtime/gte.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/pre.h"
#include "base/redbook.h"
#include "base/reloc.h"
#include "base/sfx.h"
#include "runtime/sysexit.h"
#include "base/utils.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pchost.h"
#include "pc/pcinput.h"
#include "pc/soundlib.h"
#include "pc/winmain.h"
#include "platform/audio.h"
#include "platform/device3d.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/reset.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/fade.h"
#include "render/otfx.h"
#include "render/pal.h"
#include "runtime/prim.h"
#include "render/m3ddefs.h"
#include "render/texture.h"
#include "base/services.h"
#include "pc/services.h"
#include "render/services.h"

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
    {"Globals_ResetForTest", 440, Globals_ResetForTest},
    {"Texture_ResetForTest", 370, Texture_ResetForTest},
    {"M3d_ResetForTest", 350, M3d_ResetForTest},
    {"Fade_ResetForTest", 340, Fade_ResetForTest},
    {"OTFX_ResetForTest", 330, OTFX_ResetForTest},
    {"Db_ResetForTest", 320, Db_ResetForTest},
    {"Pal_ResetForTest", 310, Pal_ResetForTest},
    {"Prim_ResetForTest", 300, Prim_ResetForTest},
    {"Reloc_ResetForTest", 290, Reloc_ResetForTest},
    {"PRE_ResetForTest", 270, PRE_ResetForTest},
    {"FileIO_ResetForTest", 260, FileIO_ResetForTest},
    {"SFX_ResetForTest", 250, SFX_ResetForTest},
    {"Pad_ResetForTest", 240, Pad_ResetForTest},
    {"Utils_ResetForTest", 230, Utils_ResetForTest},
    {"GTE_ResetForTest", 220, GTE_ResetForTest},
    {"Mem_ResetForTest", 210, Mem_ResetForTest},
    {"WINMAIN_ResetForTest", 200, WINMAIN_ResetForTest},
    {"SOUNDLIB_ResetForTest", 190, SOUNDLIB_ResetForTest},
    {"D3DPOLY_ResetForTest", 170, D3DPOLY_ResetForTest},
    {"D3DTEX_ResetForTest", 160, D3DTEX_ResetForTest},
    {"D3DSCREEN_ResetForTest", 150, D3DSCREEN_ResetForTest},
    {"D3DINIT_ResetForTest", 140, D3DINIT_ResetForTest},
    {"D3DTIMER_ResetForTest", 130, D3DTIMER_ResetForTest},
    {"PCINPUT_ResetForTest", 120, PCINPUT_ResetForTest},
    {"NETGAME_ResetForTest", 110, NETGAME_ResetForTest},
    {"PCHOST_ResetForTest", 100, PCHOST_ResetForTest},
    {"Sys_ResetForTest", 90, Sys_ResetForTest},
    {"DEBUG_ResetForTest", 80, DEBUG_ResetForTest},
    {"plat::Timer_ResetForTest", 70, plat::Timer_ResetForTest},
    {"plat::Window_ResetForTest", 60, plat::Window_ResetForTest},
    {"plat::Audio_ResetForTest", 50, plat::Audio_ResetForTest},
    {"plat::Display_ResetForTest", 40, plat::Display_ResetForTest},
    {"plat::Input_ResetForTest", 30, plat::Input_ResetForTest},
    {"plat::InputEvents_ResetForTest", 20, plat::InputEvents_ResetForTest},
    {"plat::Platform_ResetForTest", 10, plat::Platform_ResetForTest},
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
