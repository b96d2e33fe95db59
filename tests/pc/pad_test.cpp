/*
 * Feeds scripted key events to the platform layer, runs the pad update and checks the counters it
 * leaves in the global Pad array. A key event changes nothing in Pad by itself; the next
 * Pad_Update turns the held keys into presses, hold counts and release counts. Level play wraps
 * that update in Pad_Remap and Pad_Restore, so the button layout can differ from the keyboard's.
 * Other tests write Pad directly to check the clears, the motor calls and the trigger test on
 * known values. Pad, the escape mode and the local player number are shared state, which the
 * fixture sets up again for each test.
 */
#include "pc/pad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "pc/netgame.h"
#include "pc/pcinput.h"
#include "platform/input_events.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// The key counts as held until the opposite event is delivered, so a test can run several frames
// on one press.
void KeyEvent(plat::Key k, bool down)
{
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = k;
    e.down = down;
    plat::DeliverInputEvent(e);
}

class Pads : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDirectInput(nullptr, nullptr);
        // Front-end mode sends the keys to both pads. Tests of a single player's pad switch to
        // mode 0 themselves.
        PCINPUT_SetEscapeMode(1);
        Pad_InitAtStart();
    }

    // A level frame's pad read.
    static void LevelFrame()
    {
        // The order matters: Pad_Remap brings back the physical layout, Pad_Update counts on it,
        // and Pad_Restore puts the counters into the slots the game reads. An update outside the
        // pair would add physical presses to remapped slots.
        Pad_Remap();
        Pad_Update();
        Pad_Restore();
    }

    TempDir dir_;
    // Declared after dir_, so it is destroyed first, while the TempDir still exists.
    ResetScope reset_;
};

// The five counters in the order the expected values are written, so {1, 1, 2, 0, 1} reads as
// down, triggered, held for 2 updates, released for 0, and 1 update since the press.
struct ButtonView {
    int isDown, triggered, held, released, sinceTrigger;
};

ButtonView View(const SButton& b)
{
    return {b.IsDown, b.Triggered, b.HeldFrames, b.ReleasedFrames, b.FramesSinceTrigger};
}

void ExpectButton(const SButton& b, const ButtonView& want)
{
    const ButtonView got = View(b);
    EXPECT_EQ(got.isDown, want.isDown);
    EXPECT_EQ(got.triggered, want.triggered);
    EXPECT_EQ(got.held, want.held);
    EXPECT_EQ(got.released, want.released);
    EXPECT_EQ(got.sinceTrigger, want.sinceTrigger);
}

TEST_F(Pads, PressEdgesAndHoldCountsOverAScriptOfFrames)
{
    struct Frame {
        bool down;        // space (cross) held during this update
        bool clearAfter;  // menus clear the triggers after acting on a press
        ButtonView cross; // Pad[0].Cross after the update (and the clear)
    };
    // A press sets the trigger, starts the hold count at 1 and puts the other two counts at 0. A
    // release zeroes the hold count and starts the release count at 1, while the count since the
    // trigger runs on. The trigger itself goes away only through a clear, which is why the
    // released rows before the clear still show it.
    const Frame frames[] = {
        {true, false, {1, 1, 1, 0, 0}},                                  // press edge
        {true, false, {1, 1, 2, 0, 1}},                                  // held: the trigger stays latched
        {false, false, {0, 1, 0, 1, 2}},                                 // released: the latch keeps its value
        {false, false, {0, 1, 0, 2, 3}}, {true, false, {1, 1, 1, 0, 0}}, // pressed again, never cleared: counts restart
        {true, true, {1, 0, 2, 0, 1}},                                   // cleared by the consumer
        {true, false, {1, 0, 3, 0, 2}},                                  // still held: no new edge
        {false, false, {0, 0, 0, 1, 3}}, {true, false, {1, 1, 1, 0, 0}},
    };
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(++n);
        // Sent in each frame, even when the state is unchanged. A repeated down event must not
        // make a new press edge.
        KeyEvent(plat::KEY_Space, f.down);
        Pad_Update();
        // Clearing after the update removes the trigger but leaves the hold count, so the next
        // update, with the key still down, gives {1, 0, 3, 0, 2} and no second press.
        if (f.clearAfter)
            Pad_ClearTriggers(&Pad[0]);
        ExpectButton(Pad[0].Cross, f.cross);
        // Front-end mode: the second pad follows the same input.
        EXPECT_EQ(Pad[1].Cross.IsDown, f.down ? 1 : 0);
        // An untouched button only counts its release.
        ExpectButton(Pad[0].Start, {0, 0, 0, n, n});
    }
}

TEST_F(Pads, PlayModeDrivesOnlyTheLocalPlayersPad)
{
    PCINPUT_SetEscapeMode(0);
    NetLocalPlayer = 1;
    KeyEvent(plat::KEY_KP8, true);
    Pad_Update();
    EXPECT_EQ(Pad[1].Triangle.IsDown, 1);
    EXPECT_EQ(Pad[0].Triangle.IsDown, 0);
    EXPECT_EQ(Pad[0].Triangle.Triggered, 0);
}

TEST_F(Pads, RemappedFaceButtonsKeepTheirSlotsHistory)
{
    // Triangle slot driven by the physical cross, cross slot by the physical triangle.
    for (SControl& p : Pad) {
        // pFunction[n] names the physical button that feeds slot n; slot 0 is triangle and slot 3
        // is cross.
        p.pFunction[0] = &p.Cross;
        p.pFunction[3] = &p.Triangle;
    }
    KeyEvent(plat::KEY_Space, true); // physical cross
    LevelFrame();
    ExpectButton(Pad[0].Triangle, {1, 1, 1, 0, 0});
    ExpectButton(Pad[0].Cross, {0, 0, 0, 1, 1});
    LevelFrame();
    ExpectButton(Pad[0].Triangle, {1, 1, 2, 0, 1});
    ExpectButton(Pad[0].Cross, {0, 0, 0, 2, 2});

    // One button goes up and the other down in the same frame. The triangle slot must go on from
    // its own counts, 0 and 1 since the trigger and now 2, while the cross slot starts a new
    // press.
    KeyEvent(plat::KEY_Space, false);
    KeyEvent(plat::KEY_KP8, true); // physical triangle
    LevelFrame();
    ExpectButton(Pad[0].Triangle, {0, 1, 0, 1, 2});
    ExpectButton(Pad[0].Cross, {1, 1, 1, 0, 0});

    // Between a Pad_Remap and Pad_Restore pair the physical layout shows.
    Pad_Remap();
    EXPECT_EQ(Pad[0].Triangle.IsDown, 1);
    EXPECT_EQ(Pad[0].Cross.IsDown, 0);
    Pad_Restore();
    EXPECT_EQ(Pad[0].Triangle.IsDown, 0);
    EXPECT_EQ(Pad[0].Cross.IsDown, 1);
}

TEST_F(Pads, ThreeWayRemapFollowsEachSlotsPointer)
{
    // Slot 0 (triangle) <- square, slot 1 (square) <- circle, slot 2 (circle) <- triangle.
    for (SControl& p : Pad) {
        // A swap of two buttons is its own inverse, so it can't show a remap done in the wrong
        // direction. This cycle of three can: physical square must land on triangle, and the
        // reverse mapping would put it on circle.
        p.pFunction[0] = &p.Square;
        p.pFunction[1] = &p.Circle;
        p.pFunction[2] = &p.Triangle;
    }
    struct Case {
        plat::Key key; // the physical button pressed
        int triangle, square, circle, cross;
    };
    const Case cases[] = {
        {plat::KEY_KP4, 1, 0, 0, 0}, // physical square
        {plat::KEY_KP6, 0, 1, 0, 0}, // physical circle
        {plat::KEY_KP8, 0, 0, 1, 0}, // physical triangle
        {plat::KEY_KP2, 0, 0, 0, 1}, // physical cross, not remapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::KeyName(c.key));
        KeyEvent(c.key, true);
        LevelFrame();
        EXPECT_EQ(Pad[0].Triangle.IsDown, c.triangle);
        EXPECT_EQ(Pad[0].Square.IsDown, c.square);
        EXPECT_EQ(Pad[0].Circle.IsDown, c.circle);
        EXPECT_EQ(Pad[0].Cross.IsDown, c.cross);
        // Letting go and running one more frame starts the next case with the button up.
        KeyEvent(c.key, false);
        LevelFrame();
    }
}

TEST_F(Pads, RemapAndRestoreWithOwnButtonsChangeNothing)
{
    // Gives the pads some history first: triangle released with its trigger still latched, and
    // square (the C key) held. On pads full of zeros, a remap that lost counters could pass
    // unnoticed.
    KeyEvent(plat::KEY_KP8, true);
    KeyEvent(plat::KEY_C, true);
    Pad_Update();
    KeyEvent(plat::KEY_KP8, false);
    Pad_Update();
    SControl before[NUMPADS];
    // memcpy takes the padding bytes along with the fields, so the memcmp calls below compare like
    // with like.
    std::memcpy(before, Pad, sizeof(Pad));
    Pad_Remap();
    EXPECT_EQ(std::memcmp(before, Pad, sizeof(Pad)), 0);
    Pad_Restore();
    EXPECT_EQ(std::memcmp(before, Pad, sizeof(Pad)), 0);
}

TEST_F(Pads, AnalogueAxis)
{
    struct Case {
        int raw, min, max, centre, want;
    };
    // Worked by hand: below the dead zone -((centre-32-raw)*127)/(centre-32-min),
    // above it ((raw-centre-32)*127)/(max-centre-32), truncated toward zero.
    const Case cases[] = {
        {0, 0, 255, 128, -127},   {95, 0, 255, 128, -1},    {96, 0, 255, 128, 0},    {128, 0, 255, 128, 0},
        {160, 0, 255, 128, 0},    {161, 0, 255, 128, 1},    {255, 0, 255, 128, 127}, {64, 0, 255, 128, -42},
        {200, 0, 255, 128, 53},   {-1, 0, 255, 128, -127},  {256, 0, 255, 128, 127}, {1000, 0, 255, 128, 127},
        {9, 10, 200, 100, -127},  {10, 10, 200, 100, -127}, {39, 10, 200, 100, -63}, {133, 10, 200, 100, 1},
        {201, 10, 200, 100, 127},
    };
    // For 64 in 0..255 around 128 the sum is -((96-64)*127)/96 = -4064/96, cut to -42. The dead
    // zone includes its edges, 96 and 160, and one step outside gives -1 or 1. Raw values beyond
    // the range count as its ends, so 1000 gives 127 as 255 does.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " in " << c.min << ".." << c.max << " @" << c.centre);
        EXPECT_EQ(Pad_AnalogueAxis(c.raw, c.min, c.max, c.centre), c.want);
    }
}

TEST_F(Pads, DigitalPadsHaveRestingSticksAndNoVibration)
{
    // Sticks and motors get values other than 0 so that the zeros checked after Pad_Update show it
    // resets them.
    Pad[0].LeftX = -100; // a stale value must not press Left
    Pad[0].LeftY = 100;
    Pad[0].MotorSpeed[0] = 200;
    Pad[0].MotorTimer[0] = 3;
    Pad[1].MotorTimer[1] = 1;
    Pad_ActuatorOn(0, 60, 1, 255);
    Pad_Update();
    for (const SControl& p : Pad) {
        EXPECT_EQ(p.TerminalType, CTRL_STANDARD);
        EXPECT_EQ(p.LeftX, 0);
        EXPECT_EQ(p.LeftY, 0);
        EXPECT_EQ(p.RightX, 0);
        EXPECT_EQ(p.RightY, 0);
        for (int m = 0; m < MOTORSPERPAD; ++m) {
            EXPECT_EQ(p.MotorSpeed[m], 0);
            EXPECT_EQ(p.MotorTimer[m], 0);
        }
    }
    EXPECT_EQ(Pad[0].Left.IsDown, 0);
    EXPECT_EQ(Pad[0].Down.IsDown, 0);
}

TEST_F(Pads, PortCallsFindNoPadSoNothingIsStoredOnEitherPort)
{
    SControl before[NUMPADS];
    std::memcpy(before, Pad, sizeof(Pad));
    // These pad and motor numbers are in range, so the calls must do nothing because no pad
    // answers, and must not complain about the index.
    Pad_LockAnalog();
    Pad_ActuatorOn(0, 30, 0, 128);
    Pad_ActuatorOn(1, 30, 1, 128);
    EXPECT_EQ(std::memcmp(before, Pad, sizeof(Pad)), 0);
    EXPECT_EQ(ReadTestLog().find("Bad index"), std::string::npos);
}

TEST_F(Pads, BadPadOrMotorNumbersAreReportedAndTouchNothing)
{
    SControl before[NUMPADS];
    std::memcpy(before, Pad, sizeof(Pad));
    // 2 is the first number past the two pads, and motor 2 the first past a pad's motors. The
    // larger numbers lie far outside, where an unchecked index would write beyond Pad.
    Pad_ActuatorOn(2, 10, 0, 255);
    Pad_ActuatorOn(0, 10, 2, 255);
    Pad_ActuatorOff(7, 0);
    Pad_ActuatorOff(0, 200);
    Pad_ActuatorOff(255, 255);
    EXPECT_EQ(std::memcmp(before, Pad, sizeof(Pad)), 0);
    const std::string log = ReadTestLog();
    EXPECT_NE(log.find("Bad index"), std::string::npos);
    EXPECT_NE(log.find("Bad motor"), std::string::npos);
}

TEST_F(Pads, AnythingPressedLooksAtTwelveButtonsTriggers)
{
    // A pointer to member lets one table name a button for both pads.
    struct Case {
        SButton SControl::*button;
        const char* name;
        bool counts;
    };
    const Case cases[] = {
        {&SControl::Triangle, "triangle", true},
        {&SControl::Square, "square", true},
        {&SControl::Circle, "circle", true},
        {&SControl::Cross, "cross", false},
        {&SControl::L1, "L1", true},
        {&SControl::L2, "L2", true},
        {&SControl::R1, "R1", true},
        {&SControl::R2, "R2", true},
        {&SControl::Left, "left", true},
        {&SControl::Right, "right", true},
        {&SControl::Up, "up", true},
        {&SControl::Down, "down", true},
        {&SControl::L3, "L3", false},
        {&SControl::R3, "R3", false},
        {&SControl::Start, "start", true},
        {&SControl::Select, "select", false},
    };
    EXPECT_FALSE(Pad_AnythingPressed());
    for (int pad = 0; pad < NUMPADS; ++pad) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pad " << pad << " " << c.name);
            // Leaves the trigger set below as the only one on either pad, so the answer depends on
            // that button alone.
            Pad_ClearAll();
            (Pad[pad].*c.button).Triggered = 1;
            (Pad[pad].*c.button).IsDown = 1; // down alone is not enough; the trigger is
            EXPECT_EQ(Pad_AnythingPressed(), c.counts);
            (Pad[pad].*c.button).Triggered = 0;
            // The button is still down here, so the answer comes from the trigger alone.
            EXPECT_FALSE(Pad_AnythingPressed());
        }
    }
    // Cross newly pressed through the keyboard.
    Pad_ClearAll();
    KeyEvent(plat::KEY_Space, true);
    Pad_Update();
    EXPECT_EQ(Pad[0].Cross.Triggered, 1);
    EXPECT_FALSE(Pad_AnythingPressed());
}

TEST_F(Pads, ClearsCoverAllTwentyButtonsAndTheSticks)
{
    for (SControl& p : Pad) {
        SButton* all[] = {&p.Triangle, &p.Square, &p.Circle,   &p.Cross,    &p.L1,       &p.L2,      &p.R1,
                          &p.R2,       &p.Left,   &p.Right,    &p.Up,       &p.Down,     &p.L3,      &p.R3,
                          &p.Start,    &p.Select, &p.Spare[0], &p.Spare[1], &p.Spare[2], &p.Spare[3]};
        // Sixteen named buttons and four spares make the twenty. The three counts differ from one
        // another, so a clear that hit the wrong field would show.
        for (SButton* b : all)
            *b = SButton{1, 1, 5, 6, 7};
        p.LeftX = p.LeftY = p.RightX = p.RightY = 9;
    }
    // Drops the triggers of one pad and must leave its counts, its sticks and the whole other pad
    // as they were.
    Pad_ClearTriggers(&Pad[0]);
    const SButton* p0[] = {&Pad[0].Triangle, &Pad[0].Select, &Pad[0].Spare[0], &Pad[0].Spare[3]};
    for (const SButton* b : p0)
        ExpectButton(*b, {1, 0, 5, 6, 7});
    EXPECT_EQ(Pad[0].LeftX, 9);
    ExpectButton(Pad[1].Spare[3], {1, 1, 5, 6, 7});

    Pad_ClearAllOne(1);
    ExpectButton(Pad[1].Triangle, {0, 0, 0, 0, 0});
    ExpectButton(Pad[1].Spare[3], {0, 0, 0, 0, 0});
    EXPECT_EQ(Pad[1].RightY, 0);
    EXPECT_EQ(Pad[0].Cross.HeldFrames, 5);            // the other pad untouched
    EXPECT_EQ(Pad[1].pFunction[0], &Pad[1].Triangle); // configuration survives a clear

    Pad_ClearAll();
    ExpectButton(Pad[0].Spare[0], {0, 0, 0, 0, 0});
    EXPECT_EQ(Pad[0].LeftX, 0);
}

TEST_F(Pads, SecondInitIsReportedAndStillResetsThePads)
{
    KeyEvent(plat::KEY_Space, true);
    Pad_Update();
    // Gives the second init a held button and a changed slot to undo.
    Pad[0].pFunction[0] = &Pad[0].Cross;
    Pad_InitAtStart();
    EXPECT_NE(ReadTestLog().find("Control system already initialised"), std::string::npos);
    EXPECT_EQ(Pad[0].Cross.HeldFrames, 0);
    EXPECT_EQ(Pad[0].pFunction[0], &Pad[0].Triangle);
    EXPECT_EQ(Pad[1].pFunction[3], &Pad[1].Cross);
}

} // namespace
