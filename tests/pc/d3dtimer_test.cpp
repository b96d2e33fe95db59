#include "pc/d3dtimer.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "platform/clock.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// A process clock the test steps by hand.
uint64_t gNow = 0;
struct HandClockBackend : plat::HeadlessBackend {
    uint64_t ProcessClockMicros() override { return gNow; }
};
HandClockBackend gHandClock;

class Timer : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNow = 0;
        plat::InstallBackend(gHandClock);
    }
    void TearDown() override { plat::UninstallBackend(); }
    static void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            D3DTIMER_Callback(&gD3DTimer);
    }
    TempDir dir_;
    ResetScope reset_;
};

TEST_F(Timer, SixtyVerticalBlanksASecondAtTheSixteenMillisecondPeriod)
{
    gD3DTimer.period = 16;
    // 10 s is 625 ticks of 0.96: one tick more or less lands either side of 600.
    tick(624);
    EXPECT_EQ(Vblanks.load(), 599u);
    tick(2);
    EXPECT_EQ(Vblanks.load(), 600u);
    EXPECT_EQ(GameVblanks.load(), 600);
    EXPECT_EQ(D3DTIMER_GetMsTotal(), 626u * 16u);
}

TEST_F(Timer, GameTimeStandsStillWhilePausedOrFrozen)
{
    for (std::atomic<int32_t>* flag : {&GPaused, &GFrozen}) {
        D3DTIMER_ResetForTest();
        gD3DTimer.period = 16;
        // Counts are kept clear of whole numbers: the totals are truncated.
        tick(101); // 96.96
        *flag = 1;
        tick(100); // 192.96 all, 96.96 game
        EXPECT_EQ(Vblanks.load(), 192u);
        EXPECT_EQ(GameVblanks.load(), 96);
        *flag = 0;
        tick(100); // game resumes from 96.96 to 192.96, no jump
        EXPECT_EQ(Vblanks.load(), 288u);
        EXPECT_EQ(GameVblanks.load(), 192);
    }
}

TEST_F(Timer, ClockFallbackCountsWallTimeWithCarry)
{
    // 200 passes a second for 5 s still give 60 a second.
    for (int i = 0; i <= 1000; ++i) {
        gNow = uint64_t(i) * 5000;
        SimVblank();
    }
    EXPECT_EQ(Vblanks.load(), 300u);
    EXPECT_EQ(GameVblanks.load(), 300);
    EXPECT_EQ(D3DTIMER_GetMsTotal(), 5000u);

    GPaused = 1;
    gNow += 1000000;
    SimVblank();
    EXPECT_EQ(Vblanks.load(), 360u);
    EXPECT_EQ(GameVblanks.load(), 300);
    GPaused = 0;
    gNow += 500000;
    SimVblank();
    EXPECT_EQ(GameVblanks.load(), 330);
}

TEST_F(Timer, SystemSpeedFollowsThePassRate)
{
    struct Case {
        uint64_t passesPerSecond;
        double speed;
    };
    for (Case c : {Case{30, 1.0}, Case{60, 0.5}, Case{15, 2.0}}) {
        SCOPED_TRACE(c.passesPerSecond);
        D3DTIMER_ResetForTest();
        // Updates fall on the 2nd, 14th and 26th pass: 12 passes apart.
        for (uint64_t pass = 1; pass <= 26; ++pass) {
            gNow = pass * 1000000 / c.passesPerSecond;
            SimVblank();
            D3DTIMER_CalcSystemSpeed();
        }
        EXPECT_DOUBLE_EQ(SystemSpeed, c.speed);
    }
}

TEST_F(Timer, AStallLeavesTheSpeedUnchanged)
{
    for (uint64_t pass = 1; pass <= 14; ++pass) {
        gNow = pass * 1000000 / 30;
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
    }
    ASSERT_DOUBLE_EQ(SystemSpeed, 1.0);
    gNow += 3000000;
    for (int pass = 0; pass < 12; ++pass) {
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
    }
    EXPECT_DOUBLE_EQ(SystemSpeed, 1.0);
}

TEST_F(Timer, WithoutATimerTheFallbackRunsAndTheFailureIsLogged)
{
    D3DTIMER_Init(); // the test's backend is headless: no timer
    EXPECT_FALSE(D3DTIMER_IsRunning());
    EXPECT_NE(ReadTestLog().find("D3DTimer init error!"), std::string::npos);
}

// A backend that allows a timer thread, with the headless clock otherwise.
class TimerBackend final : public plat::Backend {
public:
    const char* Name() const override { return "timer-test"; }
    bool OpenWindow(const char*) override { return true; }
    void CloseWindow() override {}
    void PumpEvents() override {}
    void Present(const uint16_t*, int, int, int) override {}
    // The hand clock, so that a fallback that ran while the timer does would show.
    uint64_t ProcessClockMicros() override { return gNow; }
    uint64_t NowMicros() override { return plat::SteadyMicros(); }
    bool TimerAvailable() const override { return true; }
};

TEST_F(Timer, TheTimerThreadTicksUntilStopped)
{
    TimerBackend backend;
    plat::InstallBackend(backend);
    D3DTIMER_Init();
    ASSERT_TRUE(D3DTIMER_IsRunning());
    EXPECT_NE(ReadTestLog().find("D3DTIMER_Init 16  1,1000000 \n"), std::string::npos);
    // Waits for the first ticks to arrive (not a measurement of time).
    while (Vblanks.load() < 2)
        std::this_thread::yield();
    // While the timer runs the fallback leaves the counters alone: it would
    // add 600 for the hand clock's ten seconds.
    gD3DTimer.period = 0; // ticks now add nothing, so only SimVblank could
    uint32_t held = Vblanks.load();
    gNow = 10000000;
    SimVblank();
    // A tick that read the period before it was set to 0 may still land
    // (the timer thread can be held up anywhere in it): one vertical blank.
    EXPECT_LE(Vblanks.load() - held, 1u);
    D3DTIMER_Shutdown();
    EXPECT_FALSE(D3DTIMER_IsRunning());
    plat::InstallBackend(gHandClock); // the fixture's, until TearDown
}

} // namespace
