// The main menu: the wheel's entries and turning, the choices with their
// closing passes, and the quit key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/pre.h"
#include "game/front/frontloop.h"
#include "game/front/mainmenu.h"
#include "support/front_env.h"
#include "support/prefile.h"
#include "world/spooler.h"

namespace {

class Wheel : public FrontScreenTest {
protected:
    // One press of left (or right) on pad 1, then updates until the wheel
    // stands still; every angle on the way.
    static std::vector<int> turn(WheelElementList& w, bool left)
    {
        (left ? Pad[0].Left : Pad[0].Right).Triggered = 1;
        std::vector<int> angles;
        do {
            w.update();
            angles.push_back(w.angle);
        } while (w.angle != w.targetAngle && angles.size() < 200);
        return angles;
    }
};

TEST_F(Wheel, LeftAndRightStepThroughTheCodedEntriesSkippingTheEmptyOnes)
{
    struct Case {
        bool left;
        std::vector<int> codes;
    };
    for (const Case& c : {Case{true, {43, 34, 39, 40}}, Case{false, {39, 34, 43, 40}}}) {
        SCOPED_TRACE(c.left ? "left" : "right");
        MainMenu_LastSelection = 2;
        WheelElementList w(255, 129, -110, 128);
        ASSERT_EQ(RotMap[w.entry][1], 40) << "the first visit starts on the single game";
        for (const int code : c.codes) {
            turn(w, c.left);
            EXPECT_EQ(RotMap[w.entry][1], code);
            EXPECT_EQ(w.angle, RotMap[w.entry][0]) << "settled on the entry's angle";
        }
    }
    EXPECT_EQ(std::vector<int>(sounds_.played.size(), 233), soundIds());
}

TEST_F(Wheel, EasesBy128ThenBy64AndSettlesExactlyWithoutOvershooting)
{
    MainMenu_LastSelection = 2;
    WheelElementList w(255, 129, -110, 128);
    // 2902 to 1775 (options): 5 steps of 128 while more than 600 away, then
    // 64s while more than 64 away, then onto the angle.
    const std::vector<int> angles = turn(w, true);
    const std::vector<int> expected = {2774, 2646, 2518, 2390, 2262, 2198, 2134, 2070, 2006, 1942, 1878, 1814, 1775};
    EXPECT_EQ(angles, expected);

    // Left then right on the next frame: the wheel heads back at once and
    // settles on the single game's angle from below.
    Pad[0].Left.Triggered = 1;
    w.update();
    const std::vector<int> back = turn(w, false);
    EXPECT_EQ(RotMap[w.entry][1], 43);
    for (size_t i = 1; i < back.size(); i++)
        EXPECT_LE(back[i], w.targetAngle);
    EXPECT_EQ(w.angle, 1775);

    // Across the top of the turn: the angles stay within one turn.
    for (int i = 0; i < 3; i++)
        for (const int a : turn(w, true)) {
            EXPECT_GE(a, 0);
            EXPECT_LT(a, 4096);
        }
    EXPECT_EQ(RotMap[w.entry][1], 40);
    EXPECT_EQ(w.angle, 2902);
}

using MainMenu = FrontManagersTest;

TEST_F(MainMenu, OptionsClosesOnTheThirdPassAfterTheChoiceAndTheWheelKeepsItsEntry)
{
    keys_.tap(2, plat::KEY_Left);
    keys_.tap(12, plat::KEY_Return);
    const uint32_t start = plat::FlipCount();
    EXPECT_EQ(MainMenu_Main(), 43);
    // Accepted on the pass at flip 12 (drawn), shown once more, closed on the third.
    EXPECT_EQ(plat::FlipCount() - start, 14u);
    EXPECT_EQ(soundIds(), (std::vector<int>{233, 145}));
    EXPECT_EQ(MainMenu_LastSelection, 4);

    // The next visit starts on options.
    keys_.tap(2, plat::KEY_Return);
    EXPECT_EQ(MainMenu_Main(), 43);
}

TEST_F(MainMenu, TheSingleGameWaitsForPlayerPreToBeAdopted)
{
    dir_.write("data/player.pre", fixture::PreArchive({{"face.bmp", std::string(4096, 'x')}}));
    keys_.tap(2, plat::KEY_Return);
    EXPECT_EQ(MainMenu_Main(), 40);
    EXPECT_TRUE(gPREManager->IsLoaded("player.pre"));
}

TEST_F(MainMenu, QEndsTheMenuWith255AlsoWhileItCloses)
{
    // Options and the park editor preload nothing: three closing passes.
    for (const uint32_t q : {3u, 6u}) {
        SCOPED_TRACE(q);
        keys_.tap(1, plat::KEY_Left);
        keys_.tap(5, plat::KEY_Return);
        keys_.at(q, plat::KEY_Q, true);
        keys_.at(q + 3, plat::KEY_Q, false);
        EXPECT_EQ(MainMenu_Main(), 255);
        // Let go before the next run.
        for (int i = 0; i < 4; i++) {
            FrontLoop_Tick();
            Pad_Update();
            showFrame();
        }
    }
}

} // namespace
