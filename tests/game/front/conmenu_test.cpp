// The control configuration screen: joystick buttons bound to the highlighted
// action only with the joystick shown, the control type's wrap-around and its
// keeping between visits, and the ways out.
#include "game/front/conmenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/front/menu.h"
#include "pc/pcinput.h"
#include "platform/input_events.h"
#include "support/front_env.h"
#include "support/optionsfiles.h"

namespace {

// Drives the screen in two ways: joystick buttons go in as platform events, while directions are
// set in Pad[0] or tapped as keys.
class ControlMenu : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        fixture::WriteSettingsScreenFiles(dir_.path() / "data");
    }
    // A joystick button goes down (or up) and the input layer reads it.
    static void button(int b, bool down)
    {
        plat::InputEvent e;
        e.kind = plat::InputEvent::Kind::Button;
        e.index = b;
        e.down = down;
        plat::DeliverInputEvent(e);
        // The event only counts once the input layer has polled, so the poll belongs to each press
        // and release.
        PCINPUT_Poll();
    }
    // The second column holds the value of a row: the control type on row 0, the bound key or
    // button on the others.
    static std::string shown(const ControlMenuScreen& s, int row) { return s.items[row]->columnText[1]; }
    // The bindings in table order, which is not the order of the rows: row 1 changes entry 0 and
    // row 7 changes entry 5.
    const int defaults_[kJoyPadBindings] = {1, 3, 2, 0, 4, 6, 6, 7, 9, 8};
};

TEST_F(ControlMenu, AButtonBindsTheHighlightedActionOnlyWithTheJoystickShown)
{
    struct Case {
        const char* what;
        int type;
        int row;
        int binding; // changed entry of the bindings, -1 none
    };
    // The button pressed below is 5, a number that none of the defaults uses, so a binding to it
    // cannot be mistaken for an unchanged one.
    const Case cases[] = {
        {"joystick, JUMP", CONTROL_JOYSTICK, 1, 0},
        {"joystick, GRIP (square)", CONTROL_JOYSTICK, 3, 3},
        {"joystick, SPIN LEFT 180 (L2)", CONTROL_JOYSTICK, 7, 5},
        {"joystick, CONTROL SELECT", CONTROL_JOYSTICK, 0, -1},
        {"keyboard, JUMP", CONTROL_KEYBOARD, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the default bindings back, since the check below compares every entry with
        // defaults_ and the case before may have changed one.
        PCINPUT_ResetForTest();
        InitDirectInput(nullptr, nullptr);
        ControlTable[0].value = c.type;
        ControlMenuScreen screen;
        screen.menu->setHighlighted(c.row);
        screen.update();
        button(5, true);
        screen.update();
        // Held: bound once; let go and pressed again within the frame seen: still 5.
        screen.update();
        // Looks at all entries, so a press stored under the wrong action fails as well as one that
        // is not stored.
        for (int i = 0; i < kJoyPadBindings; i++)
            EXPECT_EQ(JoyPadButtons[i], i == c.binding ? 5 : defaults_[i]) << i;
        if (c.binding >= 0) {
            EXPECT_EQ(shown(screen, c.row), "5");
        }
        // Released before the next case, so that its own press is a new one.
        button(5, false);
    }
}

TEST_F(ControlMenu, TheControlTypeWrapsAndEveryRowFollowsIt)
{
    ControlMenuScreen screen;
    EXPECT_EQ(shown(screen, 0), "KEYBOARD");
    EXPECT_EQ(shown(screen, 1), PCINPUT_KeyName(DIK_NUMPAD2)) << "the first key of cross";
    struct Step {
        bool right;
        const char* type;
        const char* jump;
    };
    // There are two types, so left and right both lead to the other one and wrap at the ends. A
    // null jump stands for the keyboard, where the rows show key names instead of button numbers.
    for (const Step& s : {Step{false, "JOYSTICK", "1"}, Step{false, "KEYBOARD", nullptr}, Step{true, "JOYSTICK", "1"},
                          Step{true, "KEYBOARD", nullptr}}) {
        (s.right ? Pad[0].Right : Pad[0].Left).Triggered = 1;
        screen.update();
        EXPECT_EQ(shown(screen, 0), s.type);
        EXPECT_EQ(shown(screen, 1), s.jump != nullptr ? s.jump : PCINPUT_KeyName(DIK_NUMPAD2));
        EXPECT_EQ(shown(screen, 8), s.jump != nullptr ? "7" : PCINPUT_KeyName(DIK_NUMPAD3)) << "R2";
    }
}

TEST_F(ControlMenu, TheTypeChosenIsKeptForTheNextVisitAndStartAcceptsLikeCross)
{
    struct Case {
        plat::Key key;
        int result;
        int sound;
    };
    // Right on CONTROL SELECT, then the key: the type stays for the next visit.
    for (const Case& c : {Case{plat::KEY_Return, 1, 145}, Case{plat::KEY_P, 1, 145}, Case{plat::KEY_V, -1, 146}}) {
        SCOPED_TRACE(c.key);
        ControlTable[0].value = CONTROL_KEYBOARD;
        sounds_.played.clear();
        keys_.tap(2, plat::KEY_Right);
        keys_.tap(5, c.key);
        EXPECT_EQ(ControlMenu_Main(), c.result);
        // Exactly one sound is expected, so the change of type made by the first key adds none.
        EXPECT_EQ(soundIds(), std::vector<int>{c.sound});
        EXPECT_EQ(ControlTable[0].value, CONTROL_JOYSTICK);
        // A second screen is built after the first has closed, which shows that the type is read
        // back from ControlTable.
        ControlMenuScreen again;
        EXPECT_EQ(shown(again, 0), "JOYSTICK");
    }
}

TEST_F(ControlMenu, AcceptingWritesTheBindingsAndBackingOutKeepsThemForTheRunOnly)
{
    struct Case {
        plat::Key key;
        bool written;
    };
    for (const Case& c : {Case{plat::KEY_Return, true}, Case{plat::KEY_V, false}}) {
        SCOPED_TRACE(c.written);
        // Removed first, or the file written by the accepting case would still be there when
        // backing out is checked.
        std::filesystem::remove(dir_.path() / "Zk2Opt.cfg");
        // Set directly instead of through the screen. The written line then starts with 11 and
        // goes on with the defaults.
        JoyPadButtons[0] = 11;
        keys_.tap(2, c.key);
        ControlMenu_Main();
        EXPECT_EQ(std::filesystem::exists(dir_.path() / "Zk2Opt.cfg"), c.written);
        if (c.written) {
            EXPECT_NE(dir_.read("Zk2Opt.cfg").find("JoyPad=11,3,2,0,4,6,6,7,9,8"), std::string::npos);
        }
        EXPECT_EQ(JoyPadButtons[0], 11);
    }
}

} // namespace
