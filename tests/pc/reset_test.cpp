// Every module of the PC layer registers its reset: whatever a test leaves,
// the registered resets put it back as at program start, letting go of the
// display objects, files and sound buffers it held.
#include "platform/reset.h"

#include <gtest/gtest.h>

#include <functional>

#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "pc/pchost.h"
#include "pc/pcinput.h"
#include "pc/softrend.h"
#include "pc/soundlib.h"
#include "pc/winmain.h"
#include "platform/display.h"
#include "platform/window.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// One row per module. The two functions share nothing but the module's own globals, and the name
// serves only to label failures.
struct Case {
    const char* module;
    std::function<void()> leave;   // leaves the module away from its start
    std::function<void()> atStart; // checks it is back at its start
};

// Members are destroyed in reverse order, so reset_ ends before dir_ does. Swapping them would
// turn that round.
class PcResets : public ::testing::Test {
protected:
    TempDir dir_;
    ResetScope reset_;
};

TEST_F(PcResets, PutEveryModuleBackAsAtProgramStart)
{
    // Each leave step picks values that differ from the start values its atStart step expects,
    // since a reset that did nothing would otherwise pass.
    const Case cases[] = {
        {"d3dinit",
         [] {
             // The display left up, as a test that never shuts it down leaves it.
             ScreenWidth = 320;
             ScreenHeight = 240;
             VideoSettings[0].value = 1;
             InitDirectDraw7(plat::CreateMainWindow("Corvel"));
             Direct3D_Init(true);
             // Proves there is something to release, as a count of zero after the reset would
             // otherwise mean nothing. A failed ASSERT inside a lambda leaves only the lambda, so
             // the loop below still runs the reset and the checks.
             ASSERT_GT(plat::LiveSurfaceCount(), 0);
         },
         [] {
             // The counts show that the objects were really released. The null pointers checked
             // below could also come from a reset that merely forgot them.
             EXPECT_EQ(plat::LiveSurfaceCount(), 0);
             EXPECT_EQ(plat::LiveDisplayObjectCount(), 0);
             EXPECT_EQ(lpDirectDraw7, nullptr);
             EXPECT_EQ(lpDirect3DDevice7, nullptr);
             EXPECT_EQ(ScreenWidth, 0);
             EXPECT_EQ(VideoSettings[0].value, 0);
             EXPECT_EQ(VideoSettings[1].choices, kVideoResolutionChoices);
         }},
        {"d3dtimer",
         [] {
             Vblanks = 99;
             GameVblanks = 98;
             SystemSpeed = 2.0;
             gD3DTimer.period = 16;
         },
         [] {
             EXPECT_EQ(Vblanks.load(), 0u);
             EXPECT_EQ(GameVblanks.load(), 0);
             // The speed starts at 1.0, so a reset that just zeroed the module's variables would
             // fail here.
             EXPECT_EQ(SystemSpeed, 1.0);
             EXPECT_EQ(gD3DTimer.period, 0u);
         }},
        {"d3dtex",
         [] {
             TexHighRes = 1;
             d3dtex_zoom = 3.0f;
         },
         [] {
             EXPECT_EQ(TexHighRes, 0);
             EXPECT_EQ(d3dtex_zoom, 1.0f);
             EXPECT_EQ(texFront, nullptr);
         }},
        {"d3dpoly", [] { d3dpoly_debug = 1; }, [] { EXPECT_EQ(d3dpoly_debug, 0); }},
        {"softrend", [] { SOFTREND_Startup(); },
         [] {
             // The table entries must be zero again, not merely left as filled, so a test that
             // draws after a reset has to call SOFTREND_Startup once more.
             EXPECT_EQ(modulateTable[31][255].red, 0);
             EXPECT_EQ(blendTable[1][31][31].green, 0);
             EXPECT_EQ(testTexture.width, 0);
             EXPECT_EQ(SOFTREND_RowSpans(0, 0), nullptr);
         }},
        {"netgame",
         [] {
             // Goes through the option parser instead of setting the fields, so whatever else
             // parsing changes is also in place when the reset runs.
             NETGAME_ParseOptions("-NH");
             NetLocalPlayer = 1;
         },
         [] {
             EXPECT_FALSE(gNetGame.enabled);
             EXPECT_FALSE(gNetGame.host);
             EXPECT_EQ(NetLocalPlayer, 0);
         }},
        {"pad",
         [] {
             Pad[1].Cross.IsDown = 1;
             XMaxL = 10;
             YCenterR = 0;
         },
         [] {
             EXPECT_EQ(Pad[1].Cross.IsDown, 0);
             // Stick limits and centres don't start at zero: the limit returns to 255 and the
             // centre to 128.
             EXPECT_EQ(XMaxL, 255);
             EXPECT_EQ(YCenterR, 128);
         }},
        {"pcinput",
         [] {
             JoyPadButtons[0] = 31;
             gKeyboard.mState[5] = 0x80;
         },
         [] {
             // The first button mapping starts at 1, so clearing the array to zero would not be
             // enough.
             EXPECT_EQ(JoyPadButtons[0], 1);
             EXPECT_FALSE(gKeyboard.KeyDown(5));
         }},
        {"soundlib",
         [] {
             SoundEffectMap[3] = 7;
             SoundSlots[2].state = SOUNDSLOT_PLAYING;
             SoundBankTable[1][0].slot = 4;
         },
         [] {
             // Map entries and bank slots start at -1, because 0 is an index in its own right.
             EXPECT_EQ(SoundEffectMap[3], -1);
             EXPECT_EQ(SoundSlots[2].state, SOUNDSLOT_FREE);
             EXPECT_EQ(SoundBankTable[1][0].slot, -1);
             // The id comes back from the constant built-in table, so the reset has to refill the
             // bank table and can't simply blank it.
             EXPECT_EQ(SoundBankTable[1][0].id, kBuiltInSoundBanks[1][0].id);
         }},
        {"winmain",
         [] {
             gCmdSwitch.numPlayers = 2;
             DumpTextures = 1;
         },
         [] {
             EXPECT_EQ(gCmdSwitch.numPlayers, 1);
             EXPECT_EQ(DumpTextures, 0);
             EXPECT_EQ(gMainWindow, nullptr);
         }},
        {"pchost",
         [] {
             ASSERT_EQ(PCinit(), 0);
             // The result 0 is the handle itself, the first one given out after PCinit. The check
             // below relies on that when it reads from handle 0.
             ASSERT_EQ(PCcreat("LEFT.DAT", 0), 0);
         },
         [] {
             // The file was closed and its handle is free; the working folder is forgotten.
             char byte;
             EXPECT_EQ(PCread(0, &byte, 1), -1);
             EXPECT_STREQ(CurrentPath, "");
         }},
    };
    // ResetAllForTest runs the resets of all registered modules, so each row also starts from a
    // clean state whatever the row before it left. The trace names the module, which the shared
    // loop would otherwise hide in a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        c.leave();
        ResetAllForTest();
        c.atStart();
        // A second reset straight after the first finds nothing left to let go. It must cope with
        // null pointers and closed files without releasing anything twice.
        ResetAllForTest();
    }
}

} // namespace
