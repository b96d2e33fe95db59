// The light tweak window: the values it takes from the light record, pad 2's
// left and right stepping the highlighted value within 0..8192, and every
// value written back into the record each frame (the angle as a direction).
#include "game/front/lighttweak.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/pad.h"
#include "render/m3ddefs.h"
#include "runtime/matrix.h"
#include "support/menuwidgets_env.h"

namespace {

class LightTweak : public MenuWidgetTest {
protected:
    // Each test gets its own copy, because the window writes into the record it is given and the
    // shared default must stay as it is.
    SLight light_ = M3d_DefaultLight;
};

// Where each value id lands in the record.
int RecordValue(const SLight& l, int id)
{
    // Only ids 0 to 11 have a place here. The two angles do not, and id 12 would already index
    // past the end of kColumn.
    switch (id) {
    case 0: return l.BackR;
    case 1: return l.BackG;
    case 2: return l.BackB;
    default: break;
    }
    static const int kColumn[3] = {1, 2, 0}; // top, mid, bottom light
    // Three ids per light, in the order red, green, blue: the remainder picks the colour's row and
    // the quotient the light's column. Id 7, "mid g", gives k = 4, so row 1 and column kColumn[1]
    // = 2.
    const int k = id - 3;
    return l.ColourMatrix[k % 3][kColumn[k / 3]];
}

TEST_F(LightTweak, TakesTheRecordsValuesAndListsThemInOrder)
{
    // The values are read during construction, so they can be checked before anything is drawn.
    LightTweakWindow window(&light_, mainFont_, 10, 20);
    const char* const labels[kLightTweakValues] = {"amb r", "amb g", "amb b", "top r", "top g", "top b", "mid r",
                                                   "mid g", "mid b", "bot r", "bot g", "bot b", "angle", "angle2"};
    ASSERT_EQ(window.menu->itemCount, kLightTweakValues);
    for (int id = 0; id < kLightTweakValues; id++) {
        EXPECT_EQ(window.items[id]->id, id);
        EXPECT_EQ(std::string(window.items[id]->text), labels[id]);
    }
    // Top light's colour is column 1, mid column 2, bottom column 0.
    const int expected[12] = {512, 512, 512, 2304, 3328, 4096, 2048, 2048, 2048, 4096, 2048, 512};
    for (int id = 0; id < 12; id++)
        EXPECT_EQ(LightTweak_Values()[id], expected[id]) << id;
    EXPECT_EQ(LightTweak_Values()[LIGHTTWEAK_ANGLE], 0);
    EXPECT_EQ(LightTweak_Values()[LIGHTTWEAK_ANGLE2], 0);
    // The highlighted item is drawn a quarter larger than the others: 5120 / 4096 = 1.25.
    EXPECT_EQ(window.properties->highlightedScale, 5120);
    EXPECT_EQ(window.properties->normalScale, 4096);
}

// A step is 64 and the result is clamped, not refused: 8160 + 64 = 8224 becomes 8192, and 32 - 64
// = -32 becomes 0.
TEST_F(LightTweak, PadTwoStepsTheHighlightedValueWithinItsRange)
{
    struct Case {
        const char* name;
        int id;
        int start;
        bool left, right; // held on pad 2
        int after;
    };
    const Case cases[] = {
        {"right", LIGHTTWEAK_AMB_R, 512, false, true, 576},
        {"left", LIGHTTWEAK_AMB_R + 2, 512, true, false, 448},
        {"both: left wins", LIGHTTWEAK_TOP_R, 1000, true, true, 936},
        {"top of the range", LIGHTTWEAK_MID_R + 1, 8160, false, true, 8192},
        {"stays at the top", LIGHTTWEAK_BOT_R, 8192, false, true, 8192},
        {"bottom of the range", LIGHTTWEAK_BOT_R + 2, 32, true, false, 0},
        {"nothing held", LIGHTTWEAK_AMB_R + 1, 700, false, false, 700},
    };
    LightTweakWindow window(&light_, mainFont_, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.menu->setHighlighted(c.id);
        LightTweak_Values()[c.id] = c.start;
        // The held state is set here, not the trigger, so a value steps on every frame drawn with
        // the button down.
        Pad[1].Left.IsDown = c.left;
        Pad[1].Right.IsDown = c.right;
        // Drawing does all the work: it reads the pad, steps the value, writes the record and
        // refreshes the item's text.
        window.draw(0, 0);
        EXPECT_EQ(LightTweak_Values()[c.id], c.after);
        // The record follows in the same frame, and the item shows the value.
        EXPECT_EQ(RecordValue(light_, c.id), c.after);
        EXPECT_EQ(std::string(window.items[c.id]->columnText[1]), std::to_string(c.after));
    }
    // Pad 1 edits nothing.
    Pad[1].Left.IsDown = Pad[1].Right.IsDown = 0;
    Pad[0].Right.IsDown = 1;
    window.menu->setHighlighted(LIGHTTWEAK_AMB_R);
    window.draw(0, 0);
    // Still the 576 that the first case left, as no later case touches this value.
    EXPECT_EQ(LightTweak_Values()[LIGHTTWEAK_AMB_R], 576);
}

TEST_F(LightTweak, PadTwoMovesTheHighlightAndItsSideTriggersAreTaken)
{
    LightTweakWindow window(&light_, mainFont_, 0, 0);
    EXPECT_EQ(window.menu->getHighlighted(), 0);
    Pad[1].Down.Triggered = 1;
    window.draw(0, 0);
    EXPECT_EQ(window.menu->getHighlighted(), 1);
    // Values step on the held state, but the triggers are used up as well, so nothing that reads
    // the pad after the window sees them.
    Pad[1].Left.Triggered = Pad[1].Right.Triggered = 1;
    window.draw(0, 0);
    EXPECT_EQ(Pad[1].Left.Triggered, 0);
    EXPECT_EQ(Pad[1].Right.Triggered, 0);
}

TEST_F(LightTweak, TheAngleTurnsTheDirectionAndSelectLogsBothAngles)
{
    LightTweakWindow window(&light_, mainFont_, 0, 0);
    // Angles are in units of 4096 to a turn. The first light's row becomes (sin, 0, cos), so 1024,
    // a quarter turn, points it along x.
    for (int angle : {0, 1024, 512, 3000}) {
        SCOPED_TRACE(angle);
        LightTweak_Values()[LIGHTTWEAK_ANGLE] = angle;
        // Set to something other than the angle, so a direction wrongly taken from it would show
        // up in the rows below.
        LightTweak_Values()[LIGHTTWEAK_ANGLE2] = 2048;
        window.draw(0, 0);
        EXPECT_EQ(light_.LightMatrix[0][0], rsin(angle));
        EXPECT_EQ(light_.LightMatrix[0][1], 0);
        EXPECT_EQ(light_.LightMatrix[0][2], rcos(angle));
        // "angle2" is shown only; the other lights keep their directions.
        EXPECT_EQ(light_.LightMatrix[1][1], -4096);
        EXPECT_EQ(light_.LightMatrix[2][2], 4096);
    }

    StartTestLog();
    LightTweak_Values()[LIGHTTWEAK_ANGLE] = 1024;
    Pad[1].Select.Triggered = 1;
    window.draw(0, 0);
    EXPECT_EQ(Pad[1].Select.Triggered, 0);
    // One line per angle, each a direction as x, 0 and z. The second uses the 2048 that the loop
    // above left in "angle2".
    const std::string expected = std::to_string(rsin(1024)) + " 0 " + std::to_string(rcos(1024)) + "\n" +
                                 std::to_string(rsin(2048)) + " 0 " + std::to_string(rcos(2048)) + "\n";
    EXPECT_NE(TestLog().find(expected), std::string::npos) << TestLog();
}

} // namespace
