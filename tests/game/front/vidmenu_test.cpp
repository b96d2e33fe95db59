// The display configuration screen: the rows' wrap-around, the resolution
// list that follows the driver, the reset on every visit, and the choice
// applied only on accept.
#include "game/front/vidmenu.h"

#include <gtest/gtest.h>

#include <string>

#include "game/front/menu.h"
#include "pc/d3dinit.h"
#include "pc/d3dtex.h"
#include "support/front_env.h"
#include "support/optionsfiles.h"

namespace {

// Puts the settings screen's files into the data folder. The tests then either work a
// VidMenuScreen directly through press, or lay down key taps and run the whole of VidMenu_Main.
class VidMenu : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        fixture::WriteSettingsScreenFiles(dir_.path() / "data");
    }
    static std::string shown(const VidMenuScreen& s, int row) { return s.items[row]->columnText[1]; }
    // Left and right act on the highlighted row, so the row is set before the button is triggered.
    static void press(VidMenuScreen& s, int row, bool right)
    {
        s.menu->setHighlighted(row);
        (right ? Pad[0].Right : Pad[0].Left).Triggered = 1;
        s.update();
    }
};

TEST_F(VidMenu, TheResolutionFollowsTheDriverAndGammaWraps)
{
    WINMAIN_LoadVideoConfig();
    VidMenuScreen s;
    // The steps share one screen, so each starts from what the one before left. After the return
    // to Hardware the size is 640x480, the first of its list, and left from there wraps to
    // 800x600.
    struct Step {
        const char* what;
        int row;
        bool right;
        int shownRow;
        const char* text;
    };
    const Step steps[] = {
        {"opens on 640x480", 1, true, 1, "512x384"},
        {"Software", 0, true, 1, "320x240"},
        {"the software list has three sizes", 1, true, 1, "640x480"},
        {"back to Hardware", 0, true, 1, "640x480"},
        {"Hardware's list wraps", 1, false, 1, "800x600"},
        {"left from Hardware", 0, false, 0, "Software"},
        {"gamma left at 0 wraps to 9", 2, false, 2, "9"},
        {"gamma right at 9 wraps to 0", 2, true, 2, "0"},
        {"translucency", 6, true, 6, "OFF"},
    };
    EXPECT_EQ(shown(s, 0), "Hardware");
    EXPECT_EQ(shown(s, 1), "640x480");
    EXPECT_EQ(shown(s, 2), "0");
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        press(s, st.row, st.right);
        EXPECT_EQ(shown(s, st.shownRow), st.text);
    }
}

TEST_F(VidMenu, TriangleAppliesNothingAndEveryVisitStartsFromTheResetValues)
{
    ScreenWidth = 640;
    ScreenHeight = 480;
    TexHighRes = 0;
    // Right on the driver, then triangle: nothing applied.
    keys_.tap(2, plat::KEY_Right);
    // Laid down before the call, because VidMenu_Main runs its own loop and returns only on accept
    // or back.
    keys_.tap(5, plat::KEY_V);
    EXPECT_EQ(VidMenu_Main(), -1);
    EXPECT_EQ(SoftwareRenderer, 0);
    EXPECT_EQ(TexHighRes, 0);
    EXPECT_EQ(log().find("VIDMENU: Set and store configuration"), std::string::npos);
    // Opening again shows the reset values.
    VideoSettings[2].value = 4;
    // Loading the configuration drops the 4 just put into the gamma setting, so the row must read
    // 0 again.
    WINMAIN_LoadVideoConfig();
    VidMenuScreen s;
    EXPECT_EQ(shown(s, 0), "Hardware");
    EXPECT_EQ(shown(s, 1), "640x480");
    EXPECT_EQ(shown(s, 2), "0");
    EXPECT_EQ(shown(s, 3), "HIGH");
}

TEST_F(VidMenu, AcceptingAppliesTheTable)
{
    ScreenWidth = 640;
    ScreenHeight = 480;
    TexHighRes = 0;
    // Accepts without touching a row, so what gets applied is the table of reset values.
    keys_.tap(2, plat::KEY_Return);
    EXPECT_EQ(VidMenu_Main(), 1);
    EXPECT_NE(log().find("VIDMENU: Set and store configuration\n"), std::string::npos);
    EXPECT_EQ(TexHighRes, 1) << "gamma 0 turns the replacement textures on";
    EXPECT_EQ(SoftwareRenderer, 0);
}

} // namespace
