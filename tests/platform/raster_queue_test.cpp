// Draws of the 3D device queued on several workers, mixed with everything that
// reads or replaces surface pixels: each must see every earlier draw, and no
// draw may land after a later read or write.
#include "platform/raster_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/device3d.h"
#include "platform/display.h"
#include "support/surface_pixels.h"

using namespace plat;

namespace {

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kYellow = 0xFFE0;
constexpr uint32_t kRedArgb = 0xFFFF0000, kBlueArgb = 0xFF0000FF;

class QueuedDraws : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousWorkers_ = SetRasterWorkers(4);
        Display_ResetForTest();
        ASSERT_EQ(Display::Create(nullptr, &display_), OK);
        ASSERT_EQ(display_->SetDisplayMode(320, 240, 16), OK);
        ASSERT_EQ(display_->CreatePrimarySurface(1, &primary_), OK);
        back_ = primary_->AttachedBackBuffer();
        Surface* z = nullptr;
        ASSERT_EQ(display_->CreateSurface({SurfaceKind::ZBuffer, 320, 240, PixelFormat::Depth16, true}, &z), OK);
        back_->AttachZBuffer(z);
        z->Release();
        ASSERT_EQ(display_->QueryDirect3D(&d3d_), OK);
        ASSERT_EQ(d3d_->CreateDevice(DeviceKind::Hal, back_, &device_), OK);
        device_->SetRenderState(RenderState::CullMode, CULL_NONE);
        device_->SetRenderState(RenderState::ZEnable, 0);
        back_->Fill(0);
    }
    void TearDown() override
    {
        if (device_)
            device_->Release();
        d3d_->Release();
        primary_->Release();
        display_->Release();
        EXPECT_EQ(LiveSurfaceCount(), 0);
        EXPECT_EQ(LiveDisplayObjectCount(), 0);
        Display_ResetForTest();
        SetRasterWorkers(previousWorkers_);
    }

    // A rectangle as a fan, u and v 0..1 across it.
    void rect(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f)
    {
        TLVertex v[4] = {{x0, y0, z, 1.0f, argb, 0, 0, 0},
                         {x1, y0, z, 1.0f, argb, 0, 1, 0},
                         {x1, y1, z, 1.0f, argb, 0, 1, 1},
                         {x0, y1, z, 1.0f, argb, 0, 0, 1}};
        ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleFan, v, 4), OK);
    }
    // Reads through a lock, not through the direct accessor.
    static uint16_t locked(Surface* s, int x, int y)
    {
        void* bits = nullptr;
        int32_t pitch = 0;
        EXPECT_EQ(s->Lock(nullptr, &bits, &pitch), OK);
        uint16_t v;
        std::memcpy(&v, static_cast<uint8_t*>(bits) + y * pitch + x * 2, 2);
        s->Unlock();
        return v;
    }

    // The back buffer's first `rows` rows, 320 pixels each, read through one lock.
    std::vector<uint16_t> lockedRows(int rows = 240)
    {
        void* bits = nullptr;
        int32_t pitch = 0;
        EXPECT_EQ(back_->Lock(nullptr, &bits, &pitch), OK);
        std::vector<uint16_t> out(size_t(rows) * 320);
        for (int y = 0; y < rows; ++y)
            std::memcpy(out.data() + size_t(y) * 320, static_cast<uint8_t*>(bits) + y * pitch, 320 * 2);
        back_->Unlock();
        return out;
    }

    int previousWorkers_ = 1;
    Display* display_ = nullptr;
    Surface* primary_ = nullptr;
    Surface* back_ = nullptr;
    Direct3D* d3d_ = nullptr;
    Device3D* device_ = nullptr;
};

TEST_F(QueuedDraws, LockSeesEveryEarlierDraw)
{
    rect(0, 0, 320, 240, kRedArgb);
    EXPECT_EQ(locked(back_, 5, 5), kRed);
    EXPECT_EQ(locked(back_, 319, 239), kRed);
    // Written under a lock, then drawn over in part.
    void* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(back_->Lock(nullptr, &bits, &pitch), OK);
    std::memset(bits, 0, size_t(pitch) * 240);
    back_->Unlock();
    rect(0, 120, 320, 240, kBlueArgb);
    EXPECT_EQ(locked(back_, 5, 5), 0);
    EXPECT_EQ(locked(back_, 5, 200), kBlue);
}

TEST_F(QueuedDraws, ClearsFallBetweenTheDrawsAroundThem)
{
    rect(0, 0, 320, 240, kRedArgb);
    Rect middle{100, 0, 220, 240};
    ASSERT_EQ(device_->Clear(1, &middle, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), OK);
    rect(0, 0, 320, 60, kBlueArgb);
    EXPECT_EQ(SurfacePixel(back_, 10, 100), kRed);
    EXPECT_EQ(SurfacePixel(back_, 150, 100), kGreen);
    EXPECT_EQ(SurfacePixel(back_, 150, 10), kBlue);
    EXPECT_EQ(SurfacePixel(back_, 10, 10), kBlue);
}

TEST_F(QueuedDraws, DepthClearAndDepthTestKeepTheirOrder)
{
    device_->SetRenderState(RenderState::ZEnable, 1);
    device_->SetRenderState(RenderState::ZFunc, CMP_LESS);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0), OK);
    rect(0, 0, 320, 240, kRedArgb, 0.25f);
    rect(0, 0, 320, 240, kBlueArgb, 0.5f); // behind: hidden
    EXPECT_EQ(SurfacePixel(back_, 160, 120), kRed);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0), OK);
    rect(0, 0, 320, 240, kBlueArgb, 0.5f); // depth cleared: now in front
    EXPECT_EQ(SurfacePixel(back_, 160, 120), kBlue);
}

TEST_F(QueuedDraws, BlitsReadAndWriteInOrder)
{
    Surface* off = nullptr;
    ASSERT_EQ(display_->CreateSurface({SurfaceKind::Offscreen, 320, 240, PixelFormat::RGB565, false}, &off), OK);
    rect(0, 0, 320, 240, kRedArgb);
    ASSERT_EQ(off->Blt(nullptr, back_, nullptr), OK); // reads the drawn back buffer
    EXPECT_EQ(locked(off, 200, 200), kRed);
    off->Fill(kYellow);
    ASSERT_EQ(back_->Blt(nullptr, off, nullptr), OK); // replaces it
    rect(0, 0, 160, 240, kBlueArgb);                  // and is drawn over
    EXPECT_EQ(locked(back_, 10, 10), kBlue);
    EXPECT_EQ(locked(back_, 300, 10), kYellow);
    off->Release();
}

TEST_F(QueuedDraws, FlipsAndScreenshotsShowTheFinishedFrame)
{
    rect(0, 0, 320, 240, kRedArgb);
    ASSERT_EQ(primary_->Flip(), OK);
    rect(0, 0, 320, 240, kBlueArgb); // the next frame, into the other buffer
    // A screenshot reads the front buffer through a lock.
    EXPECT_EQ(locked(primary_, 100, 100), kRed);
    EXPECT_EQ(SurfacePixel(back_, 100, 100), kBlue);
    ASSERT_EQ(primary_->Flip(), OK);
    EXPECT_EQ(locked(primary_, 100, 100), kBlue);
    EXPECT_EQ(locked(back_, 100, 100), kRed);
}

TEST_F(QueuedDraws, TexturesWrittenOrSwappedBetweenDraws)
{
    Surface* a = nullptr;
    Surface* b = nullptr;
    ASSERT_EQ(display_->CreateSurface({SurfaceKind::Texture, 4, 4, PixelFormat::RGB565, false}, &a), OK);
    ASSERT_EQ(display_->CreateSurface({SurfaceKind::Texture, 4, 4, PixelFormat::RGB565, false}, &b), OK);
    a->Fill(0xFFFF);
    b->Fill(kGreen);
    device_->SetTexture(0, a);
    rect(0, 0, 80, 240, 0xFFFFFFFF);
    a->Fill(kYellow); // rewritten while the draw above may still be queued
    rect(80, 0, 160, 240, 0xFFFFFFFF);
    device_->SetTexture(0, b);
    a->Release(); // the device still holds it; the queue must not need it after
    rect(160, 0, 240, 240, 0xFFFFFFFF);
    device_->SetTexture(0, nullptr);
    b->Release();
    rect(240, 0, 320, 240, kRedArgb);
    EXPECT_EQ(SurfacePixel(back_, 40, 100), 0xFFFF);
    EXPECT_EQ(SurfacePixel(back_, 120, 100), kYellow);
    EXPECT_EQ(SurfacePixel(back_, 200, 100), kGreen);
    EXPECT_EQ(SurfacePixel(back_, 280, 100), kRed);
}

// Workers still looking for work after the last frame, asleep after a pause,
// and new ones started when the count grows: every frame is drawn whole.
TEST_F(QueuedDraws, EveryFrameIsDrawnWholeWhetherTheWorkersWaitOrSleep)
{
    int frame = 0;
    for (int workers : {2, 8, 3, 16}) {
        SetRasterWorkers(workers);
        for (int pauseMs : {0, 0, 5, 0, 20, 0}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            const bool red = frame++ % 2 == 0;
            for (int k = 0; k < 40; ++k)
                rect(0, float(k * 6), 320, float(k * 6 + 6), red ? kRedArgb : kBlueArgb);
            const uint16_t want = red ? kRed : kBlue;
            for (int y : {0, 59, 119, 179, 239})
                for (int x : {0, 319})
                    EXPECT_EQ(locked(back_, x, y), want) << workers << " workers, frame " << frame;
        }
    }
}

// Overlapping draws in a few rows, so that most bands stay empty and the
// batch's slices all reach the same few bands: every pixel still ends with
// the last draw over it, as on one worker.
TEST_F(QueuedDraws, OverlappingDrawsInAFewRowsEndAsOnOneWorker)
{
    const auto frame = [&](int workers) {
        SetRasterWorkers(workers);
        back_->Fill(0);
        for (int i = 0; i < 600; ++i) {
            const float x = float((i * 37) % 280), y = float((i * 7) % 9);
            rect(x, y, x + 40.0f, y + 3.0f, 0xFF000000u | (uint32_t(i) * 2654435761u >> 8));
        }
        return lockedRows(16);
    };
    const std::vector<uint16_t> one = frame(1);
    for (int workers : {16, 5})
        EXPECT_EQ(frame(workers), one) << workers << " workers";
}

// Several primitives in one call draw what one call each draws, byte for
// byte; a bad primitive fails the call before anything is drawn.
TEST_F(QueuedDraws, SeveralPrimitivesInOneCallDrawAsOneCallEach)
{
    device_->SetRenderState(RenderState::ShadeMode, SHADE_GOURAUD);
    const TLVertex v[] = {
        // A fan, a list of two triangles, a line strip.
        {10, 10, 0.5f, 1, kRedArgb, 0, 0, 0},     {300, 20, 0.5f, 1, kBlueArgb, 0, 0, 0},
        {280, 230, 0.5f, 1, 0xFF00FF00, 0, 0, 0}, {20, 200, 0.5f, 1, kRedArgb, 0, 0, 0},
        {50, 50, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},   {150, 60, 0.5f, 1, kBlueArgb, 0, 0, 0},
        {60, 170, 0.5f, 1, 0xFF808080, 0, 0, 0},  {200, 100, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
        {310, 120, 0.5f, 1, kRedArgb, 0, 0, 0},   {220, 235, 0.5f, 1, 0xFFFFFF00, 0, 0, 0},
        {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},     {319, 239, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
        {0, 239, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
    };
    const RasterPrimitive prims[] = {
        {PrimitiveType::TriangleFan, 0, 4}, {PrimitiveType::TriangleList, 4, 6}, {PrimitiveType::LineStrip, 10, 3}};
    // In order and adjacent, as the primitive renderer gives them; out of
    // order, sharing vertices, with an empty one between.
    const std::vector<std::vector<RasterPrimitive>> calls = {
        {prims[0], prims[1], prims[2]},
        {prims[2], {PrimitiveType::TriangleList, 4, 0}, prims[0], {PrimitiveType::TriangleList, 1, 3}, prims[1]}};
    for (const std::vector<RasterPrimitive>& call : calls) {
        back_->Fill(0);
        ASSERT_EQ(device_->DrawPrimitives(call.data(), uint32_t(call.size()), v), OK);
        const std::vector<uint16_t> together = lockedRows();
        back_->Fill(0);
        for (const RasterPrimitive& p : call)
            ASSERT_EQ(device_->DrawPrimitive(p.type, v + p.first, uint32_t(p.count)), OK);
        EXPECT_EQ(lockedRows(), together);
        EXPECT_NE(together[size_t(100 * 320 + 100)], 0);
    }

    back_->Fill(0);
    const RasterPrimitive bad[][2] = {{prims[0], {PrimitiveType(0), 0, 3}},
                                      {prims[0], {PrimitiveType(7), 0, 3}},
                                      {prims[0], {PrimitiveType::TriangleList, -1, 3}},
                                      {prims[0], {PrimitiveType::TriangleList, 0, -3}}};
    for (const auto& pair : bad)
        EXPECT_NE(device_->DrawPrimitives(pair, 2, v), OK);
    EXPECT_EQ(device_->DrawPrimitives(prims, 0, nullptr), OK);
    EXPECT_EQ(device_->DrawPrimitives(nullptr, 1, v), DDERR_INVALIDPARAMS);
    EXPECT_EQ(locked(back_, 100, 100), 0);
}

// More primitives and vertices in one call than the queue holds: it is drawn
// part way through the call, and every pixel still sees the draws in order.
TEST_F(QueuedDraws, ACallLongerThanTheQueueDrawsInOrder)
{
    constexpr int kFans = 70000;
    std::vector<TLVertex> v;
    std::vector<RasterPrimitive> prims;
    for (int i = 0; i < kFans; ++i) {
        const float x = float((i * 7) % 300), y = float((i * 13) % 220);
        const uint32_t argb = 0xFF000000u | uint32_t(i) * 2654435761u >> 8;
        prims.push_back({PrimitiveType::TriangleFan, int(v.size()), 4});
        v.push_back({x, y, 0.5f, 1, argb, 0, 0, 0});
        v.push_back({x + 9, y, 0.5f, 1, argb, 0, 0, 0});
        v.push_back({x + 9, y + 9, 0.5f, 1, argb, 0, 0, 0});
        v.push_back({x, y + 9, 0.5f, 1, argb, 0, 0, 0});
    }
    ASSERT_EQ(device_->DrawPrimitives(prims.data(), uint32_t(prims.size()), v.data()), OK);
    const std::vector<uint16_t> together = lockedRows();
    back_->Fill(0);
    for (const RasterPrimitive& p : prims)
        ASSERT_EQ(device_->DrawPrimitive(p.type, v.data() + p.first, uint32_t(p.count)), OK);
    EXPECT_EQ(lockedRows(), together);
}

TEST_F(QueuedDraws, ReleasingTheDeviceAndSurfacesWithDrawsQueuedLeaksNothing)
{
    Surface* t = nullptr;
    ASSERT_EQ(display_->CreateSurface({SurfaceKind::Texture, 4, 4, PixelFormat::RGB565, false}, &t), OK);
    device_->SetTexture(0, t);
    t->Release();
    rect(0, 0, 320, 240, 0xFFFFFFFF);
    device_->Release();
    device_ = nullptr;
    // TearDown releases the rest and counts what is left.
}

TEST_F(QueuedDraws, BadInputStaysHarmlessOnSeveralWorkers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Surface* thin = nullptr;
    ASSERT_EQ(display_->CreateSurface({SurfaceKind::Texture, 1, 7, PixelFormat::ARGB4444, false}, &thin), OK);
    device_->SetTexture(0, thin);
    thin->Release();
    device_->SetTextureStageState(0, TextureStageState::MagFilter, TFILTER_LINEAR);
    const TLVertex bad[][3] = {
        {{nan, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {10, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0}, {0, 10, 0.5f, 1, 0, 0, 0, 1}},
        {{-inf, -inf, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {inf, 0, 0.5f, 1, 0, 0, 1, 0}, {0, inf, 0.5f, 1, 0, 0, 0, 1}},
        {{-1e30f, -1e30f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
         {1e30f, -1e30f, nan, 0, 0, 0, 1e30f, 0},
         {0, 1e30f, 0.5f, -1, 0, 0, 0, nan}},
        {{5, 5, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {5, 5, 0.5f, 1, 0, 0, 1, 0}, {5, 5, 0.5f, 1, 0, 0, 0, 1}},
        {{5, 5, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {50, 50, 0.5f, 1, 0, 0, 1, 0}, {95, 95, 0.5f, 1, 0, 0, 0, 1}},
        {{10.1f, 10.1f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
         {11.1f, 10.1f, 0.5f, 1, 0, 0, 1, 0},
         {10.1f, 11.1f, 0.5f, 1, 0, 0, 0, 1}},
        {{-50, -50, 0.5f, 1e-38f, 0xFFFFFFFF, 0, -1e9f, 1e9f},
         {400, -50, 0.5f, 1e38f, 0, 0, 1e9f, 0},
         {-50, 300, 0.5f, 0.5f, 0, 0, 0, -1e9f}},
    };
    // Viewports at every edge of the surface, one pixel wide and whole.
    const Viewport viewports[] = {{0, 0, 320, 240, 0, 1},
                                  {319, 0, 1, 240, 0, 1},
                                  {0, 239, 320, 1, 0, 1},
                                  {0, 0, 1, 1, 0, 1},
                                  {160, 120, 160, 120, 0, 1}};
    for (const Viewport& vp : viewports) {
        ASSERT_EQ(device_->SetViewport(vp), OK);
        for (const auto& tri : bad) {
            device_->DrawPrimitive(PrimitiveType::TriangleList, tri, 3);
            device_->DrawPrimitive(PrimitiveType::LineStrip, tri, 3);
        }
    }
    // Still drawing, and drawing the same as on one worker.
    ASSERT_EQ(device_->SetViewport({0, 0, 320, 240, 0, 1}), OK);
    device_->SetTexture(0, nullptr);
    rect(0, 0, 320, 240, kRedArgb);
    rect(100, 100, 101, 101, kBlueArgb);
    EXPECT_EQ(SurfacePixel(back_, 100, 100), kBlue);
    EXPECT_EQ(SurfacePixel(back_, 101, 100), kRed);
}

} // namespace
