// Every module of the platform layer registers its reset: whatever a test
// leaves, the registered resets put it back as at program start.
#include "platform/reset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/headless/headless_backend.h"
#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/raster.h"
#include "platform/raster_queue.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "support/reset.h"

namespace {

using namespace plat;

// A headless backend that lets a timer thread run.
struct TimerBackend : HeadlessBackend {
    // The "platform" case compares GetBackend().Name() with this exact string to tell whether this
    // backend is still installed.
    const char* Name() const override { return "timer-reset-test"; }
    bool TimerAvailable() const override { return true; }
};

// ResetAllForTest does not know this counter, so a check has to zero it just before delivering its
// event.
int gSinkCalls = 0;
void countingSink(const InputEvent&) { ++gSinkCalls; }
void noTick(void*) {}

// One row of the table: leave runs before ResetAllForTest and atStart after it, and module labels
// the failures through SCOPED_TRACE.
struct ResetCase {
    const char* module;
    std::function<void()> leave;   // leaves the module away from its start
    std::function<void()> atStart; // checks it is back at its start
};

// Resets on both sides of a test, so a failed one leaves nothing to the next. The backend is a
// member because a case may leave it installed, and gtest destroys the fixture only after TearDown
// has run its reset.
class PlatformResets : public ::testing::Test {
protected:
    void SetUp() override { ResetAllForTest(); }
    void TearDown() override { ResetAllForTest(); }
    TimerBackend timerBackend_;
};

TEST_F(PlatformResets, PutEveryModuleBackAsAtProgramStart)
{
    const ResetCase cases[] = {
        {"window",
         [] {
             PostMessage({MessageKind::Close, 0});
         },
         [] {
             Message m;
             EXPECT_FALSE(PeekMessage(&m));
         }},
        {"input events", [] { SetInputEventSink(countingSink); },
         [] {
             gSinkCalls = 0;
             // With countingSink still set, this one delivery would bring the count to 1.
             DeliverInputEvent(InputEvent{});
             EXPECT_EQ(gSinkCalls, 0);
         }},
        {"input",
         [] {
             PushMouseEvent(MouseEvent{});
             AttachScriptJoystick(true);
         },
         [] {
             MouseEvent e;
             EXPECT_FALSE(ReadMouseEvent(e));
             EXPECT_FALSE(JoystickAttached());
             EXPECT_EQ(JoystickConnection(), 0u);
         }},
        {"platform", [this] { InstallBackend(timerBackend_); },
         [] { EXPECT_STRNE(GetBackend().Name(), "timer-reset-test"); }},
        {"display",
         [] {
             // A surface its owner never released.
             Display* display = nullptr;
             // A failed ASSERT here returns from the lambda alone; the loop still resets and runs
             // atStart.
             ASSERT_EQ(Display::Create(nullptr, &display), OK);
             Surface* left = nullptr;
             // The display's own reference is dropped below but left is kept on purpose, so the
             // count of 0 in atStart has to come from the reset.
             EXPECT_EQ(display->CreateSurface({SurfaceKind::Texture, 8, 8, PixelFormat::RGB565, false}, &left), OK);
             display->Release();
             FailDisplayCall(DisplayCall::Flip, DDERR_GENERIC);
             SetDisplayConfig(DisplayConfig{});
         },
         [] {
             EXPECT_EQ(LiveSurfaceCount(), 0);
             EXPECT_EQ(LiveDisplayObjectCount(), 0);
             EXPECT_EQ(InjectedFailure(DisplayCall::Flip), OK);
             EXPECT_EQ(GetDisplayConfig().modes.size(), DefaultDisplayConfig().modes.size());
         }},
        {"audio",
         [] {
             SetMixRate(22050);
             // A device and a buffer their owner never released.
             SoundDevice* device = nullptr;
             ASSERT_EQ(CreateSoundDevice(&device), OK);
             BufferDesc desc;
             desc.bytes = 4;
             // Mono 16-bit: 1 channel of 2 bytes makes a 2-byte frame, and 22050 frames a second
             // make 44100 bytes. The 4-byte buffer thus holds two frames.
             desc.format = WaveFormat{kWaveFormatPcm, 1, 22050, 44100, 2, 16, 0};
             SoundBuffer* buffer = nullptr;
             ASSERT_EQ(device->CreateSoundBuffer(desc, &buffer), OK);
         },
         [] {
             EXPECT_EQ(MixRate(), kDefaultMixRate);
             SoundDevice* device = nullptr;
             ASSERT_EQ(CreateSoundDevice(&device), OK);
             device->Release();
         }},
        {"timer",
         [this] {
             InstallBackend(timerBackend_);
             // Id 1 shows that this is the first timer since the last reset; it is left running
             // for the reset to stop.
             ASSERT_EQ(StartPeriodicTimer(1000, noTick, nullptr), 1u);
         },
         [this] {
             // The thread was stopped (one timer at a time) and ids start again.
             InstallBackend(timerBackend_);
             // An id counter that had run on from the timer in leave would not give 1 again.
             const uint32_t id = StartPeriodicTimer(1000, noTick, nullptr);
             EXPECT_EQ(id, 1u);
             StopPeriodicTimer(id);
         }},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.module);
        c.leave();
        ResetAllForTest();
        c.atStart();
        // The checks leave things behind too: the timer check installs timerBackend_ again. This
        // second reset gives the next case a clean start.
        ResetAllForTest();
    }
}

TEST_F(PlatformResets, PutTheSpansAndTheWorkersBack)
{
    // As the processor has them at start: whatever each switch reads now.
    const bool vector = Raster_UseVectorSpans(false);
    const bool wide = Raster_UseWideSpans(false);
    const bool avx512 = Raster_UseAvx512Spans(false);
    const int workers = RasterWorkers();
    // The new count must differ from the old one or the last check would prove nothing: 3 becomes
    // 2, anything else becomes 3.
    SetRasterWorkers(workers == 3 ? 2 : 3);
    ResetAllForTest();
    // Each switch call returns the setting it replaces, so passing the remembered value both reads
    // what the reset left and keeps it in place.
    EXPECT_EQ(Raster_UseVectorSpans(vector), vector);
    EXPECT_EQ(Raster_UseWideSpans(wide), wide);
    EXPECT_EQ(Raster_UseAvx512Spans(avx512), avx512);
    EXPECT_EQ(RasterWorkers(), workers);
}

TEST_F(PlatformResets, DrawTheQueueAndLetItsSurfacesGo)
{
    SetRasterWorkers(4);
    Display* display = nullptr;
    ASSERT_EQ(Display::Create(nullptr, &display), OK);
    Surface* target = nullptr;
    ASSERT_EQ(display->CreateSurface({SurfaceKind::Offscreen, 16, 16, PixelFormat::RGB565, false}, &target), OK);
    RasterTarget t;
    // A raw pointer into the surface's pixels, so the surface has to outlive the queued draw; the
    // reference checked below sees to that.
    t.color = reinterpret_cast<uint16_t*>(target->DrawMemory());
    t.colorPitch = target->Pitch();
    t.width = t.height = 16;
    t.viewport = Viewport{0, 0, 16, 16, 0.0f, 1.0f};
    // A white triangle over the upper left half of the 16x16 target. The centre of pixel 0, at
    // (0.5, 0.5), lies well inside it.
    const TLVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                           {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                           {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    RasterState state;
    // Without culling the winding of the three vertices does not matter, and no depth memory is
    // given, so the depth test is off.
    state.cullMode = CULL_NONE;
    state.zEnable = false;
    QueueDraw(target, nullptr, nullptr, t, state, nullptr, PrimitiveType::TriangleList, v, 3);
    // One reference is the creator's, the other is held for the waiting draw.
    EXPECT_EQ(target->RefCount(), 2u);
    RasterQueue_ResetForTest();
    EXPECT_EQ(target->RefCount(), 1u);
    // A reset that merely dropped the queue would also bring the count back to 1; the coloured
    // pixel shows that the draw was carried out first.
    EXPECT_NE(target->Pixels()[0], 0);
    target->Release();
    display->Release();
}

} // namespace
